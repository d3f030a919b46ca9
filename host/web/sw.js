// Keeps the page's files in the browser's cache, so that a later visit loads with no network.
// Each build has a cache of its own (its name carries the build's version, written in by
// scripts/web.sh): a new build is fetched whole on the next visit, the old cache dropped.
'use strict';

const BUILD = /*BUILD*/null;
const CACHE = `pemi2-${BUILD.version}`;
const FILES = ['./', ...Object.keys(BUILD.files)];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('pemi2-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own files from the cache (the query, as ?mode=script, does not matter to them);
// anything else from the network, as the browser fetches it: a score server's API beside the
// page is never answered from the cache.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET' || !event.request.url.startsWith(self.registration.scope)) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((cached) => cached || fetch(event.request)));
});
