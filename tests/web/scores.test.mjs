// The page and the score server: a real pemi2-scores on a loopback port serving the built
// page under /play/ with a scratch database. A ranked game played in the page reaches the
// tables verified, its Watch plays it in the page; a game that ends offline waits in the
// outbox and is ranked at the next visit; every refusal is said in plain words. Served from
// anywhere else, the page asks no server anything.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { askScores, pinDailyClock, sql, startScores, today } from './scores_support.mjs';
import {
  PINNED_TIME, holdClock, launchBrowser, playBlanks, releaseClock, root, runIntoTheBorder, servePage,
  startHeldGame, textRow, waitOnPage, withPinnedTime,
} from './support.mjs';

const WAIT = 120_000;
const DAILY_PAST_2038 = 3_000_000_000;  // 2065-01-24  // the title in real time, a verification by the server's workers

// A server and a browser with a fresh profile (its key, name and outbox its own) for `body`.
async function withScores(body, { dailyClock = PINNED_TIME } = {}) {
  const server = await startScores();
  await pinDailyClock(server, dailyClock);
  const browser = await launchBrowser();
  await browser.context.clock.install();
  const open = async (address) => {
    const page = await browser.context.newPage();
    page.on('pageerror', (error) => console.error('page error:', error));
    await page.goto(new URL(address, server.url).href);
    return page;
  };
  try {
    await body({ server, context: browser.context, open });
  } finally {
    await releaseClock(browser.context);
    await browser.close();
    await server.stop();
  }
}

// PEMI2_SHOTS=docs remakes the pictures the README links to.
async function shoot(page, name) {
  if (process.env.PEMI2_SHOTS) await page.screenshot({ path: path.join(root, process.env.PEMI2_SHOTS, name) });
}

const scoreNote = (page) => page.evaluate(() => {
  const note = document.getElementById('score-note');
  return note.hidden ? '' : note.textContent;
});
const gameStatus = (page, id, status, what, timeout = WAIT) => waitOnPage(page,
  ([id, status]) => pemi2.scores.games[id] && pemi2.scores.games[id].status === status,
  [id, status], what, timeout);

// Asks for a run with `button` as `name`.
async function chooseRun(page, button, name) {
  await waitOnPage(page, () => pemi2.page.state === 'choose', null, 'the choice of a run', WAIT);
  await page.fill('#player-name', name);
  await page.click(button);
  await waitOnPage(page, () => pemi2.page.state !== 'choose' ||
    !/^(Asking.*)?$/.test(document.getElementById('choose-note').textContent), null, 'the run dealt');
}

// From the choice of a run: a game on the held clock, into the border after 100 blanks (well
// within the real time the title alone has taken since the run was dealt, and the leeway),
// until its replay is kept. `before(page, run)` runs just before the disc goes into the border.
async function playRunGame(page, button, name, before = async () => {}) {
  await chooseRun(page, button, name);
  const move = await startHeldGame(page);
  await playBlanks(page, 100);  // a few points (a ball may end the game before: it ends either way)
  const run = await page.evaluate(() => pemi2.scores.run);
  await before(page, run);
  await runIntoTheBorder(page, move);
  await waitOnPage(page, () => pemi2.lastReplay() !== null, null, 'the game kept');
  await releaseClock(page.context());
  const replay = await page.evaluate(() => pemi2.lastReplay().text);
  const claim = (key) => Number(new RegExp(`^#replay ${key} (-?\\d+)$`, 'm').exec(replay)[1]);
  assert.match(replay, new RegExp(`^time ${run.time}$`, 'm'));
  return { run, replay, id: `${run.run}/1`, score: claim('score'), round: claim('round'), move };
}

test('a ranked game reaches the tables verified, and its Watch plays it in the page',
  { timeout: 4 * WAIT }, () => withScores(async ({ server, open }) => {
    const name = '<i>Ann</i> & co';
    const page = await open('play/');
    assert.equal(await page.getAttribute('#tables', 'href'), server.url);
    await waitOnPage(page, () => pemi2.page.state === 'choose', null, 'the choice of a run', WAIT);
    await shoot(page, 'page-choose-800x600.png');
    const game = await playRunGame(page, '#play-ranked', name);
    assert.equal(game.run.kind, 'free');
    await gameStatus(page, game.id, 'verified', 'the verdict on the game');
    assert.equal(await scoreNote(page), `Game 1: 1st of 1 in the all-time table (${game.score} in round ${game.round}).`);
    await shoot(page, 'page-ranked-800x600.png');

    // Game 2 of the run: the left button at the results, on the held clock again, into the
    // right border this time. Its replay holds game 1 and the wait at its results too.
    await holdClock(page);
    await page.mouse.down();
    await page.mouse.up();
    await waitOnPage(page, () => !pemi2.textRows()[8].includes('GAME OVER') &&
      pemi2.textRows()[0].includes('Score'), null, 'game 2');
    await playBlanks(page, 50);
    await game.move(400, 0);
    await waitOnPage(page, () => pemi2.textRows()[8].includes('GAME OVER') &&
      /-game-2\./.test(pemi2.lastReplay().name), null, 'game 2 kept');
    await releaseClock(page.context());
    const second = await page.evaluate(() => pemi2.lastReplay().text);
    const score2 = Number(/^#replay score (-?\d+)$/m.exec(second)[1]);
    await gameStatus(page, `${game.run.run}/2`, 'verified', 'the verdict on game 2');
    // A game behind its player's best ranks where it would among the other players.
    assert.equal(await scoreNote(page), `Game 2: 1st of 1 in the all-time table (${score2} in round 1).`);
    assert.equal(await page.locator('#bar i').count(), 0, 'the name is shown as text');

    const table = await askScores(server, 'tables/all');
    assert.equal(table.body.total, 1);
    assert.deepEqual([table.body.rows[0].name, table.body.rows[0].score], [name, Math.max(game.score, score2)]);
    const latest = await askScores(server, 'tables/latest');
    assert.deepEqual(latest.body.rows.map((row) => row.score), [score2, game.score]);

    // The HTML tables show it, and their Watch link plays it in the page.
    const tables = await open('');
    assert.match(await tables.textContent('body'), /<i>Ann<\/i> & co/);
    assert.equal(await tables.locator('i').count(), 0);
    await shoot(tables, 'scores-table.png');
    const watched = game.score >= score2 ? game : { score: score2, round: 1 };
    await tables.locator(`a[href*="watch=${table.body.rows[0].game}"]`).first().click();
    await tables.waitForFunction(() => window.pemi2 && /verified: /.test(document.getElementById('share-note').textContent),
      null, { timeout: WAIT });
    assert.equal(await tables.textContent('#share-note'), `verified: ${watched.score} in round ${watched.round}`);
    await tables.waitForFunction(() => pemi2.textRows()[8].includes('GAME OVER'), null, { timeout: WAIT });
    assert.match(await textRow(tables, 10), new RegExp(`Your Score is +${watched.score}\\.`));
  }));

test('a game that ends offline waits in the outbox and is ranked at the next visit',
  { timeout: 4 * WAIT }, () => withScores(async ({ server, context, open }) => {
    const page = await open('play/');
    const game = await playRunGame(page, '#play-daily', 'Bea', () => context.setOffline(true));
    assert.equal(game.run.kind, 'daily');
    await gameStatus(page, game.id, 'waiting', 'the game kept for later');
    assert.equal(await scoreNote(page),
      'Game 1 waits in this browser: the score server did not answer. It goes at your next visit.');
    assert.equal((await askScores(server, `tables/daily/${today()}`)).body.total, 0);
    await page.close();

    await context.setOffline(false);
    const next = await open('play/');
    await gameStatus(next, game.id, 'verified', 'the verdict on the game sent late');
    // The name and the key are the browser's from one visit to the next.
    await waitOnPage(next, () => pemi2.page.state === 'choose', null, 'the choice of a run', WAIT);
    assert.equal(await next.inputValue('#player-name'), 'Bea');
    assert.match(await next.evaluate(() => localStorage.getItem('pemi2.key')), /^[A-Za-z0-9_-]{43}$/);
    assert.equal(await next.evaluate(() => localStorage.getItem('pemi2.key')), game.run.key);
    assert.equal(await scoreNote(next),
      `Game 1 of an earlier visit: 1st of 1 today (${game.score} in round ${game.round}).`);
    const table = await askScores(server, `tables/daily/${today()}`);
    assert.deepEqual(table.body.rows.map((row) => [row.name, row.score]), [['Bea', game.score]]);
    assert.equal(await next.evaluate(() => new Promise((resolve) => {
      const request = indexedDB.open('pemi2-outbox');
      request.onsuccess = () => {
        const count = request.result.transaction('games').objectStore('games').count();
        count.onsuccess = () => resolve(count.result);
      };
    })), 0, 'the outbox is empty once the server has the game');
  }));

test('the page says why the server refuses a run, a replay or a game', { timeout: 4 * WAIT },
  () => withScores(async ({ server, open }) => {
    const choiceNote = (page) => page.textContent('#choose-note');
    // No such game to watch: the reason, and the page's own start once the player asks.
    const page = await open('play/?watch=NoSuchGame');
    await waitOnPage(page, () => pemi2.page.state === 'refused', null, 'the refusal', WAIT);
    assert.match(await page.textContent('#share-note'),
      /^The score server has no replay of that game to watch: [^\n]+\.$/);
    assert.equal(new URL(page.url()).search, '');
    await page.click('#again');
    await waitOnPage(page, () => window.pemi2 && pemi2.page.state === 'choose', null, 'the choice of a run', WAIT);

    await chooseRun(page, '#play-ranked', '   ');
    assert.equal(await choiceNote(page), 'A ranked run needs a name of 1 to 20 characters.');
    // A name another key owns.
    const other = { kind: 'free', name: 'Cy', key: 'k'.repeat(43) };
    assert.equal((await askScores(server, 'runs', other)).status, 201);
    await page.fill('#player-name', 'Cy');
    await page.click('#play-ranked');
    await waitOnPage(page, () => /dealt no run/.test(document.getElementById('choose-note').textContent),
      null, 'the refusal of the name');
    assert.match(await choiceNote(page), /^The score server dealt no run: [^\n]+\.$/);
    assert.equal(await page.evaluate(() => pemi2.page.state), 'choose');

    // Today's run in a year past the page's program's clock.
    await page.fill('#player-name', 'Dee');
    await page.click('#play-daily');
    await waitOnPage(page, () => /cannot be played/.test(document.getElementById('choose-note').textContent),
      null, 'the refusal of today\'s run');
    assert.equal(await choiceNote(page), 'Today\'s run keeps the year 2065, and this page\'s game ' +
      'keeps only 1901 to 2038: it cannot be played here today.');

    // A game that claims more time than the run has had (its run dealt an hour later, in the
    // server's database) is refused as played faster than real time.
    const game = await playRunGame(page, '#play-ranked', 'Dee', async (_, run) => {
      await sql(server, `UPDATE runs SET dealt_at = dealt_at + 3600 WHERE id = '${run.run}'`);
    });
    await gameStatus(page, game.id, 'refused', 'the refusal of the game');
    assert.match(await scoreNote(page), /^The score server refused game 1: [^\n]*faster than real time[^\n]*\.$/);
  }, { dailyClock: DAILY_PAST_2038 }));

// Elsewhere the page plays as it always has: at the root of a static host it asks for no
// /api/ at all; under /play/ it asks once, and a host that has no score server changes nothing.
for (const under of ['/', '/play/']) {
  test(`served by a static host at ${under}, the page plays free and asks no server more`, async () => {
    const host = await servePage({ under });
    const browser = await launchBrowser();
    try {
      const page = await browser.context.newPage();
      await page.goto(host.url + withPinnedTime('watch=SomeGame'));
      await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'refused', null, { timeout: WAIT });
      assert.equal(await page.textContent('#share-note'),
        'No score server answers beside this page: the game\'s replay cannot be fetched.');
      const asked = host.asked.filter((name) => name.includes('/api/'));
      assert.deepEqual(asked, under === '/' ? [] : ['/api/v1/info']);
      await page.click('#again');
      await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'start', null, { timeout: WAIT });
      assert.equal(await page.isHidden('#choose'), true);
      assert.equal(await page.isHidden('#tables'), true);
      await page.close();
    } finally {
      await browser.close();
      await host.close();
    }
  });
}
