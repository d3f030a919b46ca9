// Replays a player meets in the page: a shared link that says from the first moment it is a
// replay and can be paused, sped up and left; a link that cannot be read, whose reason stays
// until the player chooses to play; the kept replays listed and watched.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  POLL_MS, holdClock, linkFragment, nativeReplay, playBlanks, releaseClock, servedPages, shoot,
  storeFiles, waitOnPage, withPinnedTime,
} from './support.mjs';

const WAIT = { timeout: 60_000, polling: POLL_MS };
const served = servedPages();

// "2000-01-01": the day a replay's game showed its results, from its header.
function playedDay(replay) {
  const field = (name) => Number(new RegExp(`^(?:#replay )?${name} (\\d+)$`, 'm').exec(replay)[1]);
  return new Date((field('time') + Math.floor(field('end') / 56.42)) * 1000).toISOString().slice(0, 10);
}
const resultOf = (replay) => `${/^#replay score (\d+)$/m.exec(replay)[1]} in round ` +
  /^#replay round (\d+)$/m.exec(replay)[1];

const shown = (page, id) => page.evaluate((id) => {
  const element = document.getElementById(id);
  return element.offsetParent !== null && !element.hidden ? element.textContent : null;
}, id);
const vblank = (page) => page.evaluate(() => Module._pemi2_vblank());

// A tab on a replay's link; resolves once the page says what it shows and has checked it.
// Every message the bar showed meanwhile is gathered in the page (window.said).
async function openLink(replay, { size } = {}) {
  const page = await served.browser.context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error));
  if (size) await page.setViewportSize(size);
  await page.addInitScript(() => {
    window.said = [];
    document.addEventListener('DOMContentLoaded', () => {
      const look = () => window.said.push(document.getElementById('message').textContent);
      new MutationObserver(look).observe(document.getElementById('message'),
        { childList: true, characterData: true, subtree: true });
    });
  });
  await page.goto(`${served.server.url}${withPinnedTime('')}#replay=${linkFragment(replay)}`);
  await page.waitForFunction(() => /^verified: /.test(document.getElementById('share-note').textContent),
    null, WAIT);
  return page;
}

const ownGameStarts = (page) => page.waitForFunction(() => window.pemi2 &&
  pemi2.page.state === 'start' && location.hash === '' && !pemi2.page.watching, null, WAIT);

test('a watched replay says so from the first moment; Space pauses, F speeds up, at its end Play yourself', async () => {
  // Made beside the page's title picture, which the watched run then shows.
  const scripted = await served.open('?mode=script');
  await scripted.waitForFunction(() => window.pemi2 && pemi2.page.state === 'scripted', null, WAIT);
  const splash = Buffer.from(await scripted.evaluate(() => pemi2.splashBytes()));
  await scripted.close();
  const replay = await nativeReplay('random_1.txt', { 'qx2.pi': splash });
  assert.match(replay, /^#replay picture [0-9a-f]{8}$/m);
  const page = await openLink(replay, { size: { width: 1280, height: 720 } });
  assert.equal(await shown(page, 'band-words'), `Replay: ${resultOf(replay)}, played ${playedDay(replay)}`);
  const said = await page.evaluate(() => window.said);
  assert.ok(said.length > 0 && said.every((words) => !/capture|click to resume/i.test(words)),
    `the bar said: ${JSON.stringify(said)}`);
  assert.ok(!(await page.isVisible('#start')) && !(await page.isVisible('#pause')));
  assert.match(await page.textContent('#message'), /Space pauses, F held speeds up, Esc/);

  // On the held clock: a blank a blank, twice as many with F held, none while paused.
  await holdClock(page);
  const pace = async (blanks) => {
    const from = await vblank(page);
    await playBlanks(page, blanks);
    return (await vblank(page)) - from;
  };
  const plain = await pace(40);
  assert.ok(plain >= 36 && plain <= 44, `${plain} blanks in 40`);
  await page.keyboard.down('f');
  const fast = await pace(40);
  await page.keyboard.up('f');
  assert.ok(fast >= 72, `${fast} blanks in 40 with F held`);

  await page.keyboard.press('Space');
  await waitOnPage(page, () => pemi2.page.state === 'paused', null, 'the pause');
  const note = await page.textContent('#pause p');
  assert.equal(note, 'paused — Space or a click resumes');
  assert.notEqual(await page.textContent('#message'), note, 'the note once, not again in the bar');
  assert.equal(await pace(40), 0, 'paused');
  await page.keyboard.press('Space');
  await waitOnPage(page, () => pemi2.page.state === 'watching', null, 'the replay again');
  assert.ok(await pace(20) > 0, 'resumed');

  // At its end the game's own prompt waits for a hand that is not the game's: the page offers
  // the player's own game, and a click on the picture starts it too.
  await waitOnPage(page, () => pemi2.page.watchEnded && pemi2.textRows()[8].includes('GAME OVER'),
    null, 'the end of the replay', 60_000);
  assert.equal(await shown(page, 'play-yourself'), 'Play yourself');
  await shoot(page, 'page-watching-1280x720.png');
  assert.equal(await shown(page, 'band-pause'), null);
  await releaseClock(page.context());
  await page.click('#play-yourself');
  await ownGameStarts(page);
  await page.close();
});

const leaving = [
  { name: 'Esc', leave: (page) => page.keyboard.press('Escape') },
  { name: 'the right button', leave: (page) => page.mouse.click(200, 200, { button: 'right' }) },
  { name: 'the Leave control', leave: (page) => page.click('#band-leave') },
];
for (const { name, leave } of leaving) {
  test(`${name} leaves a watched replay for a game of one's own`, async () => {
    const page = await openLink(await nativeReplay('random_2.txt'));
    await leave(page);
    await ownGameStarts(page);
    assert.equal(await page.isVisible('#band'), false);
    await page.close();
  });
}

// A link that cannot be read: the reason stays in the bar while time goes on, nothing plays,
// and the page offers the player's own game instead of starting one.
test('a broken or cut-short link: the reason stays and the page offers a game of one\'s own', async (t) => {
  const whole = linkFragment(await nativeReplay('random_1.txt'));
  for (const [what, fragment] of [['broken', 'AAAAbroken'], ['cut at half', whole.slice(0, whole.length >> 1)]]) {
    await t.test(what, async () => {
      const page = await served.browser.context.newPage();
      await page.goto(`${served.server.url}${withPinnedTime('')}#replay=${fragment}`);
      await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'refused', null, WAIT);
      const reason = await shown(page, 'share-note');
      assert.match(reason, /^This link holds no replay that can be read: .+\.$/);
      await holdClock(page);
      await playBlanks(page, 600);
      assert.equal(await shown(page, 'share-note'), reason, 'the reason stays');
      assert.equal(await page.evaluate(() => pemi2.page.state), 'refused');
      assert.equal(await page.evaluate(() => pemi2.page.pictures), 0, 'nothing played');
      assert.equal(await shown(page, 'again'), 'Play your own game');
      await releaseClock(page.context());
      await page.click('#again');
      await ownGameStarts(page);
      await page.close();
    });
  }
});

// The kept replays: the best and the recent ones, newest first, listed by the program from
// the game's folder (a file there that is no replay named and left out); each watched as a
// link's replay is, through the same check.
test('Your replays lists the kept games and watches any of them', async () => {
  const first = await nativeReplay('random_1.txt');
  const second = await nativeReplay('random_2.txt');
  await storeFiles(served, {
    'PEMI2.DAT': '0\n',
    'replays/best.pemi2replay': first,
    'replays/recent/20000101-000001-game-1.pemi2replay': first,
    'replays/recent/20000101-000002-game-1.pemi2replay': second,
    'replays/recent/20000101-000003-game-1.pemi2replay': 'not a replay\n',
  });
  const page = await served.browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.goto(served.server.url + withPinnedTime(''));
  await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'start', null, WAIT);
  await page.click('#your-replays');
  const rows = await page.locator('#shelf-list button').allTextContents();
  // Restored at one moment, the recent ones keep their names' order, newest first.
  assert.deepEqual(rows, [
    `Best: ${playedDay(first)}, ${resultOf(first)}`,
    `${playedDay(second)}, ${resultOf(second)}`,
    `${playedDay(first)}, ${resultOf(first)}`,
  ]);
  assert.match(await page.textContent('#shelf-note'),
    /^The best game and the last 10, newest first: choose one to watch\. Left out: replays\/recent\/20000101-000003-game-1\.pemi2replay:1: /);
  await shoot(page, 'page-replays-1280x720.png');
  // Its clicks are the list's, not the game's.
  assert.equal(await page.evaluate(() => pemi2.page.captured()), false);

  await page.locator('#shelf-list button').nth(1).click();
  await page.waitForFunction(() => /^verified: /.test(document.getElementById('share-note').textContent),
    null, WAIT);
  assert.equal(await shown(page, 'band-words'), `Replay: ${resultOf(second)}, played ${playedDay(second)}`);
  assert.equal(await page.evaluate(() => pemi2.page.state), 'watching');
  await page.close();
});
