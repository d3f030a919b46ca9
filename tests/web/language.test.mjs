// The page in the player's language: a browser that puts Japanese first meets every word of
// ours in Japanese (the start, the results and what their share controls say, the kept
// replays, a watched replay's band and check, which the program's core says, what the page
// says before its program has loaded), one that puts English first meets English; the
// choice on the page wins over the browser's and is kept over a reload. The game's own texts
// stay as the game shows them, and no control byte reaches the page in either language.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  POLL_MS, launchBrowser, linkFragment, nativeReplay, pageDir, runIntoTheBorder, servedPages, shoot,
  startHeldGame, waitOnPage, withPinnedTime,
} from './support.mjs';

const WAIT = { timeout: 60_000, polling: POLL_MS };
const japanese = servedPages({ locale: 'ja-JP' });
const english = servedPages({ locale: 'en-US' });

// Every text the player can see now, and the title of every control shown (with `all`, also
// those not shown now: the page's words for later, such as the score server's start and the
// replay's band, but the commands it quotes): what each says, and where.
const shownWords = (page, all = false) => page.evaluate((all) => {
  const words = [];
  const shown = (element) => all || element.checkVisibility({ visibilityProperty: true });
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    const element = node.parentElement;
    if (text && shown(element) && !element.closest('script') && !(all && element.closest('code'))) {
      words.push({ where: element.id || element.className || element.tagName, text });
    }
  }
  for (const control of document.querySelectorAll('button, a, input')) {
    if (control.title && shown(control)) words.push({ where: `${control.id} title`, text: control.title });
  }
  return words;
}, all);

// What may stay in Latin letters in Japanese: the game's name, the keys, units, HTTP and the
// names of the page's two languages.
const LATIN_WORDS = /^(PEMIROKU|Sink|or|Swim|Esc|Space|Alt|Enter|F|KiB|MiB|KB|UTC|HTTP|English)$/;
const CONTROL = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/u;

// Each shown text with a word of English in it, in a page that should speak Japanese.
function englishLeft(words) {
  return words.filter(({ text }) => (text.match(/[A-Za-z]{2,}/g) || [])
    .some((word) => !LATIN_WORDS.test(word)));
}
function assertJapanese(words, what) {
  assert.deepEqual(englishLeft(words), [], `English left ${what}`);
  assert.ok(words.some(({ text }) => /[\u3040-\u30ff\u4e00-\u9fff]/.test(text)), `Japanese ${what}`);
  assert.deepEqual(words.filter(({ text }) => CONTROL.test(text)), [], `control bytes ${what}`);
}

const atStart = (page) => waitOnPage(page, () => window.pemi2 && pemi2.page.state === 'start', null,
  'the start card', WAIT.timeout);

test('Japanese first in the browser: the start, the results and the kept replays in Japanese', async () => {
  const page = await japanese.open();
  await page.setViewportSize({ width: 1280, height: 720 });
  await atStart(page);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja');
  assert.equal(await page.textContent('#go-mouse'), 'クリックで開始します。クリックでマウスを捕まえ、Esc で放します。');
  assert.equal(await page.textContent('#language'), 'English');
  assertJapanese(await shownWords(page), 'at the start');
  assertJapanese(await shownWords(page, true), 'in the page\'s words for later');
  // Every translation the page carries, shown or not, is plain text.
  assert.deepEqual(await page.evaluate(() => Object.values(JAPANESE).filter((text) =>
    /[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/u.test(text))), []);
  await shoot(page, 'page-japanese-start-1280x720.png');

  const move = await startHeldGame(page);
  await runIntoTheBorder(page, move);
  await waitOnPage(page, () => pemi2.lastReplay() !== null &&
    !document.getElementById('download-replay').hidden, null, 'the results');
  // The game's words are the game's: its results as in any language.
  assert.match(await page.evaluate(() => pemi2.textRows()[8]), /----GAME OVER----/);
  assert.equal(await page.textContent('#download-replay'), 'リプレイを保存');
  await waitOnPage(page, () => /Esc でマウスを放すと/.test(document.getElementById('message').textContent),
    null, 'the words at the results');
  assertJapanese(await shownWords(page), 'at the results');
  await shoot(page, 'page-japanese-results-1280x720.png');

  // The share controls say what they did in Japanese.
  await page.evaluate(() => document.exitPointerLock());
  await japanese.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'],
    { origin: new URL(japanese.server.url).origin });
  await page.click('#copy-link');
  await waitOnPage(page, () => document.getElementById('share-note').textContent !== '', null, 'the copy');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(await page.textContent('#share-note'), `リンクをコピーしました（${link.length}文字）。`);

  // The list of kept replays: its rows' words are the core's, in Japanese too.
  await page.click('#your-replays');
  await waitOnPage(page, () => document.querySelector('#shelf-list button') !== null, null, 'the list');
  const row = await page.textContent('#shelf-list button');
  assert.match(row, /^(最高: )?\d{4}-\d{2}-\d{2}、ラウンド1で\d+点$/);
  assertJapanese(await shownWords(page), 'in the list of replays');
  await page.close();
});

// What the page says before its program is there comes from the page itself. A browser of
// its own, which no service worker answers for yet.
test('before the program has loaded: a failed load, and a page opened from a file, in Japanese', async () => {
  const browser = await launchBrowser({ locale: 'ja-JP' });
  try {
    let page = await browser.context.newPage();
    await page.route('**/pemi2.wasm', (route) => route.abort());
    await page.goto(japanese.server.url);
    await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'failed', null, WAIT);
    assert.equal(await page.textContent('#message'),
      'プログラムを開始できませんでした。ブラウザーのコンソールをご覧ください。');
    assertJapanese(await shownWords(page), 'after a failed load');
    await page.close();

    page = await browser.context.newPage();
    await page.goto(`file://${pageDir}/index.html`);
    await page.waitForFunction(() => pemi2.page.state === 'failed', null, WAIT);
    assert.equal(await page.innerText('#served'), 'ファイルとして開いたため、ブラウザーはこれ以上読み込めません。' +
      'フォルダーを HTTP で配信してください。たとえば端末で python3 -m http.server -d FOLDER 8000 を実行し、' +
      'http://localhost:8000/ を開きます。');
    assert.equal(await page.locator('#served code').count(), 2);
  } finally {
    await browser.close();
  }
});

test('a watched replay in Japanese: the core\'s band and check, the page\'s controls', async () => {
  const scripted = await japanese.open('?mode=script');
  await scripted.waitForFunction(() => window.pemi2 && pemi2.page.state === 'scripted', null, WAIT);
  const splash = Buffer.from(await scripted.evaluate(() => pemi2.splashBytes()));
  await scripted.close();
  const replay = await nativeReplay('random_1.txt', { 'qx2.pi': splash });
  const [score, round] = ['score', 'round']
    .map((field) => new RegExp(`^#replay ${field} (\\d+)$`, 'm').exec(replay)[1]);
  const page = await japanese.browser.context.newPage();
  await page.goto(`${japanese.server.url}${withPinnedTime('')}#replay=${linkFragment(replay)}`);
  await page.waitForFunction(() => /^(確認済み|verified): /.test(document.getElementById('share-note').textContent),
    null, WAIT);
  assert.match(await page.textContent('#band-words'),
    new RegExp(`^リプレイ：ラウンド${round}で${score}点（\\d{4}-\\d{2}-\\d{2}のプレイ）$`));
  assert.equal(await page.textContent('#share-note'), `確認済み: ラウンド${round}で${score}点`);
  assertJapanese(await shownWords(page), 'while a replay is watched');
  await page.close();
});

test('English first in the browser: the page in English', async () => {
  const page = await english.open();
  await atStart(page);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.equal(await page.textContent('#go-mouse'), 'Click to start: the click captures the mouse, Esc releases it.');
  assert.equal(await page.textContent('#message'), 'Click to start. Esc releases the mouse and pauses.');
  assert.equal(await page.textContent('#language'), '日本語');
  const words = await shownWords(page);
  assert.deepEqual(words.filter(({ text }) => /[\u3040-\u30ff\u4e00-\u9fff]/.test(text)),
    [{ where: 'language', text: '日本語' }], 'no Japanese but the control that chooses it');
  assert.deepEqual(words.filter(({ text }) => CONTROL.test(text)), []);
  await page.close();
});

test('the language control switches the page, and its choice is kept over the browser\'s', async () => {
  const page = await japanese.open();
  await atStart(page);
  const speaks = () => page.evaluate(() => [document.documentElement.lang,
    document.getElementById('message').textContent]);
  assert.deepEqual(await speaks(), ['ja', 'クリックで開始します。Esc でマウスを放し、一時停止します。']);
  await page.click('#language');  // the page starts anew in English
  await page.waitForLoadState('load');
  await atStart(page);
  assert.deepEqual(await speaks(), ['en', 'Click to start. Esc releases the mouse and pauses.']);
  await page.reload();
  await atStart(page);
  assert.deepEqual(await speaks(), ['en', 'Click to start. Esc releases the mouse and pauses.'],
    'the choice kept over the browser\'s Japanese');
  await page.click('#language');
  await page.waitForLoadState('load');
  await atStart(page);
  assert.deepEqual(await speaks(), ['ja', 'クリックで開始します。Esc でマウスを放し、一時停止します。']);
  await page.evaluate(() => localStorage.removeItem('pemi2.language'));  // as the other tests expect
  await page.close();
});
