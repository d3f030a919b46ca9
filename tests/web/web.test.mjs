// The browser build in headless Chromium: a scripted run gives the native runner's frame log,
// and a player in the page captures the mouse, steers the disc, is hit, and finds the best
// score kept after a reload.
//
// Headless Chromium grants pointer lock on a real click, and Playwright's mouse moves then
// reach the page with movementX/Y as the differences of the positions it was sent to: the
// test plays through the browser's own input path, with no stand-in events.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import {
  POLL_MS, captureByClick, coloursIn, playBlanks, pressEscape, releaseClock, root,
  runIntoTheBorder, runNative, servedPages, startHeldGame, textRow, toPicturePixels, until,
  waitOnPage, whiteInTextRow, yellowCentre,
} from './support.mjs';

const WAIT = { timeout: 30_000, polling: POLL_MS };
const replays = path.join(root, 'tests/data/replays');

const served = servedPages();
const openPage = served.open;

// The first line where two frame logs differ, or null.
function firstDifference(got, want) {
  const a = got.split('\n'), b = want.split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if (a[i] !== b[i]) return { line: i + 1, got: a[i], want: b[i] };
  }
  return null;
}

test('a script run in the page gives the frame log and the files of the native run', async (t) => {
  const probe = await openPage('?mode=script');
  await probe.waitForFunction(() => pemi2.page.state === 'scripted', null, WAIT);
  const splash = Buffer.from(await probe.evaluate(() => pemi2.splashBytes()));
  await probe.close();
  const runs = [
    { name: 'first_run', splash: false, files: {} },
    // Several games against a low best: each better game saves the file anew.
    { name: 'random_1', splash: true, files: { 'PEMI2.DAT': '1.000000' } },
    // Five rounds with their bonuses, a new best over the default saved.
    { name: 'five_rounds', splash: true, files: {} },
  ];
  for (const run of runs) {
    await t.test(run.name, async () => {
      const script = fs.readFileSync(path.join(replays, `${run.name}.txt`), 'utf8');
      const page = await openPage('?mode=script');
      const [web, native] = await Promise.all([
        page.evaluate((options) => pemi2.runScript(options),
          { script, splash: run.splash, files: run.files }),
        runNative(script, run.splash ? { ...run.files, 'qx2.pi': splash } : run.files),
      ]);
      await page.close();
      assert.equal(web.status, 0);
      assert.match(native.frameLog, /\n\{"end":"(exit|idle)"[^\n]*\n$/);
      assert.equal(firstDifference(web.frameLog, native.frameLog), null);
      assert.deepEqual(web.files, native.files);
      if (run.name !== 'first_run') assert.notEqual(native.files['PEMI2.DAT'], '3000.000000');
    });
  }
});

test('the picture fills the largest 16:10 area: whole multiples where they fit, sharp otherwise', async () => {
  // The room is the viewport less the bar below it; sizes in CSS pixels, results in device
  // pixels.
  const squarePixels = [
    { room: [1280, 800], ratio: 1, want: { w: 1280, h: 800, whole: true, prescale: 2 } },
    { room: [1920, 1300], ratio: 1, want: { w: 1920, h: 1200, whole: true, prescale: 3 } },
    { room: [640, 400], ratio: 2, want: { w: 1280, h: 800, whole: true, prescale: 2 } },
    { room: [640, 400], ratio: 1.5, want: { w: 960, h: 600, whole: false, prescale: 2 } },
    { room: [1366, 650], ratio: 1, want: { w: 1040, h: 650, whole: false, prescale: 2 } },
    { room: [390, 800], ratio: 3, want: { w: 1170, h: 731, whole: false, prescale: 2 } },
    { room: [500, 600], ratio: 1, want: { w: 500, h: 312, whole: false, prescale: 1 } },
  ];
  // 4:3, each pixel 1.2 times as tall as wide: never a whole multiple, enlarged to the next one
  // above the taller side.
  const fourByThree = [
    { room: [1280, 960], ratio: 1, want: { w: 1280, h: 960, whole: false, prescale: 3 } },
    { room: [1366, 650], ratio: 1, want: { w: 866, h: 650, whole: false, prescale: 2 } },
    { room: [640, 480], ratio: 2, want: { w: 1280, h: 960, whole: false, prescale: 3 } },
  ];
  for (const [query, cases] of [['?mode=script', squarePixels], ['?mode=script&aspect=4:3', fourByThree]]) {
    await checkPlacement(query, cases);
  }
});

async function checkPlacement(query, cases) {
  const page = await openPage(query);
  await page.waitForFunction(() => pemi2.page.state === 'scripted', null, WAIT);
  const session = await page.context().newCDPSession(page);
  for (const { room: [width, height], ratio, want } of cases) {
    const what = `${width} x ${height} at ${ratio} (${query})`;
    // The bar wraps its controls into as many rows as the width needs: its height at this
    // width, then the viewport that leaves the room wanted.
    for (let bar = 0, last = -1, tries = 0; bar !== last && tries < 4; tries++) {
      last = bar;
      await session.send('Emulation.setDeviceMetricsOverride',
        { width, height: height + bar, deviceScaleFactor: ratio, mobile: false });
      await until(() => page.evaluate(([w, r]) => devicePixelRatio === r &&
        document.getElementById('room').clientWidth === w, [width, ratio]), what);
      bar = await page.evaluate(() => document.getElementById('bar').offsetHeight);
    }
    await page.evaluate(() => window.dispatchEvent(new Event('resize')));
    const got = await page.evaluate(() => {
      const { w, h, whole, prescale } = pemi2.page.placement();
      const screen = document.getElementById('screen');
      const box = screen.getBoundingClientRect();
      return { w, h, whole, prescale, cssWidth: box.width, cssHeight: box.height,
               canvas: [screen.width, screen.height], rendering: getComputedStyle(screen).imageRendering };
    });
    assert.deepEqual({ w: got.w, h: got.h, whole: got.whole, prescale: got.prescale }, want, what);
    // CSS lengths are kept in 64ths of a pixel.
    assert.ok(Math.abs(got.cssWidth * ratio - want.w) < 0.5 && Math.abs(got.cssHeight * ratio - want.h) < 0.5,
      `${what}: shown at ${got.cssWidth} x ${got.cssHeight} CSS pixels`);
    // A whole multiple: the picture itself, pixelated. Otherwise enlarged by whole pixels on
    // the canvas, then one smooth step.
    const factor = want.whole ? 1 : want.prescale;
    assert.deepEqual(got.canvas, [640 * factor, 400 * factor], what);
    assert.equal(got.rendering, want.whole ? 'pixelated' : 'auto', what);
  }
  await session.detach();
  await page.close();
}

test('in the page: capture, splash, steering, a hit, the results, the best score kept', async () => {
  // A returning player's storage with a best score any game beats, in the records the page
  // keeps (and its earlier builds kept).
  const seed = await openPage('?mode=script');
  await seed.waitForFunction(() => pemi2.page.state === 'scripted', null, WAIT);
  await seed.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('/pemi2', 21);
    request.onupgradeneeded = () => request.result.createObjectStore('FILE_DATA')
      .createIndex('timestamp', 'timestamp');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const transaction = request.result.transaction('FILE_DATA', 'readwrite');
      transaction.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o100666,
        contents: new TextEncoder().encode('-1.000000') }, '/pemi2/PEMI2.DAT');
      transaction.oncomplete = () => resolve(request.result.close());
      transaction.onabort = () => reject(transaction.error);
    };
  }));
  await seed.close();

  const page = await openPage();
  // The splash plays at once: the title picture's colours on the canvas, no text over it.
  // Then the first frame waits for the click, which captures the mouse; the game plays on the
  // held clock, as many blanks as the test's steps take.
  await page.waitForFunction(() => pemi2.page.state === 'title', null, WAIT);
  const [width, height] = await page.evaluate(() => {
    const canvas = pemi2.page.picture;
    return [canvas.width, canvas.height];
  });
  await until(async () => await coloursIn(page, 0, 0, width, height) >= 12, 'the splash');
  assert.ok((await page.evaluate(() => pemi2.textRows())).every((row) => row.trim() === ''));
  await startHeldGame(page);

  // Esc releases the mouse and nothing moves on until the next click. The key goes in as a
  // keyboard's would (a raw key-down), which the browser itself takes to end the lock;
  // Playwright's keyboard.press sends a key event the page sees, and the lock stays.
  await pressEscape(page);
  await waitOnPage(page, () => pemi2.page.state === 'paused', null, 'the pause');
  assert.equal(await page.textContent('#pause p'), 'paused — click to resume');
  assert.equal(await page.textContent('#message'), 'Paused: the mouse is free for the controls here.');
  const pausedAt = await page.evaluate(() => pemi2.page.pictures);
  await playBlanks(page, 28);  // half a second, had the machine's clock gone on
  assert.equal(await page.evaluate(() => pemi2.page.pictures), pausedAt);
  const resumed = await captureByClick(page);
  await waitOnPage(page, (at) => pemi2.page.pictures > at + 10, pausedAt, 'play again');

  // The game: relative motion moves the disc by as many pixels.
  await waitOnPage(page, () => pemi2.textRows()[0].includes('Score'), null, 'the game');
  const before = await yellowCentre(page);
  assert.ok(before && before.count > 50, 'the disc is on the canvas');
  await resumed(60, -30);
  const [wantX, wantY] = await toPicturePixels(page, 60, -30);
  await until(async () => {
    const disc = await yellowCentre(page);
    return disc && Math.abs(disc.x - before.x - wantX) < 3 && Math.abs(disc.y - before.y - wantY) < 3;
  }, `the disc ${wantX} pixels right and ${-wantY} up`, 30_000, page);

  // Into the border: the hit, the results, and the better score saved to IndexedDB.
  await runIntoTheBorder(page, resumed);
  await until(async () => await whiteInTextRow(page, 8, 33, 50) > 100, 'the results on the canvas');
  assert.match(await textRow(page, 12), /You got HIGH SCORE !!/);
  const shown = Number((await textRow(page, 10)).match(/Your Score is +(-?\d+)\./)[1]);
  await waitOnPage(page, () => pemi2.readFile('PEMI2.DAT') !== '-1.000000' && pemi2.page.saves > 0,
    null, 'the save');
  const saved = await page.evaluate(() => pemi2.readFile('PEMI2.DAT'));
  // The screen truncates the score; the file's six decimals may round it up to the next whole.
  assert.ok(Math.trunc(Number(saved)) === shown || Number(saved) === shown + 1, `${saved} for ${shown}`);
  // A save is complete in IndexedDB once no copy is under way.
  await waitOnPage(page, () => !pemi2.page.persisting, null, 'the save stored');

  // A reload finds the saved file, and the game reads it as the best to beat. The title plays
  // on the running clock.
  await releaseClock(page.context());
  await page.reload();
  await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
  assert.equal(await page.evaluate(() => pemi2.readFile('PEMI2.DAT')), saved);
  const again = await startHeldGame(page);
  await runIntoTheBorder(page, again);
  const best = await textRow(page, 12);
  const score = Number((await textRow(page, 10)).match(/Your Score is +(-?\d+)\./)[1]);
  const bestShown = Math.trunc(Number(saved));  // as the game shows the best it read
  if (/You got HIGH SCORE !!/.test(best)) assert.ok(score >= bestShown, `${score} against ${bestShown}`);
  else assert.match(best, new RegExp(`High Score is +${bestShown}\\.`));

  // The right button ends the program; the page says so.
  await page.mouse.down({ button: 'right' });
  await waitOnPage(page, () => pemi2.page.state === 'ended', null, 'the end');
  await page.mouse.up({ button: 'right' });
  await page.close();
});
