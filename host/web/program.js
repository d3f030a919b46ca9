// The program behind the page (page.js): loaded with its progress shown, its files kept in
// IndexedDB (each save compared and replaced there), the scripted runs of ?mode=script, and the service worker that keeps the page's
// own files for visits without a network.
'use strict';

// --- lasting storage: the game's files in IndexedDB, one record each, as the page's earlier
// builds kept them (a returning player's best is found). Read into memory at load; after
// that a tab writes back only a file its own program has just saved, and that file alone,
// so a tab that ends later puts nothing back over what another tab saved meanwhile.
const DB_NAME = GAME_DIR;
const DB_VERSION = 21;
const DB_STORE = 'FILE_DATA';
const FILE_MODE = 0o100666;
const KEEP_ASIDE_NAMES = 100;  // the names a file is kept aside under, as the game's files try

let database = null;  // the open connection, or null: opened at the next use
// The files this tab found stored or has stored. The first of a name it cannot store (the
// game making its score file where storage refused to open) lives in memory only: nothing
// stored is lost by it and the game plays on, the bar saying that no best score is kept;
// every later save storage refuses fails.
const known = new Set();

function openDatabase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, DB_VERSION);
    request.onupgradeneeded = () => {
      const db = request.result;
      const store = db.objectStoreNames.contains(DB_STORE)
        ? request.transaction.objectStore(DB_STORE) : db.createObjectStore(DB_STORE);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp');
    };
    request.onsuccess = () => {
      const db = request.result;
      // Site data cleared, or another page upgrading: this connection is done with.
      const forget = () => {
        if (database === db) database = null;
      };
      db.onclose = forget;
      db.onversionchange = () => {
        db.close();
        forget();
      };
      resolve(db);
    };
    request.onerror = (event) => {
      event.preventDefault();
      reject(request.error);
    };
    request.onblocked = () => reject(new Error('the database is held by an older page'));
  });
}

// Runs `work(store, guard)` in one transaction and resolves with what its result function
// gives once the transaction has committed; `guard` wraps a request's handler, so that what
// it throws (a refused put) aborts the transaction and is the reason given.
async function inTransaction(mode, work) {
  if (!database) database = await openDatabase();
  const db = database;
  return new Promise((resolve, reject) => {
    const transaction = db.transaction(DB_STORE, mode);  // throws on a closing connection
    let failure = null;
    let result = () => undefined;
    const fail = (error) => {
      failure = failure || error;
      try {
        transaction.abort();
      } catch (_) {
        // already ended
      }
    };
    const guard = (handler) => () => {
      try {
        handler();
      } catch (error) {
        fail(error);
      }
    };
    transaction.oncomplete = () => resolve(result());
    transaction.onerror = (event) => event.preventDefault();
    transaction.onabort = () => reject(failure || transaction.error || new Error('aborted'));
    try {
      result = work(transaction.objectStore(DB_STORE), guard);
    } catch (error) {
      fail(error);
    }
  });
}

// Puts `contents` under `key` in one transaction. The score file is a compare-and-replace:
// the stored one is read in the same transaction and judged as the game judges its own file
// under its lock (the program's verdict), so a better best another tab saved meanwhile stays;
// one that holds no number is kept beside under a name of its own, never over another.
// Resolves with the stored contents that stay, or null when `contents` went in.
function compareAndReplace(key, contents, isScore) {
  return inTransaction('readwrite', (store, guard) => {
    let kept = null;
    const put = () => store.put({ timestamp: new Date(), mode: FILE_MODE, contents }, key);
    if (!isScore) {
      put();
      return () => kept;
    }
    const request = store.get(key);
    const keepAside = (attempt) => {
      const name = core.setAsideName(key, attempt);
      const taken = store.count(name);
      taken.onsuccess = guard(() => {
        if (taken.result === 0) {
          store.put(request.result, name);
          put();
        } else if (attempt < KEEP_ASIDE_NAMES) {
          keepAside(attempt + 1);
        } else {
          throw new Error(`no free name to keep ${key} aside under`);
        }
      });
    };
    request.onsuccess = guard(() => {
      const old = request.result && request.result.contents;
      if (!old) return put();
      const verdict = core.bestScoreVerdict(old, contents);
      if (verdict === 'keep') kept = old;
      else if (verdict === 'set aside') keepAside(1);
      else put();
    });
    return () => kept;
  });
}

const storageNote = document.createElement('span');
storageNote.id = 'storage';
storageNote.hidden = true;
document.getElementById('bar').insertBefore(storageNote, document.getElementById('message').nextSibling);

// Storage refused: the player is told, in the bar, that no best score is kept.
function storageRefused(error) {
  console.error('the browser\'s storage refused the game\'s file:', error);
  page.storageRefused = String((error && error.name) || error);
  storageNote.textContent = tr('This browser keeps no best score: its storage refused the save.');
  storageNote.hidden = false;
}

// A saved file's name within the game's folder: its own name, or replays/… for the replays
// the program keeps there (host/core/replay/replay_keeper.h).
const KEPT_REPLAY = /^replays\/(recent\/)?[^\/]+\.pemi2replay$/;  // "\/": xgettext ends a regex at a bare one
function keptName(path) {
  const relative = path.startsWith(`${GAME_DIR}/`) ? path.slice(GAME_DIR.length + 1)
                                                  : path.replace(/^(\.\/)+/, '');
  return KEPT_REPLAY.test(relative) ? relative : relative.split('/').pop();
}

// Storage keeps the newest recent replays of every tab, as many as a folder keeps (the host
// core's count, asked once it has loaded); the names sort by the time the game ended.
// Only the oldest beyond that go: not those another tab saved since this one loaded, which
// this tab's folder never held.
function dropOldestReplays() {
  const prefix = `${GAME_DIR}/replays/recent/`;
  return inTransaction('readwrite', (store) => {
    const request = store.getAllKeys(IDBKeyRange.bound(prefix, `${prefix}\uffff`));
    request.onsuccess = () => {
      const keys = request.result.map(String).sort();
      const recent = core.recentReplays();
      for (const key of keys.slice(0, Math.max(0, keys.length - recent))) store.delete(key);
    };
    return () => null;
  });
}

// --- sharing: the last game's replay, as a file or in a link's fragment, which no server
// sees (docs/replay-format.md) ---
const shareNote = document.createElement('span');
shareNote.id = 'share-note';
shareNote.hidden = true;
const shareButtons = [['download-replay', tr('Download the replay')], ['copy-link', tr('Copy a link to this game')]]
  .map(([id, label]) => {
    const button = document.createElement('button');
    button.id = id;
    button.type = 'button';
    button.textContent = label;
    button.hidden = true;
    document.getElementById('bar').insertBefore(button, document.getElementById('right'));
    return button;
  });
document.getElementById('bar').insertBefore(shareNote, document.getElementById('right'));
let lastReplay = null;  // { name, text } of the last game the program kept
let shareSaid = false;  // the note says what a share control did, of the game at its results

// The longest address Chromium opens (2 MiB); a longer one leaves the tab blocked.
const LONGEST_LINK = 2 * 1024 * 1024;

// A replay refused before or while it is opened: the reason in the bar, as plain text, and
// the link (or ?watch=) gone from the address, so that the page's next start plays a game of
// its own.
function refuseReplay(reason) {
  shareNote.textContent = reason;
  shareNote.hidden = false;
  shareSaid = false;
  history.replaceState(null, '', ownAddress());
}

// At the results of a game the program has just kept: the controls that share it, until the
// next game starts.
function offerReplay(key) {
  lastReplay = { name: key.split('/').pop(), text: new TextDecoder().decode(FS.readFile(key)) };
  for (const button of shareButtons) button.hidden = false;
  shareNote.hidden = true;
  resultsShown(true);
}
function resultsShown(shown) {
  if (page.atResults === shown) return;
  page.atResults = shown;
  if (!shown) {  // another game: "this game" is no longer the one at its results
    for (const button of shareButtons) button.hidden = true;
    if (shareSaid) shareNote.hidden = true;
    shareSaid = false;
  }
  page.say();
}
// Whether the screen shows the results, as the host core reads them: looked at a few times a
// second while the program plays (not while it watches a replay), and the end of a watched one.
let programRuns = false;
const RESULTS_LOOK_MS = 200;
setInterval(() => {
  if (!programRuns || page.pictures === 0) return;  // the machine not yet in play
  if (page.watching) {
    if (!page.watchEnded && core.vblank() >= watchEnd) {
      page.watchEnded = true;
      page.setState(page.state);
    }
    return;
  }
  resultsShown(core.atResults());
}, RESULTS_LOOK_MS);

// The words of the program's refusal of the replay file `name` (its bytes already escaped):
// its line number said as such.
function refusalWords(line, name) {
  return line.startsWith(`${name}:`) ? line.slice(name.length + 1)
    .replace(/^(\d+): /, (_, number) => `${tr('line %1:', number)} `).replace(/^ /, '') : line;
}

// A link to the replay file's bytes: its link text (host/core/replay/replay_link.h), deflated
// by the browser (the program has no deflate of its own), in base64url. Throws the program's
// reason when the bytes hold no replay it would read.
async function replayLink(replay) {
  const bytes = typeof replay === 'string' ? new TextEncoder().encode(replay) : replay;
  const made = core.linkText(bytes);
  if (made.error) throw new Error(refusalWords(made.error, 'the replay'));
  const stream = new Blob([made.text]).stream().pipeThrough(new CompressionStream('deflate'));
  const packed = new Uint8Array(await new Response(stream).arrayBuffer());
  let binary = '';
  for (const byte of packed) binary += String.fromCharCode(byte);
  const url = new URL(location.href);
  url.search = '';
  url.hash = `replay=${btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')}`;
  return url.href;
}

// "232 characters", "20.3 KB" (of 1024 characters).
function linkSize(characters) {
  return characters < 1024 ? tr('%1 characters', characters) : tr('%1 KB', (characters / 1024).toFixed(1));
}

shareButtons[0].addEventListener('click', () => {
  if (!lastReplay) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([lastReplay.text], { type: 'text/plain' }));
  link.download = lastReplay.name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
});
shareButtons[1].addEventListener('click', async () => {
  if (!lastReplay) return;
  try {
    const link = await replayLink(lastReplay.text);
    try {
      await navigator.clipboard.writeText(link);
      shareNote.textContent = tr('Link copied (%1).', linkSize(link.length));
    } catch (error) {
      shareNote.textContent = tr('The browser refused the clipboard (%1).', String((error && error.name) || error));
    }
  } catch (error) {  // the program kept a replay it would not read: never so far
    shareNote.textContent = tr('No link: %1.', error.message);
  }
  shareNote.hidden = false;
  shareSaid = true;
});

// The DOS file service's report of a file saved whole (host/web/page.cpp waits for it): the
// file goes to IndexedDB, retried once on a connection opened anew (site data cleared, the
// connection closed). True once it is kept; false fails the program's save.
async function storeFile(path) {
  const name = keptName(path);
  const key = `${GAME_DIR}/${name}`;
  if (name.startsWith('replays/recent/')) {  // offered (and sent) even where not stored
    offerReplay(key);
    scores.gameKept(lastReplay.text);
  }
  page.persisting = true;
  try {
    const contents = FS.readFile(key);
    const isScore = name.toUpperCase() === core.gameFiles().bestScore;
    for (let attempt = 1; ; attempt++) {
      try {
        const kept = await compareAndReplace(key, contents, isScore);
        if (kept) FS.writeFile(key, kept);  // what this folder would hold, as on a disk
        if (name.startsWith('replays/recent/')) {
          await dropOldestReplays();
          readShelf();  // the list as it stands, for after the program has ended
        }
        known.add(name);
        page.saves++;
        storageNote.hidden = true;
        return true;
      } catch (error) {
        if (database) database.close();
        database = null;
        if (attempt === 2) throw error;
      }
    }
  } catch (error) {
    storageRefused(error);
    const first = !known.has(name);
    known.add(name);
    return first;
  } finally {
    page.persisting = false;
  }
}

// The stored files into the game's folder in memory, before the program starts.
async function restoreFiles() {
  FS.mkdir(GAME_DIR);
  try {
    const records = await inTransaction('readonly', (store) => {
      const entries = [];
      const request = store.openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return;
        entries.push([String(cursor.key), cursor.value]);
        cursor.continue();
      };
      return () => entries;
    });
    for (const [key, value] of records) {
      const name = key.slice(GAME_DIR.length + 1);
      const replay = KEPT_REPLAY.test(name);
      if (!key.startsWith(`${GAME_DIR}/`) || (name.includes('/') && !replay) || !value.contents) {
        continue;
      }
      if (!FS.isFile(value.mode)) continue;
      if (replay) FS.mkdirTree(key.slice(0, key.lastIndexOf('/')));
      FS.writeFile(key, value.contents);
      known.add(name);
    }
  } catch (error) {
    database = null;
    storageRefused(error);
  }
}

// The splash ships with the page and is never stored.
function placeSplash(dir) {
  FS.writeFile(`${dir}/${core.gameFiles().title}`, FS.readFile(SPLASH));
}

// --- scripted runs ---
let runtimeReady;
const ready = new Promise((resolve) => { runtimeReady = resolve; });
let programEnded = () => {};

function readIfThere(path) {
  try {
    return FS.readFile(path, { encoding: 'utf8' });
  } catch (error) {
    return null;
  }
}

// Runs the program headless as `pemi2 --headless --input=SCRIPT --frame-log=LOG` would, in a
// directory of its own holding the splash (unless `splash` is false) and the files given.
// One run per page load: the program ends the runtime when it ends.
async function runScript({ script, splash = true, files = {}, args: more = [], frameLog = true }) {
  await ready;
  FS.mkdir(RUN_DIR);
  FS.mkdir('/input');
  FS.writeFile('/input/script.txt', script);
  if (splash) placeSplash(RUN_DIR);
  for (const [name, text] of Object.entries(files)) FS.writeFile(`${RUN_DIR}/${name}`, text);
  FS.chdir(RUN_DIR);
  const log = frameLog ? ['--frame-log=/input/frames.log'] : [];
  const args = ['--headless', '--input=/input/script.txt', ...log, ...more];
  const ended = new Promise((resolve) => { programEnded = resolve; });
  Module.callMain(args);
  const status = await ended;
  const names = FS.readdir(RUN_DIR).filter((name) => name !== '.' && name !== '..');
  const left = Object.fromEntries(names.map((name) => [name, readIfThere(`${RUN_DIR}/${name}`)]));
  delete left[core.gameFiles().title];
  return {
    status, frameLog: readIfThere('/input/frames.log'), files: left,
    replay: readIfThere('/input/check.pemi2replay'),
  };
}

// --- watching a replay: checked first in a scripted page of its own, then shown ---
const WATCHED = '/input/watch.pemi2replay';
let watching = false;  // the program was started to watch a replay
let programLoaded = false;  // its runtime is there: the host core can be asked
let watchRefusal = null;  // why the program refused it, as it said

// While a check runs (the scripted page sleeps every kHeadlessSlice blanks, so the tab goes
// on): how far it is, and a control that cancels it.
const cancelButton = document.createElement('button');
cancelButton.id = 'cancel-check';
cancelButton.type = 'button';
cancelButton.textContent = tr('Cancel the check');
cancelButton.hidden = true;
document.getElementById('bar').insertBefore(cancelButton, document.getElementById('right'));

function showCheckProgress(inner) {
  const progress = inner.pemi2 && inner.pemi2.page.progress;
  if (!progress) return;
  shareNote.textContent = tr('Checking the replay: blank %1 of %2.', progress[0], progress[1]);
  shareNote.hidden = false;
}

// 1 once the check has run (its replay, if it made one, in `out`), 2 when the player
// cancelled it, 0 when it could not run.
async function checkReplay(path, out) {
  const text = FS.readFile(path, { encoding: 'utf8' });
  const field = (key) => (new RegExp(`^#replay ${key} (\\S+)$`, 'm').exec(text) || [])[1];
  const frame = document.createElement('iframe');
  frame.hidden = true;
  frame.src = `${location.pathname}?mode=script`;
  document.body.appendChild(frame);
  let shown = null;
  try {
    await new Promise((resolve, reject) => {
      frame.onload = resolve;
      frame.onerror = reject;
    });
    const inner = frame.contentWindow;
    while (!(inner.pemi2 && inner.pemi2.page.state === 'scripted')) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const best = field('best');
    shown = setInterval(() => showCheckProgress(inner), 250);
    cancelButton.hidden = false;
    const cancelled = new Promise((resolve) => {
      cancelButton.onclick = () => resolve(null);
    });
    const checking = inner.pemi2.runScript({
      script: text,
      splash: field('picture') !== 'none',
      files: best && best !== 'none' ? { [core.gameFiles().bestScore]: `${best}\n` } : {},
      args: [`--until=${field('end')}`, '--make-replay=/input/check.pemi2replay'],
      frameLog: false,  // a line a blank: the check needs only the replay it makes
    });
    const run = await Promise.race([checking, cancelled]);
    if (!run) return 2;  // the scripted page goes with its frame, in the middle of its run
    if (run.replay) FS.writeFile(out, run.replay);
    return 1;
  } catch (error) {
    console.error('checking the replay:', error);
    return 0;
  } finally {
    clearInterval(shown);
    cancelButton.hidden = true;
    cancelButton.onclick = null;
    frame.remove();
  }
}

// Inflates `bytes` (zlib's format) to bytes, reading no further once the output passes
// `limit`. The input goes in by small pieces: the browser inflates each piece it is given whole, so a
// piece of 4 KiB makes at most some 4 MiB before the next read can stop it.
const INFLATE_PIECE = 4096;
async function inflateWithin(bytes, limit) {
  const inflater = new DecompressionStream('deflate');
  const writer = inflater.writable.getWriter();
  const reader = inflater.readable.getReader();
  let stopped = false;
  (async () => {
    for (let at = 0; at < bytes.length && !stopped; at += INFLATE_PIECE) {
      await writer.write(bytes.subarray(at, at + INFLATE_PIECE));
    }
    if (!stopped) await writer.close();
  })().catch(() => {});  // what goes wrong is read below
  const chunks = [];
  let length = 0;
  try {
    for (;;) {
      const step = await reader.read().catch(() => {
        throw new Error(tr('its replay is not deflated as a link holds one'));
      });
      if (step.done) break;
      length += step.value.length;
      if (length > limit) {
        throw new Error(tr('it unpacks to more than %1 MiB, more than any replay', limit >> 20));
      }
      chunks.push(step.value);
    }
  } finally {
    stopped = true;
    reader.cancel().catch(() => {});
  }
  return new Uint8Array(await new Blob(chunks).arrayBuffer());
}

// A link's fragment (#replay=…) back to its link text's bytes; null when there is none. No
// link's text is longer than the replay file it holds (a step has no more digits than its
// blank), so one that inflates past the largest replay holds nothing the program would take.
async function linkFromAddress() {
  if (!location.hash.startsWith('#replay=')) return null;
  const match = /^#replay=([A-Za-z0-9_-]+)$/.exec(location.hash);
  if (!match || match[1].length % 4 === 1) throw new Error(tr('its replay is not written in base64url'));
  const binary = atob(match[1].replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return inflateWithin(bytes, core.longestReplay());
}

// A replay dropped on the page or chosen: opened as its link would open it. One larger than
// any replay is refused by its size before it is read, one that holds no replay the program
// reads by the program's reason, and one whose link the browser would not open before it is
// opened.
async function watchFile(file) {
  await ready;
  const mib = (n) => `${(n / 1048576).toFixed(1)} MiB`;
  const longest = core.longestReplay();
  if (file.size > longest) {
    refuseReplay(tr('That file (%1) is larger than any replay (%2 MiB): it was not opened.',
                    mib(file.size), longest / 1048576));
    return;
  }
  let link;
  try {
    link = await replayLink(new Uint8Array(await file.arrayBuffer()));
  } catch (error) {
    refuseReplay(tr('That file holds no replay that can be watched: %1.', error.message));
    return;
  }
  if (link.length > LONGEST_LINK) {
    refuseReplay(tr('That replay\'s link would be %1, longer than a browser opens (%2 MiB): ' +
                    'it was not opened.', mib(link.length), LONGEST_LINK >> 20));
    return;
  }
  location.hash = new URL(link).hash;
  location.reload();
}

const chooser = document.createElement('input');
chooser.type = 'file';
chooser.accept = '.pemi2replay,text/plain';
chooser.hidden = true;
const watchButton = document.createElement('button');
watchButton.id = 'watch-replay';
watchButton.type = 'button';
watchButton.textContent = tr('Watch a replay…');
watchButton.addEventListener('click', () => chooser.click());
chooser.addEventListener('change', () => chooser.files[0] && watchFile(chooser.files[0]));
document.getElementById('bar').insertBefore(watchButton, document.getElementById('right'));
document.body.append(chooser);

// --- the replays kept here, listed by the host core (host/core/replay/replay_shelf.h) from the
// game's folder; any of them watched as a link's replay is, through the same check ---
const shelfButton = document.createElement('button');
shelfButton.id = 'your-replays';
shelfButton.type = 'button';
shelfButton.textContent = tr('Your replays');
document.getElementById('bar').insertBefore(shelfButton, document.getElementById('right'));
const shelfCover = document.getElementById('shelf');
let shelf = { replays: [], unreadable: [] };  // the last list the program gave
// The list anew while the program runs; after it has ended, the one it gave last.
function readShelf() {
  if (!programLoaded || page.exitStatus !== null) return shelf;
  try {
    shelf = core.keptReplays(GAME_DIR);
  } catch (error) {  // the list as it was: nothing of the game's depends on it
    console.warn('listing the kept replays:', error);
  }
  return shelf;
}
function showShelf() {
  const { replays, unreadable } = readShelf();
  const recent = programLoaded ? core.recentReplays() : 0;
  const list = document.getElementById('shelf-list');
  list.replaceChildren(...replays.map((replay) => {
    const row = document.createElement('button');
    row.type = 'button';
    row.textContent = replay.best ? tr('Best: %1, %2', replay.day, replay.result)
      : tr('%1, %2', replay.day, replay.result);
    row.addEventListener('click', () => watchFile(new Blob([FS.readFile(replay.path)])));
    return row;
  }));
  const named = unreadable.map((line) => line.replace(`${GAME_DIR}/`, ''));
  const left = named.length ? tr(' Left out: %1.', named.join('; ')) : '';
  document.getElementById('shelf-note').textContent = (replays.length
    ? tr('The best game and the last %1, newest first: choose one to watch.', recent)
    : tr('None yet: each game played here is kept, the best and the last %1.', recent)) + left;
  if (page.touching) page.touching = false;  // a finger's game waits meanwhile
  shelfCover.hidden = false;
}
shelfButton.addEventListener('click', showShelf);
document.getElementById('shelf-close').addEventListener('click', () => { shelfCover.hidden = true; });
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  const file = event.dataTransfer && event.dataTransfer.files[0];
  if (!file) return;
  event.preventDefault();
  watchFile(file);
});

// ?time=N sets the calendar time the machine's clock reports (whole seconds since 1970), as
// --time does: the game's balls follow from it, so a visit can be played again the same way.
function liveArguments() {
  const time = query.get('time');
  return time !== null && /^\d{1,12}$/.test(time) ? [`--time=${time}`] : [];
}

// The replay to watch, a link's or the score server's (?watch=GID), written to WATCHED: true
// once it is there, null when there is none, false when it was refused (the reason in the bar).
async function replayToWatch() {
  let link;
  try {
    link = await linkFromAddress();
  } catch (error) {
    refuseReplay(tr('This link holds no replay that can be read: %1.', error.message));
    return false;
  }
  FS.mkdirTree('/input');
  if (link !== null) {
    const written = core.replayFromLink(link, WATCHED);
    if (!written.error) return true;
    refuseReplay(tr('This replay cannot be watched: %1.', refusalWords(written.error, WATCHED)));
    return false;
  }
  if (scores.watchId === null) return null;
  try {
    FS.writeFile(WATCHED, await scores.fetchWatched(core.longestReplay()));
    return true;
  } catch (error) {
    refuseReplay(error.message);
    return false;
  }
}

// A replay that cannot be watched: its reason stays, and the page offers the player's own
// game rather than starting one.
function offerOwnGame() {
  page.setState(page.state === 'ended' ? 'ended' : 'refused');
  message.textContent = '';
  $('again').textContent = tr('Play your own game');
}

let watchEnd = Infinity;  // the blank that shows the watched game's results
// The program starts to watch a replay, or to play: free, or a run the score server deals.
async function startProgram() {
  const replay = await replayToWatch();
  if (replay === false) {
    offerOwnGame();
    return;
  }
  const args = replay === null ? await scores.chooseStart(liveArguments()) : null;
  programRuns = true;
  readShelf();
  if (replay === null) {
    page.setState('title');
    Module.callMain(args);
    return;
  }
  // From the first moment the page says what it shows; the program checks the replay first.
  const told = core.replayBand(WATCHED);
  $('band-words').textContent = told.band || tr('Replay');
  watchEnd = told.end ?? Infinity;
  watching = true;
  page.watching = true;
  page.setState('watching');
  Module.callMain([`--watch=${WATCHED}`]);
}

var Module = {
  page,
  storeFile,
  checkReplay,
  canvas,
  locateFile: (name) => new URL(name, location.href).href,
  preRun: [() => {
    if (scripted) return;
    Module.addRunDependency('pemi2-restore');
    restoreFiles().then(() => Module.removeRunDependency('pemi2-restore'));
  }],
  onRuntimeInitialized() {
    programLoaded = true;
    core.useLanguage(language);
    page.programLoaded();
    runtimeReady();
    if (scripted) {
      page.setState('scripted');
      return;
    }
    placeSplash(GAME_DIR);
    FS.chdir(GAME_DIR);
    startProgram();
  },
  onExit(status) {
    page.exitStatus = status;
    programRuns = false;
    if (scripted) {
      programEnded(status);
      return;
    }
    document.exitPointerLock();
    page.setState('ended');
    if (watching && status !== 0) {
      refuseReplay(tr('This replay cannot be watched: %1.', watchRefusal || tr('the program refused it')));
      offerOwnGame();
    }
  },
  onAbort() { page.setState('failed'); },
  print: (text) => {
    console.log(text);
    // The check's verdict, in the words the program speaks (the same catalogue's).
    const [verified, refused] = [tr('verified: %1'), tr('not verified: %1')].map((line) => line.split('%1')[0]);
    if (text.startsWith(verified) || text.startsWith(refused)) {
      shareNote.textContent = text;
      shareNote.hidden = false;
      if (text.startsWith(refused)) watchRefusal = text.slice(refused.length);
    }
  },
  printErr: (text) => {
    console.warn(text);
    // The program's one line when it refuses the watched replay (its bytes already escaped).
    if (watching && text.startsWith('pemi2: ')) {
      watchRefusal = refusalWords(text.slice('pemi2: '.length), WATCHED);
    }
  },
};

// --- loading: the program, its code and its data fetched with their bytes counted, then run ---
const progress = $('progress');
// A response's body whole, its bytes handed to `counted` as they come; `counted` may throw to
// stop there, the rest never read (scores.js bounds a watched replay so).
async function readBody(response, counted) {
  if (!response.body) {
    const whole = new Uint8Array(await response.arrayBuffer());
    counted(whole.length);
    return whole;
  }
  const reader = response.body.getReader();
  const chunks = [];
  let length = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      counted(value.length);
      chunks.push(value);
      length += value.length;
    }
  } catch (error) {
    reader.cancel().catch(() => {});
    throw error;
  }
  const whole = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return whole;
}

async function fetchCounted(name, counted) {
  const response = await fetch(name);
  if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
  return (await readBody(response, counted)).buffer;
}

async function load() {
  const names = ['pemi2.js', 'pemi2.wasm', 'pemi2.data'];
  const total = BUILD ? names.reduce((sum, name) => sum + BUILD.files[name], 0) : 0;
  let received = 0;
  let failed = false;  // one file failed: the others are read no further, the bar says why
  const counted = (bytes) => {
    if (failed) throw new Error('another of the program\'s files failed');
    received += bytes;
    if (total) progress.value = Math.min(1, received / total);
    else progress.removeAttribute('value');
    const kib = (n) => Math.round(n / 1024);
    message.textContent = total ? tr('Loading… %1 of %2 KiB', kib(received), kib(total))
      : tr('Loading… %1 KiB', kib(received));
  };
  try {
    const [code, wasm, data] = await Promise.all(names.map((name) => fetchCounted(name, counted)));
    Module.wasmBinary = wasm;
    Module.getPreloadedPackage = () => data;
    const script = document.createElement('script');
    script.textContent = new TextDecoder().decode(code);
    document.body.appendChild(script);
  } catch (error) {
    failed = true;
    console.error('loading the program failed:', error);
    page.setState('failed');
  }
}

page.setState('loading');
load();

// The service worker keeps the page's files, so that a second visit starts without a network
// and the browser offers to install the game as an app.
if ('serviceWorker' in navigator && BUILD) {
  navigator.serviceWorker.register('sw.js').catch((error) => console.warn('service worker:', error));
}

window.pemi2 = {
  page,
  runScript,
  // The text screen's rows as the frame log has them (for tests).
  textRows: () => core.textRows(),
  readFile: (name) => readIfThere(`${GAME_DIR}/${name}`),
  splashBytes: () => Array.from(FS.readFile(SPLASH)),
  // The last kept game's replay and its link (for tests).
  lastReplay: () => lastReplay,
  replayLink,
  watchFile,
  scores: scores.state,  // the score server's run and what the bar said of each game
  MotionConverter,
};
