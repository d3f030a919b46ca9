// The page's lasting storage in headless Chromium: two tabs sharing one best score, a write
// that storage refuses, storage cleared while a tab is open, a database that cannot be opened.
// Each game is played through the page as a player plays it, on the held clock: it lasts as
// long as the test plays it, and every run plays the same games.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { deflateSync } from 'node:zlib';

import {
  BLANK_MS, POLL_MS, captureByClick, holdClock, nativeBinary, playBlanks, releaseClock,
  linkFragment, nativeReplay, runIntoTheBorder, servedPages, storeFiles, textRow, waitOnPage, withPinnedTime,
} from './support.mjs';

const WAIT = { timeout: 30_000, polling: POLL_MS };
const ROUNDS = 3;  // of each two-tab case

const served = servedPages();

const setStored = (files, options) => storeFiles(served, files, options);

async function stored() {
  const page = await served.open('?mode=script');
  const files = await page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('/pemi2', 21);
    request.onupgradeneeded = () => request.result.createObjectStore('FILE_DATA')
      .createIndex('timestamp', 'timestamp');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const db = request.result;
      const all = {};
      const cursor = db.transaction('FILE_DATA').objectStore('FILE_DATA').openCursor();
      cursor.onsuccess = () => {
        if (!cursor.result) {
          db.close();
          resolve(all);
          return;
        }
        all[cursor.result.key] = new TextDecoder().decode(cursor.result.value.contents);
        cursor.result.continue();
      };
    };
  }));
  await page.close();
  return files;
}

// The browser's "clear site data": the open connections are closed, the database gone.
async function clearStorage(page) {
  const session = await page.context().newCDPSession(page);
  await session.send('Storage.clearDataForOrigin',
    { origin: new URL(served.server.url).origin, storageTypes: 'indexeddb' });
  await session.detach();
}

async function openGame(prepare) {
  await releaseClock(served.browser.context);  // the title plays on the running clock
  const page = await served.browser.context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error));
  if (prepare) await page.addInitScript(prepare);
  // The pinned clock: a game seeded from the real one can end at a ball before its time is up.
  await page.goto(served.server.url + withPinnedTime(''));
  await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
  return page;
}

// Plays one game in `page` for `ms` of the game's time, into the border; resolves to the score
// shown and the best-score row.
async function playGame(page, ms) {
  await page.bringToFront();
  await holdClock(page);
  const move = await captureByClick(page);
  await waitOnPage(page, () => pemi2.textRows()[0].includes('Score'), null, 'the game');
  await playBlanks(page, Math.round(ms / BLANK_MS));
  await runIntoTheBorder(page, move);
  // The results whole once the program has kept the game's replay, and storage done with it.
  await waitOnPage(page, () => pemi2.lastReplay() !== null && !pemi2.page.persisting, null,
    'the replay kept');
  const score = Number((await textRow(page, 10)).match(/Your Score is +(-?\d+)\./)[1]);
  return { score, best: await textRow(page, 12), saveRow: await textRow(page, 23) };
}

// The right button at the results ends the program; a tab that another has taken the mouse
// from is clicked first, which only captures it.
async function endProgram(page) {
  await page.bringToFront();
  if (!(await page.evaluate(() => pemi2.page.captured()))) await captureByClick(page);
  await page.mouse.down({ button: 'right' });
  await waitOnPage(page, () => pemi2.page.state === 'ended', null, 'the end');
  await page.mouse.up({ button: 'right' });
}

// 10 stored; B opens (and reads 10), A plays a better game and saves it; then B plays and
// ends: with no new best, or with a best of its own below A's. A's file stays either way.
const twoTabs = [
  { name: 'B ends with no new best', bPlays: 0, bBest: /High Score is +10\./ },
  { name: 'B saves a best below A\'s', bPlays: 1500, bBest: /You got HIGH SCORE !!/ },
];
for (const round of twoTabs) {
  test(`two tabs: ${round.name}, ${ROUNDS} rounds`, async () => {
    for (let n = 0; n < ROUNDS; n++) {
      await setStored({ 'PEMI2.DAT': '10.000000' });
      const b = await openGame();
      const a = await openGame();
      const gameA = await playGame(a, 4500);
      assert.match(gameA.best, /You got HIGH SCORE !!/);
      const savedByA = await a.evaluate(() => pemi2.readFile('PEMI2.DAT'));
      assert.equal((await stored())['/pemi2/PEMI2.DAT'], savedByA);

      const gameB = await playGame(b, round.bPlays);
      assert.match(gameB.best, round.bBest, `B scored ${gameB.score}, A ${gameA.score}`);
      assert.ok(gameB.score < gameA.score, `B scored ${gameB.score}, A ${gameA.score}`);
      assert.doesNotMatch(gameB.saveRow, /Can't save/);
      await endProgram(b);
      await endProgram(a);
      assert.equal((await stored())['/pemi2/PEMI2.DAT'], savedByA, `round ${n + 1}`);
      // A save of B's found the better best: its folder holds that now, as a shared one would.
      if (round.bPlays) assert.equal(await b.evaluate(() => pemi2.readFile('PEMI2.DAT')), savedByA);
      await a.close();
      await b.close();
    }
  });
}

// Storage that refuses the save: the game says it could not save, and so does the page.
const refusals = [
  {
    name: 'every write throws QuotaExceededError',
    refuse: (page) => page.evaluate(() => {
      IDBObjectStore.prototype.put = () => {
        throw new DOMException('the quota is used up', 'QuotaExceededError');
      };
    }),
    reason: 'QuotaExceededError',
  },
  {
    name: 'site data cleared, and the database cannot be opened again',
    refuse: async (page) => {
      await page.evaluate(() => {
        IDBFactory.prototype.open = () => {
          throw new DOMException('no storage here', 'SecurityError');
        };
      });
      await clearStorage(page);
    },
    reason: 'SecurityError',
  },
];
for (const refusal of refusals) {
  test(`storage refused: ${refusal.name}`, async () => {
    await setStored({ 'PEMI2.DAT': '-1.000000' });
    const page = await openGame();
    await refusal.refuse(page);
    const game = await playGame(page, 0);
    assert.match(game.best, /You got HIGH SCORE !!/);
    assert.match(game.saveRow, /Can't save HIGH SCORE !!/);
    assert.equal(await page.evaluate(() => pemi2.page.storageRefused), refusal.reason);
    assert.ok(await page.isVisible('#storage'));
    assert.match(await page.textContent('#storage'), /This browser keeps no best score/);
    await page.close();
    if (refusal.reason === 'QuotaExceededError') {
      assert.equal((await stored())['/pemi2/PEMI2.DAT'], '-1.000000');
    }
  });
}

// Storage that cannot be opened at all: the page says so at once, and the game plays on
// from its default best, its score file in memory only.
test('storage refused: the database cannot be opened when the page loads', async () => {
  const page = await openGame(() => {
    IDBFactory.prototype.open = () => {
      throw new DOMException('no storage here', 'SecurityError');
    };
  });
  assert.ok(await page.isVisible('#storage'));
  assert.match(await page.textContent('#storage'), /This browser keeps no best score/);
  const game = await playGame(page, 0);
  assert.match(game.best, /High Score is +3000\./);
  await page.close();
});

test('storage cleared while the tab is open: the save opens it anew and lands', async () => {
  await setStored({ 'PEMI2.DAT': '-1.000000' });
  const page = await openGame();
  await clearStorage(page);
  assert.deepEqual(await stored(), {});
  const game = await playGame(page, 0);
  assert.match(game.best, /You got HIGH SCORE !!/);
  assert.doesNotMatch(game.saveRow, /Can't save/);
  assert.equal(await page.isVisible('#storage'), false);
  const saved = await page.evaluate(() => pemi2.readFile('PEMI2.DAT'));
  assert.notEqual(saved, '-1.000000');
  const files = Object.entries(await stored()).filter(([key]) => !key.startsWith('/pemi2/replays/'));
  assert.deepEqual(Object.fromEntries(files), { '/pemi2/PEMI2.DAT': saved });
  await page.close();
});

// Storage keeps the newest ten recent replays of all tabs: a tab that keeps one more drops the
// oldest, never one that another tab saved after it loaded (which its own folder lacks).
test('the recent replays of two tabs: the oldest goes, not the other tab\'s newer one', async () => {
  const older = {};
  for (let n = 1; n <= 9; n++) older[`replays/recent/2000010${n}-120000-game-1.pemi2replay`] = `#replay ${n}\n`;
  await setStored({ 'PEMI2.DAT': '0\n', ...older });
  const page = await openGame();
  const otherTabs = 'replays/recent/20300101-120000-game-1.pemi2replay';
  await setStored({ [otherTabs]: '#replay other tab\n' }, { keep: true });
  await playGame(page, 0);  // the pinned clock names its replay 1970's: the oldest of all
  const recent = Object.keys(await stored()).filter((key) => key.startsWith('/pemi2/replays/recent/'));
  assert.deepEqual(recent.sort(), [...Object.keys(older), otherTabs].map((name) => `/pemi2/${name}`).sort());
  await page.close();
});

// A game with a new best leaves its replay beside the best score, and among the recent ones;
// the native program confirms it, with the page's title picture in its folder.
test('a new best leaves its replay in storage, which the native program verifies', async () => {
  await setStored({ 'PEMI2.DAT': '0\n' });
  const page = await openGame();
  const game = await playGame(page, 300);
  assert.match(game.best, /You got HIGH SCORE !!/);
  const splash = Buffer.from(await page.evaluate(() => pemi2.splashBytes()));
  // Offered at the results: the file, and a link that holds it whole.
  assert.ok(await page.isVisible('#download-replay'));
  assert.ok(await page.isVisible('#copy-link'));
  const offered = await page.evaluate(() => pemi2.lastReplay().text);
  const link = await page.evaluate((text) => pemi2.replayLink(text), offered);
  await endProgram(page);
  await page.close();
  const files = await stored();
  const best = files['/pemi2/replays/best.pemi2replay'];
  assert.ok(best, `stored: ${Object.keys(files).join(' ')}`);
  assert.match(best, new RegExp(`\n#replay score ${game.score}\n`));
  const recent = Object.keys(files).filter((key) => key.startsWith('/pemi2/replays/recent/'));
  assert.deepEqual(recent.map((key) => files[key]), [best]);
  assert.equal(offered, best);

  const dir = await mkdtemp(path.join(tmpdir(), 'pemi2-page-replay-'));
  try {
    await writeFile(path.join(dir, 'best.pemi2replay'), best);
    await writeFile(path.join(dir, 'qx2.pi'), splash);
    const { stdout } = await promisify(execFile)(
      nativeBinary, ['--data-dir=.', '--verify=best.pemi2replay'], { cwd: dir });
    assert.match(stdout, new RegExp(`\nverified: ${game.score} in round 1\n`));
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
  // The page's link opens and plays its game again, checked first, on the running clock.
  await releaseClock(served.browser.context);
  const watcher = await served.browser.context.newPage();
  watcher.on('pageerror', (error) => console.error('page error:', error));
  await watcher.goto(link);
  await watcher.waitForFunction(() => /verified: /.test(document.getElementById('share-note').textContent),
    null, WAIT);
  assert.equal(await watcher.textContent('#share-note'), `verified: ${game.score} in round 1`);
  await watcher.waitForFunction(() => pemi2.textRows()[8].includes('GAME OVER'), null, WAIT);
  assert.match(await textRow(watcher, 10), new RegExp(`Your Score is +${game.score}\\.`));
  await watcher.close();
});

// The best score file another tab stored while this one played, judged as the game judges its
// own under its lock: a better best stays (and this tab's folder takes it), a lower one is
// replaced, one that holds no number is kept aside under its own name and then replaced.
const storedBests = [
  { name: 'a higher best stays', stored: '99999.000000', verdict: 'keep' },
  { name: 'a higher best after blanks, with words after it, stays', stored: ' \t+2.5e4 points\n',
    verdict: 'keep' },
  { name: 'a lower best is replaced', stored: '-5.000000', verdict: 'replace' },
  { name: 'one past the largest double is no number: kept aside', stored: '1e999', verdict: 'aside' },
  { name: 'one with no number is kept aside', stored: 'fifty thousand', verdict: 'aside' },
];
for (const { name, stored: other, verdict } of storedBests) {
  test(`the best another tab stored meanwhile: ${name}`, async () => {
    await setStored({ 'PEMI2.DAT': '-1.000000' });
    const page = await openGame();
    await setStored({ 'PEMI2.DAT': other }, { keep: true });
    const game = await playGame(page, 0);
    assert.match(game.best, /You got HIGH SCORE !!/);
    assert.doesNotMatch(game.saveRow, /Can't save/);
    const folder = await page.evaluate(() => pemi2.readFile('PEMI2.DAT'));
    const files = Object.entries(await stored()).filter(([key]) => !key.startsWith('/pemi2/replays/'));
    if (verdict === 'keep') {
      assert.deepEqual(Object.fromEntries(files), { '/pemi2/PEMI2.DAT': other });
      assert.equal(folder, other);
    } else {
      assert.equal(Math.trunc(Number(folder)), game.score, folder);
      const aside = files.filter(([key]) => key !== '/pemi2/PEMI2.DAT');
      assert.deepEqual(files.filter(([key]) => key === '/pemi2/PEMI2.DAT'), [['/pemi2/PEMI2.DAT', folder]]);
      if (verdict === 'replace') {
        assert.deepEqual(aside, []);
      } else {
        assert.equal(aside.length, 1, aside.map(([key]) => key).join(' '));
        assert.match(aside[0][0], /^\/pemi2\/PEMI2\.DAT\.unreadable-\d{8}-\d{6}$/);
        assert.equal(aside[0][1], other);
      }
    }
    await page.close();
  });
}

// A link the host core made (its link text of random_1.txt's replay, kept beside it and
// checked against the core by the native suite) opens in the page and plays.
// The link `fragment` of a replay that claims `score` in round 1, opened in a new tab: checked
// first, then shown to its results without a click (the hand is not the game's).
async function watchLink(fragment, score) {
  const page = await served.browser.context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error));
  await page.goto(`${served.server.url}#replay=${fragment}`);
  await page.waitForFunction(() => /verified: /.test(document.getElementById('share-note').textContent),
    null, WAIT);
  assert.equal(await page.textContent('#share-note'), `verified: ${score} in round 1`);
  await page.waitForFunction(() => pemi2.textRows()[8].includes('GAME OVER'), null, WAIT);
  assert.match(await textRow(page, 10), new RegExp(`Your Score is +${score}\\.`));
  await page.close();
}

test('a link made by the host core opens and plays', async () => {
  const text = readFileSync(new URL('../data/replays/random_1.link', import.meta.url));
  const score = /\n#replay score (\d+)\n/.exec(text.toString())[1];
  await watchLink(deflateSync(text).toString('base64url'), score);
});

// A replay made by the native program, opened from a link: checked first, then shown to its
// results, and the viewer's stored best is left as it was.
test('a replay opened from a link is verified and watched, and storage is left alone', async () => {
  const replay = await nativeReplay('random_1.txt');
  const score = /\n#replay score (\d+)\n/.exec(replay)[1];
  await setStored({ 'PEMI2.DAT': '12345.000000' });
  await watchLink(linkFragment(replay), score);
  assert.deepEqual(await stored(), { '/pemi2/PEMI2.DAT': '12345.000000' });
});
