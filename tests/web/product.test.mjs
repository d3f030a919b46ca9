// The page as a visitor meets it, in headless Chromium: the start screen, the motion at
// several scales, input that is never lost, the pause shown on the picture, fullscreen, a
// finger on a touch screen, and a visit with no network.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  POLL_MS, captureByClick, coloursIn, fingerOf, holdClock, launchBrowser, pageDir, playBlanks,
  pressEscape, releaseClock, runIntoTheBorder, runNative, servedPages, startHeldGame, textRow,
  toPicturePixels, until, waitOnPage, yellowCentre,
} from './support.mjs';

const WAIT = { timeout: 30_000, polling: POLL_MS };

const served = servedPages();
const openPage = served.open;

// The viewport such that the room above the bar is `width` x `height` CSS pixels.
async function setRoom(page, session, width, height, ratio) {
  const bar = await page.evaluate(() => document.getElementById('bar').offsetHeight);
  await session.send('Emulation.setDeviceMetricsOverride',
    { width, height: height + bar, deviceScaleFactor: ratio, mobile: false });
  await until(() => page.evaluate(([w, r]) => devicePixelRatio === r &&
    document.getElementById('room').clientWidth === w, [width, ratio]), `the room at ${width}`);
  await page.evaluate(() => window.dispatchEvent(new Event('resize')));
}

const discMoved = async (page, from, want, what) => {
  await until(async () => {
    const disc = await yellowCentre(page);
    return disc && Math.abs(disc.x - from.x - want[0]) < 2 && Math.abs(disc.y - from.y - want[1]) < 2;
  }, `${what} (from ${from.x.toFixed(1)}, ${from.y.toFixed(1)})`, 30_000, page);
};

test('the start: the title at once, then the first frame held under the card until a click', async () => {
  const page = await openPage();
  // The program's own title plays at once, the mouse free and nothing over it.
  await page.waitForFunction(() => pemi2.page.state === 'title', null, WAIT);
  assert.ok(!(await page.isVisible('#start')) && !(await page.isVisible('#loading')));
  await until(async () => await coloursIn(page, 0, 0, 640, 400) >= 12, 'the title picture');
  // Then the game's first frame waits with the card over it, and the machine's clock stands
  // still: no new picture in half a minute (a running game shows a new one at every blank).
  await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
  const card = await page.innerText('#start .card');  // what shows: the mouse's words
  assert.match(card, /PEMIROKU 2/);
  assert.match(card, /Steer the yellow disc with the mouse/);
  assert.match(card, /dodge the balls and the border/);
  assert.match(card, /left button\s+plays again/);
  assert.match(card, /captures the mouse, Esc releases it/);
  assert.equal(await page.textContent('#message'), 'Click to start. Esc releases the mouse and pauses.');
  const held = await page.evaluate(() => pemi2.page.pictures);
  await page.waitForTimeout(30_000);
  assert.equal(await page.evaluate(() => pemi2.page.pictures), held, 'the clock stood still');
  for (const row of await page.evaluate(() => pemi2.textRows())) assert.ok(!/lick/.test(row), row);
  // One click: the mouse captured, the card gone, a picture at every blank of play and the
  // disc steered (on the held clock, as every test that steers: below).
  await holdClock(page);
  const move = await captureByClick(page);
  await waitOnPage(page, () => pemi2.page.state === 'running', null, 'play');
  assert.ok(!(await page.isVisible('#start')));
  const playing = await page.evaluate(() => pemi2.page.pictures);
  await playBlanks(page, 10);
  assert.equal(await page.evaluate(() => pemi2.page.pictures), playing + 10, 'a picture a blank');
  const from = await yellowCentre(page);
  await move(40, 0);
  await discMoved(page, from, await toPicturePixels(page, 40, 0), 'the disc with the mouse');
  // A favicon and the manifest's icons, drawn at their sizes.
  const icons = await page.evaluate(async () => {
    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    const sources = [document.querySelector('link[rel=icon]').href, ...manifest.icons.map((icon) => icon.src)];
    const sizes = ['32x32', ...manifest.icons.map((icon) => icon.sizes)];
    return Promise.all(sources.map(async (source, index) => {
      const image = new Image();
      image.src = source;
      await image.decode();
      return [`${image.naturalWidth}x${image.naturalHeight}`, sizes[index]];
    }));
  });
  for (const [drawn, said] of icons) assert.equal(drawn, said);
  assert.ok(icons.some(([size]) => size === '512x512'));
  await page.close();
});

test('while loading: the name and the bytes of the program counted', async () => {
  // A fresh profile, so that nothing comes from a service worker, over a slow connection.
  const slow = await launchBrowser();
  try {
    const page = await slow.context.newPage();
    const session = await page.context().newCDPSession(page);
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions',
      { offline: false, latency: 50, downloadThroughput: 2_000_000 / 8, uploadThroughput: 1_000_000 / 8 });
    await page.goto(served.server.url, { waitUntil: 'commit' });
    const midway = await page.waitForFunction(() => {
      const bar = document.getElementById('progress');
      const words = document.getElementById('message').textContent;
      return bar && bar.value > 0.1 && bar.value < 0.9 && /^Loading… \d+ of \d+ KiB$/.test(words) &&
        { value: bar.value, words };
    }, null, { ...WAIT, polling: 10 });
    const { words } = await midway.jsonValue();
    const [got, total] = words.match(/\d+/g).map(Number);
    assert.ok(got < total && total > 300, words);
    assert.match(await page.innerText('#loading .card'), /PEMIROKU 2/);
    assert.ok(!(await page.isVisible('#start')), 'no word of a click before it can start');
    await page.waitForFunction(() => pemi2.page.state === 'title', null, WAIT);
    assert.equal(await page.evaluate(() => document.getElementById('progress').value), 1);
    assert.ok(!(await page.isVisible('#loading')));
  } finally {
    await slow.close();
  }
});

test('the motion converter carries the fractions of a count exactly', async () => {
  const page = await openPage('?mode=script');
  await page.waitForFunction(() => pemi2.page.state === 'scripted', null, WAIT);
  // [the picture's width on the screen in device pixels, the ratio, the motions in CSS pixels,
  // the counts wanted after each]
  const cases = [
    [640, 1, [1, 1, -3], [1, 2, -1]],
    [1280, 1, [1, 1, 1, -1, 3], [0, 1, 1, 1, 2]],
    [1280, 2, [1, 5, -2], [1, 6, 4]],
    [960, 1.5, [1, 1, 1, 7], [1, 2, 3, 10]],
    [1107, 1, [3, 3, 3, 100], [1, 3, 5, 63]],  // 640 / 1107 of a count for each CSS pixel
  ];
  for (const [placed, ratio, motions, want] of cases) {
    const got = await page.evaluate(([placed, ratio, motions]) => {
      const converter = new pemi2.MotionConverter(640);
      converter.setGeometry(placed, ratio);
      let sum = 0;
      return motions.map((motion) => (sum += converter.counts(motion)));
    }, [placed, ratio, motions]);
    assert.deepEqual(got, want, `${placed} device pixels at ${ratio}`);
  }
  await page.close();
});

test('at 4:3 the disc still moves as far as the cursor, down as across', async () => {
  const page = await openPage('?aspect=4:3');
  const session = await page.context().newCDPSession(page);
  await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
  await setRoom(page, session, 800, 600, 1);
  const move = await startHeldGame(page);
  const from = await yellowCentre(page);
  await move(30, 36);
  // 800 x 600: 1.25 CSS pixels across and 1.5 down for each of the machine's.
  assert.deepEqual(await toPicturePixels(page, 30, 36), [24, 24]);
  await discMoved(page, from, [24, 24], 'the disc 24 pixels right and down');
  // The page keeps the aspect asked for; the next tests start from the default.
  await page.evaluate(() => localStorage.removeItem('pemi2.aspect'));
  await session.detach();
  await page.close();
});

test('the disc moves as far as the cursor at scales 1, 2 and 1.5, every count of a burst', async () => {
  const page = await openPage();
  const session = await page.context().newCDPSession(page);
  await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
  await setRoom(page, session, 640, 400, 1);
  const move = await startHeldGame(page);
  const rooms = [[640, 400, 1], [1280, 800, 1], [640, 400, 1.5], [640, 400, 2]];
  for (const [width, height, ratio] of rooms) {
    await setRoom(page, session, width, height, ratio);
    const from = await yellowCentre(page);
    await move(40, 24);
    await discMoved(page, from, await toPicturePixels(page, 40, 24), `the disc with the cursor at ${width}, ${ratio}`);
    await move(-40, -24);
    await discMoved(page, from, [0, 0], `the disc back at ${width}, ${ratio}`);
  }
  // Twenty moves of 5 pixels back to back, all before the next poll: every count arrives.
  await setRoom(page, session, 640, 400, 1);
  const from = await yellowCentre(page);
  for (let i = 0; i < 20; i++) await move(5, 0, 1);
  await discMoved(page, from, [100, 0], 'the disc 100 pixels right');
  await session.detach();
  await page.close();
});

test('a click of 0 ms at the results starts another game; the pause dims the picture', async () => {
  const page = await openPage();
  const move = await startHeldGame(page);
  await runIntoTheBorder(page, move);
  const rows = await page.evaluate(() => pemi2.textRows());

  // Released: the page's own note over the dimmed picture, the machine's screen as it was.
  await pressEscape(page);
  await waitOnPage(page, () => pemi2.page.state === 'paused', null, 'the pause');
  assert.ok(await page.isVisible('#pause'));
  assert.equal(await page.textContent('#pause'), 'paused — click to resume');
  const shown = await page.locator('#frame').screenshot();
  const under = await page.evaluate(() => pemi2.page.picture.toDataURL());
  assert.deepEqual(await page.evaluate(() => pemi2.textRows()), rows);
  const brightness = (png) => page.evaluate(async (url) => {
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    let sum = 0;
    for (let i = 0; i < pixels.length; i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
    return sum / (pixels.length / 4);
  }, png);
  const dimmed = await brightness(`data:image/png;base64,${shown.toString('base64')}`);
  const machine = await brightness(under);
  assert.ok(dimmed < machine * 0.6, `the shown picture (${dimmed}) is dimmed against the machine's (${machine})`);

  await captureByClick(page);
  await waitOnPage(page, () => pemi2.page.state === 'running', null, 'play again');
  assert.ok(!(await page.isVisible('#pause')));
  // Down and up in the same instant, before any poll: the poll still sees the press.
  await page.mouse.down();
  await page.mouse.up();
  await waitOnPage(page, () => !pemi2.textRows()[8].includes('GAME OVER'), null, 'another game');
  await page.close();
});

// The pause note's box in the picture's rows (0 to 400), and the band the program chose.
const pauseBox = (page) => page.evaluate(() => {
  const frame = document.getElementById('frame').getBoundingClientRect();
  const box = document.querySelector('#pause p').getBoundingClientRect();
  const dots = 400 / frame.height;
  return { band: document.getElementById('pause').dataset.band,
           top: (box.top - frame.top) * dots, bottom: (box.bottom - frame.top) * dots,
           inside: box.left >= frame.left && box.right <= frame.right };
});

// Paused, the note goes near the top, clear of text row 0 and the results (rows 8 to 12);
// with the disc near the top it goes near the bottom, above row 23; never over the disc.
// In a large room and in a phone's, held sideways and upright.
test('the pause note keeps clear of the disc and of the results', async () => {
  const page = await openPage();
  const session = await page.context().newCDPSession(page);
  let move = await startHeldGame(page);
  const bands = { top: [16, 128], bottom: [208, 368] };
  for (const [width, height, ratio] of [[1280, 800, 1], [640, 300, 2], [360, 560, 2]]) {
    await setRoom(page, session, width, height, ratio);
    for (const [where, rise, band] of [['in the middle', 0, 'top'], ['near the top', 150, 'bottom']]) {
      const what = `the disc ${where} at ${width} x ${height}`;
      const from = await yellowCentre(page);
      const [, dotsPerCss] = await toPicturePixels(page, 0, 1);
      if (rise) {
        await move(0, -Math.round(rise / dotsPerCss));
        await until(async () => (await yellowCentre(page))?.y < 60, `${what}`, 30_000, page);
      }
      const disc = await yellowCentre(page);
      await pressEscape(page);
      await waitOnPage(page, () => pemi2.page.state === 'paused', null, `the pause, ${what}`);
      const box = await pauseBox(page);
      assert.equal(box.band, band, what);
      assert.ok(box.inside, `${what}: the box within the picture`);
      assert.ok(box.top >= bands[band][0] && box.bottom <= bands[band][1],
        `${what}: the box's rows ${box.top.toFixed(1)} to ${box.bottom.toFixed(1)} in the ${band} band`);
      assert.ok(box.bottom < disc.y - 8 || box.top > disc.y + 8,
        `${what}: the box clear of the disc at ${disc.y.toFixed(1)}`);
      move = await captureByClick(page);
      await waitOnPage(page, () => pemi2.page.state === 'running', null, `play again, ${what}`);
      if (rise) {
        await move(0, Math.round((from.y - disc.y) / dotsPerCss));
        await until(async () => (await yellowCentre(page))?.y > 150, `${what}, back`, 30_000, page);
      }
    }
  }
  await session.detach();
  await page.close();
});

// The page's clock is the program's --time: left alone, the disc is hit at the score of the
// native run with that time (another time gives another score: 70 at 4, 413 at 7).
test('?time=N plays the game of pemi2 --time=N', async () => {
  const probe = await openPage('?mode=script');
  await waitOnPage(probe, () => pemi2.page.state === 'scripted', null, 'the scripted mode');
  const splash = Buffer.from(await probe.evaluate(() => pemi2.splashBytes()));
  await probe.close();
  const native = await runNative('time 4\n3000 0 0 0\n', { 'qx2.pi': splash });
  const results = native.frameLog.split('\n').map((line) => line && JSON.parse(line))
    .find((frame) => frame.text && frame.text[10].includes('Your Score is'));
  assert.ok(results, 'the native run reaches the results');

  const page = await openPage('?time=4');
  await waitOnPage(page, () => pemi2.page.state === 'start', null, 'the start screen');
  await captureByClick(page);  // and not a move after it
  await waitOnPage(page, () => pemi2.textRows()[8].includes('----GAME OVER----'), null, 'the hit');
  assert.equal(await textRow(page, 10), results.text[10]);
  await page.close();
});

test('fullscreen by the control and by Alt+Enter; in it Esc releases the mouse first', async () => {
  const page = await openPage();
  await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
  const inFullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
  await page.click('#fullscreen');
  await until(inFullscreen, 'fullscreen by the control');
  await until(async () => await page.textContent('#fullscreen') === 'Leave fullscreen',
    'the control saying it leaves fullscreen');
  await page.keyboard.press('Alt+Enter');
  await until(async () => !(await inFullscreen()), 'fullscreen left by Alt+Enter');
  await page.keyboard.press('Alt+Enter');
  await until(inFullscreen, 'fullscreen by Alt+Enter');
  await page.click('#fullscreen');
  await until(async () => !(await inFullscreen()), 'fullscreen left by the control');

  // Playing in fullscreen: the first Esc pauses and stays there, the second leaves it.
  await page.click('#fullscreen');
  await until(inFullscreen, 'fullscreen again');
  await captureByClick(page);
  await page.waitForFunction(() => pemi2.page.state === 'running', null, WAIT);
  await pressEscape(page);
  await page.waitForFunction(() => pemi2.page.state === 'paused' && document.pointerLockElement === null,
    null, WAIT);
  assert.ok(await inFullscreen(), 'still in fullscreen after the first Esc');
  await pressEscape(page);
  await until(async () => !(await inFullscreen()), 'fullscreen left by the second Esc');
  await page.close();
});

test('a finger: a drag moves the disc as far, a tap at the results is the left button, End the right', async () => {
  const page = await openPage();
  const session = await page.context().newCDPSession(page);
  await session.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
  const box = await page.locator('#frame').boundingBox();
  const finger = fingerOf(session);
  // Near a corner, far from the disc: a drag anywhere steers it.
  const corner = { x: box.x + box.width * 0.85, y: box.y + box.height * 0.8 };
  await holdClock(page);
  await finger.tap(corner.x, corner.y);
  await waitOnPage(page, () => pemi2.page.state === 'running' && pemi2.page.touch, null, 'play by a tap');
  assert.match(await page.textContent('#message'), /Drag anywhere/);
  assert.ok(await page.isVisible('#right'));
  await waitOnPage(page, () => pemi2.textRows()[0].includes('Score'), null, 'the game');

  const from = await yellowCentre(page);
  await finger.down(corner.x, corner.y);
  await finger.drag(-50, -30);
  await finger.up();
  await discMoved(page, from, await toPicturePixels(page, -50, -30), 'the disc as far as the finger');

  // Into the border, then a tap: another game.
  await finger.down(corner.x, corner.y);
  await finger.drag(-box.width, 0, 20);
  await finger.up();
  await waitOnPage(page, () => pemi2.textRows()[8].includes('----GAME OVER----'), null, 'the results');
  await finger.tap(corner.x, corner.y);
  await waitOnPage(page, () => !pemi2.textRows()[8].includes('GAME OVER'), null, 'another game');

  // And at the next results the End control ends the program.
  await finger.down(corner.x, corner.y);
  await finger.drag(-box.width, 0, 20);
  await finger.up();
  await waitOnPage(page, () => pemi2.textRows()[8].includes('----GAME OVER----'), null, 'the results');
  const end = await page.locator('#right').boundingBox();
  await finger.tap(end.x + end.width / 2, end.y + end.height / 2);
  await waitOnPage(page, () => pemi2.page.state === 'ended', null, 'the end');
  await session.detach();
  await page.close();
});

test('a second visit with the network cut loads from the service worker and plays', async () => {
  const page = await openPage();
  await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, WAIT);
  await served.browser.context.setOffline(true);
  try {
    await page.reload();
    await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
    const move = await captureByClick(page);
    await runIntoTheBorder(page, move);
    assert.match(await textRow(page, 10), /Your Score is/);
  } finally {
    await served.browser.context.setOffline(false);
  }
  await page.close();
});

// A phone: held upright the page says to turn it; held sideways a drag on the black margins
// beside the picture steers too. Every control is at least 44 x 44 CSS pixels, the bar's words
// wrap rather than being cut off, End shows only while a game runs, Play again after the end.
test('a phone upright and sideways: the hint, drags on the margins, controls a finger can hit', async () => {
  const page = await openPage();
  const session = await page.context().newCDPSession(page);
  await session.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  const hold = async (width, height) => {
    await session.send('Emulation.setDeviceMetricsOverride',
      { width, height, deviceScaleFactor: 2, mobile: true });
    await page.evaluate(() => window.dispatchEvent(new Event('resize')));
  };
  await hold(390, 844);
  await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
  assert.ok(await page.isVisible('#turn'), 'the hint to turn the phone');
  assert.ok(!(await page.isVisible('#right')), 'no End before a game runs');
  const finger = fingerOf(session);
  const frameBox = await page.locator('#frame').boundingBox();
  await holdClock(page);
  await finger.tap(frameBox.x + frameBox.width / 2, frameBox.y + frameBox.height / 2);
  await waitOnPage(page, () => pemi2.page.state === 'running' && pemi2.textRows()[0].includes('Score'),
    null, 'play by a tap');
  for (const id of ['#right', '#fullscreen']) {
    const box = await page.locator(id).boundingBox();
    assert.ok(box.width >= 44 && box.height >= 44, `${id} is ${box.width} x ${box.height}`);
  }
  const cut = await page.evaluate(() => {
    const words = document.getElementById('message');
    return words.scrollWidth > words.clientWidth + 1;
  });
  assert.ok(!cut, 'the message whole');

  await hold(844, 390);
  await until(async () => !(await page.isVisible('#turn')), 'no hint held sideways');
  const box = await page.locator('#frame').boundingBox();
  assert.ok(box.x > 20, `margins beside the picture (${box.x} CSS pixels)`);
  const from = await yellowCentre(page);
  await finger.down(box.x / 2, box.y + box.height / 2);  // on the left margin
  await finger.drag(40, 0);
  await finger.up();
  await discMoved(page, from, await toPicturePixels(page, 40, 0), 'the disc by a drag on the margin');

  // At the results End ends the program; then the page offers to play again.
  await finger.down(box.x + box.width / 2, box.y + box.height / 2);
  await finger.drag(-box.width, 0, 20);
  await finger.up();
  await waitOnPage(page, () => pemi2.textRows()[8].includes('----GAME OVER----'), null, 'the results');
  const end = await page.locator('#right').boundingBox();
  await finger.tap(end.x + end.width / 2, end.y + end.height / 2);
  await waitOnPage(page, () => pemi2.page.state === 'ended', null, 'the end');
  assert.ok(await page.isVisible('#again') && !(await page.isVisible('#right')));
  // Play again loads the page anew, whose title plays on the running clock.
  await releaseClock(page.context());
  await page.click('#again');
  await waitOnPage(page, () => window.pemi2 && pemi2.page.state === 'title', null, 'the title again');
  await session.detach();
  await page.close();
});

// Opened from a file, the browser fetches nothing: the card says to serve the folder and how.
test('opened from a file, the card says how to serve the page', async () => {
  const page = await served.browser.context.newPage();
  await page.goto(`file://${pageDir}/index.html`);
  await page.waitForFunction(() => pemi2.page.state === 'failed', null, WAIT);
  assert.ok(await page.isVisible('#served'));
  assert.match(await page.innerText('#served'), /python3 -m http\.server/);
  await page.close();
});

// ?aspect=4:3 is kept for the next visit, until another is asked for.
test('the aspect chosen is kept for the next visit', async () => {
  const shape = async (query) => {
    const page = await openPage(query);
    await page.waitForFunction(() => pemi2.page.placement() !== null, null, WAIT);
    const { w, h } = await page.evaluate(() => pemi2.page.placement());
    await page.close();
    return Math.round((w / h) * 100) / 100;
  };
  assert.equal(await shape('?aspect=4:3'), 1.33);
  assert.equal(await shape(''), 1.33);
  assert.equal(await shape('?aspect=1:1'), 1.6);
  assert.equal(await shape(''), 1.6);
});
