// The results in the page: on a phone held sideways every control stays whole and tappable
// beside a smaller picture, in Japanese too (other words, other widths); with a mouse the bar
// says how to reach its controls, the share controls go with the next game, the link's size
// is told as it is; the picture's shape is a control of its own.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  POLL_MS, captureByClick, fingerOf, holdClock, pressEscape, runIntoTheBorder, servedPages, shoot,
  startHeldGame, waitOnPage,
} from './support.mjs';

const WAIT = { timeout: 30_000, polling: POLL_MS };
const served = servedPages();
const servedInJapanese = servedPages({ locale: 'ja-JP' });  // other words, other widths

// Each visible control of the bar and the band: its box, whether it is inside the viewport,
// and what the page has at its centre and just below its top edge.
const controls = (page) => page.evaluate(() => [...document.querySelectorAll('#bar button, #band button')]
  .filter((control) => control.offsetParent !== null)
  .map((control) => {
    const box = control.getBoundingClientRect();
    const at = (y) => document.elementFromPoint(box.left + box.width / 2, y);
    return {
      id: control.id,
      box: { top: box.top, bottom: box.bottom, left: box.left, right: box.right },
      inside: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
      centre: at(box.top + box.height / 2) === control,
      top: at(box.top + 2) === control,
    };
  }));

for (const [width, height, language] of [[844, 390, 'en'], [740, 360, 'en'], [740, 360, 'ja']]) {
  test(`a phone held sideways (${width} x ${height}, ${language}) at the results: every control whole and tappable`, async () => {
    const page = await (language === 'ja' ? servedInJapanese : served).open();
    const session = await page.context().newCDPSession(page);
    await session.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await session.send('Emulation.setDeviceMetricsOverride',
      { width, height, deviceScaleFactor: 2, mobile: true });
    await page.waitForFunction(() => pemi2.page.state === 'start', null, WAIT);
    const finger = fingerOf(session);
    await holdClock(page);
    const box = await page.locator('#frame').boundingBox();
    await finger.tap(box.x + box.width / 2, box.y + box.height / 2);
    await waitOnPage(page, () => pemi2.page.state === 'running' && pemi2.textRows()[0].includes('Score'),
      null, 'play by a tap');
    await finger.down(box.x + box.width / 2, box.y + box.height / 2);
    await finger.drag(-box.width, 0, 20);
    await finger.up();
    await waitOnPage(page, () => pemi2.lastReplay() !== null &&
      document.getElementById('download-replay').offsetParent !== null, null, 'the results');

    // The picture gives way (at the next layout) to the bar's second row.
    await waitOnPage(page, () => {
      const frame = document.getElementById('frame').getBoundingClientRect();
      return frame.bottom <= document.getElementById('bar').getBoundingClientRect().top + 0.5;
    }, null, 'the picture above the bar');
    const shown = await controls(page);
    const rows = new Set(shown.filter(({ id }) => id !== 'band').map(({ box }) => Math.round(box.top)));
    assert.ok(rows.size >= 2, `two rows of controls: ${JSON.stringify(shown)}`);
    for (const id of ['download-replay', 'copy-link', 'watch-replay', 'your-replays', 'right']) {
      assert.ok(shown.some((control) => control.id === id), `${id} shown`);
    }
    for (const control of shown) {
      assert.ok(control.inside, `${control.id} inside the viewport: ${JSON.stringify(control.box)}`);
      assert.ok(control.centre && control.top, `${control.id} not under the picture`);
    }
    assert.equal(await page.textContent('#message'),
      language === 'ja' ? 'タップでもう一度、「終了」で終わります。' : 'A tap plays again; End ends.');
    assert.ok(!(await page.evaluate(() => {
      const words = document.getElementById('message');
      return words.scrollWidth > words.clientWidth + 1;
    })), 'the message whole');

    // A tap just inside the top edge of "Download the replay" downloads, and plays nothing.
    const download = (await controls(page)).find(({ id }) => id === 'download-replay').box;
    // Chromium takes the first tap after a drag's fling to stop the fling: a tap on the
    // bar's words first, where a tap does nothing.
    const words = await page.locator('#message').boundingBox();
    await finger.tap(words.x + words.width / 2, words.y + words.height / 2);
    const saved = page.waitForEvent('download', { timeout: 30_000 });
    await finger.tap((download.left + download.right) / 2, download.top + 2);
    assert.match((await saved).suggestedFilename(), /\.pemi2replay$/);
    assert.match(await page.evaluate(() => pemi2.textRows()[8]), /GAME OVER/);
    if (process.env.PEMI2_SHOTS && language === 'en') {  // Playwright's screenshot takes its own viewport's size
      await page.setViewportSize({ width, height });
      await waitOnPage(page, ([w, h]) => innerWidth === w && innerHeight === h &&
        document.getElementById('frame').getBoundingClientRect().bottom <=
        document.getElementById('bar').getBoundingClientRect().top + 0.5, [width, height], 'the shot\'s size');
      await shoot(page, `page-results-${width}x${height}.png`);
    }
    await session.detach();
    await page.close();
  });
}

// With a mouse: at the results the bar says that Esc frees the mouse for its controls; paused,
// the note shows once; a short game's link is told in characters; the next game takes the
// share controls and their note away, since "this game" is no longer at its results.
test('at the results: how to reach the controls, the link\'s size, the controls gone with the next game', async () => {
  await served.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'],
    { origin: new URL(served.server.url).origin });
  const page = await served.open();
  const move = await startHeldGame(page);
  await runIntoTheBorder(page, move);
  await waitOnPage(page, () => pemi2.lastReplay() !== null && /Esc frees the mouse/
    .test(document.getElementById('message').textContent), null, 'the words at the results');

  await pressEscape(page);
  await waitOnPage(page, () => pemi2.page.state === 'paused', null, 'the pause');
  const note = await page.textContent('#pause p');
  assert.equal(note, 'paused — click to resume');
  assert.ok(!(await page.textContent('#message')).includes(note), 'the note once');

  await page.click('#copy-link');
  await waitOnPage(page, () => /^Link copied/.test(document.getElementById('share-note').textContent),
    null, 'the copy');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  assert.ok(link.length < 1024, `a short game's link, ${link.length} characters`);
  assert.equal(await page.textContent('#share-note'), `Link copied (${link.length} characters).`);

  await captureByClick(page);
  await waitOnPage(page, () => pemi2.page.state === 'running', null, 'the results again');
  await page.mouse.down();
  await page.mouse.up();
  await waitOnPage(page, () => pemi2.textRows()[0].includes('Score') && !pemi2.textRows()[8].includes('GAME OVER'),
    null, 'another game');
  await waitOnPage(page, () => ['download-replay', 'copy-link', 'share-note']
    .every((id) => document.getElementById(id).hidden), null, 'the share controls gone');
  assert.equal(await page.textContent('#message'), 'Esc releases the mouse and pauses.');
  await page.close();
});

// The Shape control shows the shape in use and switches it; the choice is kept, and an
// address that asked for the other no longer wins at the next visit.
test('the Shape control shows the picture\'s shape, switches it, and is kept', async () => {
  const ratio = (page) => page.evaluate(() => {
    const { w, h } = pemi2.page.placement();
    return Math.round((w / h) * 100) / 100;
  });
  const visit = async (query) => {
    const page = await served.open(query);
    await page.waitForFunction(() => pemi2.page.placement() !== null, null, WAIT);
    return page;
  };
  let page = await visit('?aspect=4:3');
  assert.equal(await page.textContent('#aspect'), 'Shape: 4:3');
  assert.equal(await ratio(page), 1.33);
  await page.click('#aspect');
  assert.equal(await page.textContent('#aspect'), 'Shape: 16:10');
  assert.equal(await ratio(page), 1.6);
  assert.equal(new URL(page.url()).searchParams.get('aspect'), null);
  await page.reload();
  await page.waitForFunction(() => window.pemi2 && pemi2.page.placement() !== null, null, WAIT);
  assert.equal(await ratio(page), 1.6);
  await page.click('#aspect');
  await page.close();
  page = await visit('');
  assert.equal(await page.textContent('#aspect'), 'Shape: 4:3');
  assert.equal(await ratio(page), 1.33);
  await page.click('#aspect');  // as the other tests of this browser expect it
  await page.close();
});
