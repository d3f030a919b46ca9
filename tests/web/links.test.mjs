// Replays from strangers: a link or a file the page cannot take is refused with its reason in
// the bar, as plain text, and the page offers a game of the player's own; a link that unpacks
// without end is stopped at the largest replay, its memory measured.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { constants, deflateRawSync, deflateSync } from 'node:zlib';

import { POLL_MS, servedPages, until, withPinnedTime } from './support.mjs';

const served = servedPages();
const WAIT = 60_000;
const MIB = 1 << 20;

const header = (end) => ['#replay format 1', '#replay version 0.1.0', '#replay best none',
  '#replay picture none', '#replay game 1', '#replay score 0', '#replay round 1',
  `#replay end ${end}`, '#replay log-crc 00000000', 'time 0'].join('\n');
const link = (text) => deflateSync(Buffer.from(text)).toString('base64url');
// A replay claiming `end`, its one input line at that blank (written as a link's step).
const claiming = (end) => link(`${header(end)}\n+${end} 0 0 0\n`);

// A zlib stream of `mib` MiB of zeros, about 1 KiB a MiB, built from flushed pieces so that
// none of it is held whole; its end is never reached by a page that stops where it should.
function inflatingTo(mib) {
  const piece = deflateRawSync(Buffer.alloc(MIB), { level: 9, finishFlush: constants.Z_SYNC_FLUSH });
  return Buffer.concat([Buffer.from([0x78, 0xda]), ...Array(mib).fill(piece)]).toString('base64url');
}

// The largest resident size any renderer of this test's browser has had (Linux's VmHWM), in
// bytes: the page's and its check's memory, with what the JS heap does not count (the
// streams' buffers, the program's memory).
function rendererPeak() {
  const parents = new Map();
  for (const name of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch (_) {
      // gone meanwhile
    }
  }
  const ours = new Set([process.pid]);
  for (let depth = 0; depth < 16; depth++) {
    for (const [pid, parent] of parents) if (ours.has(parent)) ours.add(pid);
  }
  let peak = 0;
  for (const pid of ours) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const hwm = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (hwm) peak = Math.max(peak, Number(hwm[1]) * 1024);
    } catch (_) {
      // gone meanwhile
    }
  }
  return peak;
}

// The reason the bar shows once it shows one, the JS heap's largest use seen until then.
async function reasonShown(page) {
  const session = await page.context().newCDPSession(page);
  let heap = 0, reason = '';
  try {
    await until(async () => {
      const { usedSize } = await session.send('Runtime.getHeapUsage');
      heap = Math.max(heap, usedSize);
      reason = await page.evaluate(() => {
        const note = document.getElementById('share-note');
        return note && !note.hidden ? note.textContent : '';
      });
      return reason !== '';
    }, 'a reason in the bar', WAIT, page);
  } catch (error) {
    throw new Error(`${error.message}\n(the JS heap took up to ${(heap / MIB).toFixed(1)} MiB, ` +
                    `a renderer ${(rendererPeak() / MIB).toFixed(0)} MiB)`);
  } finally {
    await session.detach().catch(() => {});
  }
  return { reason, heap };
}

// After a refusal the page offers the player's own game, and plays it once asked.
async function playsItsOwnGame(page) {
  await page.waitForFunction(() => ['ended', 'refused'].includes(pemi2.page.state) &&
    document.getElementById('again').textContent === 'Play your own game', null,
  { timeout: WAIT, polling: POLL_MS });
  await page.click('#again');
  await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'start' &&
    location.hash === '', null, { timeout: WAIT, polling: POLL_MS });
}

const PLAIN = /^[\x20-\x7e]+$/;  // what the bar may show: no control byte

const links = [
  { name: 'a claimed end past the longest replay', fragment: claiming(1099511627776),
    reason: /cannot be watched: line 8: the end, blank 1099511627776, is past the longest replay, 8388608 blanks/ },
  { name: 'a claimed end just past it', fragment: claiming(10000000), reason: /past the longest replay/ },
  { name: 'a replay that fails its check', fragment: claiming(100),
    reason: /cannot be watched: by blank 100 no game ends in this build/ },
  { name: 'base64url that is not deflated', fragment: 'QUJD', reason: /not deflated/ },
  { name: 'no base64url at all', fragment: '!!!', reason: /not written in base64url/ },
  { name: 'a control byte in the replay', fragment: link('#replay format 1\n#replay \x1b[31mred 1\n'),
    reason: /unknown field '\\x1B\[31mred'/ },
  { name: 'a 664 KiB link that unpacks to 500 MiB', fragment: inflatingTo(500),
    reason: /unpacks to more than 32 MiB/, memory: true },
  { name: 'a 1.99 MB link that unpacks to 1.4 GiB', fragment: inflatingTo(1450),
    reason: /unpacks to more than 32 MiB/, memory: true },
];
for (const { name, fragment, reason, memory } of links) {
  test(`a link refused: ${name}`, { timeout: 4 * WAIT }, async () => {
    const page = await served.browser.context.newPage();
    page.on('pageerror', (error) => console.error('page error:', error));
    await page.goto(`${served.server.url}${withPinnedTime('')}#replay=${fragment}`);
    const shown = await reasonShown(page);
    assert.match(shown.reason, reason);
    assert.match(shown.reason, PLAIN);
    if (memory) {
      const peak = rendererPeak();
      console.log(`${name}: ${fragment.length} characters, heap ${(shown.heap / MIB).toFixed(1)} MiB, ` +
                  `renderer at most ${(peak / MIB).toFixed(0)} MiB`);
      assert.ok(shown.heap < 256 * MIB, `the heap took ${shown.heap} bytes`);
      assert.ok(peak > 0 && peak < 512 * MIB, `a renderer took ${peak} bytes`);
    }
    await playsItsOwnGame(page);
    await page.close();
  });
}

// A file dropped or chosen: one larger than any replay is refused by its size, one whose link
// no browser opens is refused before it becomes one; the page stays where it was.
function longReplay(bytes) {
  const lines = [];
  let size = 0, seed = 1;
  const motion = () => {  // a fixed sequence that deflates little
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return (seed >> 8) % 255 - 127;
  };
  for (let blank = 1; size < bytes; blank++) {
    const line = `${blank} ${motion()} ${motion()} 0`;
    lines.push(line);
    size += line.length + 1;
  }
  return [header(lines.length), ...lines].join('\n');  // its game ends at its last line
}
const files = [
  { name: 'a 50 MB binary', contents: () => Buffer.alloc(50_000_000, 0xa5),
    reason: /That file \(47\.7 MiB\) is larger than any replay \(32 MiB\)/ },
  { name: 'an 8 MB replay', contents: () => Buffer.from(longReplay(8_000_000)),
    reason: /That replay's link would be [\d.]+ MiB, longer than a browser opens \(2 MiB\)/ },
  { name: 'a replay cut short', contents: () => Buffer.from(`${header(30)}\n10 1 1 0\n`),
    reason: /^That file holds no replay that can be watched: the input stops before blank 30, where the game ends: the replay is cut short\.$/ },
  { name: 'a text that is no replay', contents: () => Buffer.from('\x1b[31mhello\n'),
    reason: /^That file holds no replay that can be watched: line 1: not a pemi2 replay: it does not start with '#replay format'\.$/ },
];
for (const { name, contents, reason } of files) {
  test(`a file refused: ${name}`, { timeout: 4 * WAIT }, async () => {
    const dir = await mkdtemp(path.join(tmpdir(), 'pemi2-dropped-'));
    try {
      const file = path.join(dir, 'dropped.pemi2replay');
      await writeFile(file, contents());
      const page = await served.open('');
      await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'start', null,
        { timeout: WAIT, polling: POLL_MS });
      const before = page.url();
      await page.locator('input[type=file]').setInputFiles(file);
      const shown = await reasonShown(page);
      assert.match(shown.reason, reason);
      assert.equal(page.url(), before);
      assert.equal(await page.evaluate(() => pemi2.page.state), 'start');
      await page.close();
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  });
}

// The longest replay allowed: its check goes on while the tab does, says how far it is, and
// the player can cancel it; the page then plays its own game.
test('a link to the longest replay: its check shows its progress and can be cancelled',
  { timeout: 4 * WAIT }, async () => {
    const page = await served.browser.context.newPage();
    page.on('pageerror', (error) => console.error('page error:', error));
    await page.goto(`${served.server.url}${withPinnedTime('')}#replay=${claiming(8388608)}`);
    await page.waitForFunction(() => /^Checking the replay: blank \d+ of 8388608\.$/
      .test(document.getElementById('share-note').textContent), null,
    { timeout: WAIT, polling: POLL_MS });
    await page.click('#cancel-check', { timeout: WAIT });
    await page.waitForFunction(() => /cannot be watched/
      .test(document.getElementById('share-note').textContent), null,
    { timeout: WAIT, polling: POLL_MS });
    assert.equal(await page.textContent('#share-note'),
      'This replay cannot be watched: its check was cancelled.');
    await playsItsOwnGame(page);
    await page.close();
  });
