// What the browser test stands on: the built page served on 127.0.0.1, Debian's Chromium
// driven by playwright-core, the native headless runner, and readings of the canvas.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, afterEach, before } from 'node:test';
import { chromium } from 'playwright-core';

const here = path.dirname(new URL(import.meta.url).pathname);
export const root = path.resolve(here, '../..');
export const pageDir = process.env.PEMI2_WEB_DIR || path.join(root, 'build/web');
export const nativeBinary = process.env.PEMI2_NATIVE || path.join(root, 'build/debug/host/pemi2');

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (dir && fs.existsSync(candidate)) return candidate;
  }
  return null;
}

export const chromiumBinary = process.env.PEMI2_CHROMIUM || findOnPath('chromium');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves the page's folder on 127.0.0.1 at a free port; resolves to { url, close, asked } (the
// url of the page's folder, the paths the browser asked for). With `compress`, each file goes
// gzip-encoded to a browser that takes it, as a static host sends it; with `under`, the folder
// is at that path (as '/play/'), anything else not found.
export async function servePage({ compress = false, under = '/' } = {}) {
  const asked = [];
  const server = http.createServer((request, response) => {
    const whole = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    asked.push(whole);
    if (!whole.startsWith(under)) {
      response.writeHead(404).end();
      return;
    }
    const name = whole.slice(under.length - 1);
    const file = path.join(pageDir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(pageDir + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      const type = TYPES[path.extname(file)] || 'application/octet-stream';
      const headers = { 'content-type': type, 'cache-control': 'no-store' };
      if (compress && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        headers['content-encoding'] = 'gzip';
        data = zlib.gzipSync(data, { level: 9 });
      }
      response.writeHead(200, headers).end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}${under}`,
    asked,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Headless Chromium with a fresh profile of its own, nothing fetched from outside, speaking
// `locale` (its navigator.languages and Accept-Language), English unless a test asks for
// another, whatever the tester's own.
export async function launchBrowser({ locale = 'en-US' } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pemi2-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumBinary,
    headless: true,
    locale,
    viewport: { width: 800, height: 600 },
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The clock the page's game starts from, as the window tests pin --time: the balls follow from
// it, so that every run plays the same game. In this one no ball reaches the disc for over
// 540 blanks (nine seconds) of play wherever within 100 pixels of the middle the tests hold it;
// a still disc at the middle lasts 1054.
export const PINNED_TIME = '588';

// The query with ?time= added, unless it names one.
export function withPinnedTime(query) {
  const params = new URLSearchParams(query);
  if (!params.has('time')) params.set('time', PINNED_TIME);
  return `?${params}`;
}

// The page served and a browser for a file of tests (speaking `locale`, as launchBrowser):
// started before its tests, closed after them. `open(query)` opens the page in a new tab.
// Every tab keeps its time on the browser's clock (below), which runs as the real one again
// after each test.
export function servedPages({ locale } = {}) {
  const served = {
    server: null,
    browser: null,
    async open(query = '') {
      const page = await served.browser.context.newPage();
      page.on('pageerror', (error) => console.error('page error:', error));
      await page.goto(served.server.url + withPinnedTime(query));
      return page;
    },
  };
  before(async () => {
    served.server = await servePage();
    served.browser = await launchBrowser({ locale });
    await served.browser.context.clock.install();
  });
  afterEach(async () => {
    if (served.browser) await releaseClock(served.browser.context);
  });
  after(async () => {
    await served.browser?.close();
    await served.server?.close();
  });
  return served;
}

// --- the page's time in the test's hands ---
// The tabs of a browser share one clock (Playwright's), which runs as the real one until a
// test holds it. Held, the pages' timers, and with them the machine's blanks (the program
// sleeps until each is due), move only as far as the test plays them: a game lasts as many
// blanks as the test's own steps play, however slow or busy the machine, and every run of a
// test plays the same game. The waits below play the held clock a blank at a time.

export const BLANK_MS = 17.7232;  // one blank of the 400-line display, 1 / 56.42 s
const heldClocks = new WeakSet();  // the browser contexts whose clock a test holds
export const clockHeld = (page) => heldClocks.has(page.context());

// Holds the clock of `page`'s browser from a moment on (the clock takes no time behind its
// own); for the start card or a pause, where nothing waits on the time.
export async function holdClock(page) {
  const context = page.context();
  if (heldClocks.has(context)) return;
  for (let ahead = 50; ; ahead *= 2) {
    const now = await page.evaluate(() => Date.now());
    try {
      await context.clock.pauseAt(now + ahead);
      break;
    } catch (error) {
      if (!/past/.test(error.message) || ahead > 60_000) throw error;
    }
  }
  heldClocks.add(context);
}

export async function releaseClock(context) {
  if (!heldClocks.delete(context)) return;
  await context.clock.resume();
}

// Plays `blanks` blanks on the held clock of `page`'s browser.
export async function playBlanks(page, blanks) {
  if (!clockHeld(page)) throw new Error('the clock is not held');
  await page.context().clock.runFor(Math.round(blanks * BLANK_MS));
}

// Runs the native headless runner on a script in a fresh directory holding `files`
// ({ name: Buffer or string }); resolves to the frame log and the files left beside it.
export async function runNative(script, files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pemi2-native-'));
  try {
    fs.writeFileSync(path.join(dir, 'script.txt'), script);
    for (const [name, content] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), content);
    await new Promise((resolve, reject) => {
      // --data-dir=.: the game plays in this directory, whatever it holds, as the page does.
      execFile(nativeBinary, ['--headless', '--data-dir=.', '--input=script.txt', '--frame-log=frames.log'],
        { cwd: dir, maxBuffer: 1 << 24 }, (error, stdout, stderr) => {
          if (error) reject(new Error(`native run failed: ${error.message} ${stderr}`));
          else resolve();
        });
    });
    const left = {};
    for (const name of fs.readdirSync(dir)) {
      if (!['script.txt', 'frames.log', 'qx2.pi'].includes(name)) {
        left[name] = fs.readFileSync(path.join(dir, name), 'utf8');
      }
    }
    return { frameLog: fs.readFileSync(path.join(dir, 'frames.log'), 'utf8'), files: left };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// What the page showed, for a test that gives up waiting: its state, the text screen's rows
// that hold anything, and where the disc is.
export async function describeScreen(page) {
  try {
    const { state, rows } = await page.evaluate(() => ({
      state: pemi2.page.state,
      rows: typeof Module !== 'undefined' && Module._pemi2_text_rows ? pemi2.textRows() : [],
    }));
    const disc = await yellowCentre(page);
    const shown = rows.map((row, index) => [index, row.trim()]).filter(([, row]) => row)
      .map(([index, row]) => `  row ${index}: ${JSON.stringify(row)}`);
    return [`the page ${state}, the disc ${disc ? `at ${disc.x.toFixed(1)}, ${disc.y.toFixed(1)}` : 'not shown'}`,
      ...shown].join('\n');
  } catch (error) {
    return `the page could not be read: ${error.message}`;
  }
}

// Polls `condition` (async, from the test's side) until it holds; fails after `timeout` ms,
// saying what the screen of `page` showed then, if one is given. While the test holds the
// clock of `page`, each poll plays a blank instead, and `timeout` is the game's time: the wait
// gives up after as many blanks of play (or four times as long in real time).
export async function until(condition, what, timeout = 30_000, page = null) {
  const held = page !== null && clockHeld(page);
  const start = Date.now();
  let played = 0;
  const late = () => (held ? played * BLANK_MS > timeout || Date.now() > start + 4 * timeout
    : Date.now() > start + timeout);
  while (!(await condition())) {
    if (late()) {
      const after = held ? ` after ${played} blanks of play` : '';
      const screen = page ? `; ${await describeScreen(page)}` : '';
      throw new Error(`timed out waiting for ${what}${after}${screen}`);
    }
    if (held) {
      await playBlanks(page, 1);
      played++;
    } else {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

// How often a wait in the page looks again. Never on animation frames (waitForFunction's
// default): a busy machine can hold those back past any wait, and a paused page draws none.
export const POLL_MS = 20;

// page.waitForFunction that, when it gives up, says what the screen showed; on a held clock,
// `until` in the page.
export async function waitOnPage(page, condition, arg, what, timeout = 30_000) {
  if (clockHeld(page)) {
    await until(() => page.evaluate(condition, arg), what, timeout, page);
    return;
  }
  try {
    return await page.waitForFunction(condition, arg, { timeout, polling: POLL_MS });
  } catch (error) {
    if (error.name !== 'TimeoutError') throw error;
    throw new Error(`timed out waiting for ${what}; ${await describeScreen(page)}`);
  }
}

// --- readings of the machine's picture (640 x 400, before the page enlarges it), in the page ---

// The number of distinct colours in a rectangle of the canvas.
export function coloursIn(page, x, y, width, height) {
  return page.evaluate(([x, y, width, height]) => {
    const pixels = pemi2.page.picture.getContext('2d').getImageData(x, y, width, height).data;
    const seen = new Set();
    for (let i = 0; i < pixels.length; i += 4) seen.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
    return seen.size;
  }, [x, y, width, height]);
}

// The centre of the yellow pixels on the canvas (the player's disc), or null when none.
export function yellowCentre(page) {
  return page.evaluate(() => {
    const canvas = pemi2.page.picture;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let count = 0, sumX = 0, sumY = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] < 80) {
        count++;
        sumX += (i / 4) % canvas.width;
        sumY += Math.floor(i / 4 / canvas.width);
      }
    }
    return count ? { x: sumX / count, y: sumY / count, count } : null;
  });
}

// The number of white pixels in a row of the text screen, from column `from` to `to`.
export function whiteInTextRow(page, row, from, to) {
  return page.evaluate(([row, from, to]) => {
    const pixels = pemi2.page.picture.getContext('2d')
      .getImageData(from * 8, row * 16, (to - from) * 8, 16).data;
    let white = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200) white++;
    }
    return white;
  }, [row, from, to]);
}

// How far the disc should move, in picture pixels, for a motion of the cursor or a finger in
// CSS pixels: as far on the screen.
export function toPicturePixels(page, cssX, cssY) {
  return page.evaluate(([x, y]) => {
    const { w, h, ratio } = pemi2.page.placement();
    return [x * ratio * 640 / w, y * ratio * 400 / h];
  }, [cssX, cssY]);
}

// --- playing the page ---

// Playwright's mouse, tracked so that each move is the relative motion wanted.
export function mouseOf(page, start) {
  let at = { ...start };
  return async (dx, dy, steps = 4) => {
    at = { x: at.x + dx, y: at.y + dy };
    await page.mouse.move(at.x, at.y, { steps });
  };
}

export async function pressEscape(page) {
  const session = await page.context().newCDPSession(page);
  const key = { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27, nativeVirtualKeyCode: 27 };
  await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key });
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
  await session.detach();
  // The browser lets the mouse go in a moment: the game pauses at the blank after that.
  await page.waitForFunction(() => document.pointerLockElement === null, null,
    { timeout: 30_000, polling: POLL_MS });
}

export const textRow = (page, row) => page.evaluate((r) => pemi2.textRows()[r], row);

export async function captureByClick(page) {
  const box = await page.locator('#screen').boundingBox();
  const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  // The browser refuses a new lock for a moment after the player has left one: click again.
  for (let attempt = 0; ; attempt++) {
    await page.mouse.click(centre.x, centre.y);
    try {
      await page.waitForFunction(() => document.pointerLockElement === document.getElementById('screen'),
        null, { timeout: 1000, polling: POLL_MS });
      return mouseOf(page, centre);
    } catch (error) {
      if (attempt === 10) throw error;
    }
  }
}

// From the start of a game: the disc goes into the left border, and the results show.
export async function runIntoTheBorder(page, move) {
  await waitOnPage(page, () => pemi2.textRows()[0].includes('Score'), null, 'the game');
  await move(-400, 0);
  await waitOnPage(page, () => pemi2.textRows()[8].includes('----GAME OVER----'), null,
    'the results after the border');
}

// At the start card: the clock held, then the click that starts play; resolves, once the game
// shows its first row, to the mouse (as captureByClick).
export async function startHeldGame(page) {
  await waitOnPage(page, () => pemi2.page.state === 'start', null, 'the start card');
  await holdClock(page);
  const move = await captureByClick(page);
  await waitOnPage(page, () => pemi2.page.state === 'running' && pemi2.textRows()[0].includes('Score'),
    null, 'the game');
  return move;
}

// A finger through Chromium's touch emulation: the touch events a screen sends.
export function fingerOf(session) {
  let at = null;
  const send = (type, points) => session.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  return {
    down: async (x, y) => {
      at = { x, y };
      await send('touchStart', [at]);
    },
    drag: async (dx, dy, steps = 5) => {
      const from = at;
      for (let i = 1; i <= steps; i++) {
        at = { x: from.x + dx * i / steps, y: from.y + dy * i / steps };
        await send('touchMove', [at]);
      }
    },
    up: () => send('touchEnd', []),
    tap: async (x, y) => {
      await send('touchStart', [{ x, y }]);
      await send('touchEnd', []);
    },
  };
}

// PEMI2_SHOTS=docs remakes the pictures the README links to, at the viewport's size in CSS
// pixels.
export async function shoot(page, name) {
  if (process.env.PEMI2_SHOTS) {
    await page.screenshot({ path: path.join(root, process.env.PEMI2_SHOTS, name), scale: 'css' });
  }
}

// The replay the native program makes of an input script from tests/data/replays, in a
// folder holding `files` ({ name: Buffer or string }).
export async function nativeReplay(name, files = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pemi2-native-replay-'));
  try {
    fs.copyFileSync(path.join(root, 'tests/data/replays', name), path.join(dir, 'run.txt'));
    for (const [file, content] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), content);
    await promisify(execFile)(nativeBinary,
      ['--headless', '--data-dir=.', '--input=run.txt', '--make-replay=run.pemi2replay'], { cwd: dir });
    return fs.readFileSync(path.join(dir, 'run.pemi2replay'), 'utf8');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// A replay as a link's fragment holds it (docs/replay-format.md): each input line's blank as
// the step since the line before, deflated, in base64url.
export function linkFragment(replay) {
  let last = 0;
  const text = replay.split('\n').map((line) => {
    const event = /^(\d+) (.*)$/.exec(line);
    if (!event) return line;
    const step = Number(event[1]) - last;
    last = Number(event[1]);
    return `+${step} ${event[2]}`;
  }).join('\n');
  return zlib.deflateSync(Buffer.from(text)).toString('base64url');
}

// The stored files, in the record layout the page keeps (which its earlier builds wrote too),
// from a scripted page, which leaves storage alone. `files` replaces everything stored, or with
// `keep` joins it.
export async function storeFiles(served, files, { keep = false } = {}) {
  const page = await served.open('?mode=script');
  await page.evaluate(([files, keep]) => new Promise((resolve, reject) => {
    const request = indexedDB.open('/pemi2', 21);
    request.onupgradeneeded = () => request.result.createObjectStore('FILE_DATA')
      .createIndex('timestamp', 'timestamp');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      const transaction = db.transaction('FILE_DATA', 'readwrite');
      const store = transaction.objectStore('FILE_DATA');
      if (!keep) store.clear();
      for (const [name, text] of Object.entries(files)) {
        store.put({ timestamp: new Date(), mode: 0o100666, contents: new TextEncoder().encode(text) },
          `/pemi2/${name}`);
      }
      transaction.oncomplete = () => {
        db.close();
        resolve();
      };
      transaction.onabort = () => reject(transaction.error);
    };
  }), [files, keep]);
  await page.close();
}

