// The page's figures, in Debian's headless Chromium: what it transfers (each file raw, gzip
// and brotli), how long a first visit takes to show the start screen over a throttled
// connection, the renderer's CPU at the results screen against a page that only wakes at
// each blank, and in play the CPU of each of Chromium's processes (browser, renderer, GPU),
// read from /proc, at a whole multiple and at two other sizes.
//   scripts/web.sh && (cd tests/web && npm ci --ignore-scripts) && node bench/web_page.mjs
//   [--seconds=N]  how long to measure the CPU at the results and in play (default 10)
//   [--play-only]  only the CPU in play
//   [--play-sizes=WxH,...]  the viewports in play (default 800x600,1280x828,1920x1080)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {
  POLL_MS, captureByClick, launchBrowser, pageDir, runIntoTheBorder, servePage,
} from '../tests/web/support.mjs';

const playOnly = process.argv.includes('--play-only');
const seconds = Number((process.argv.find((arg) => arg.startsWith('--seconds=')) || '=10').split('=')[1]);

function transferSizes() {
  const rows = [];
  for (const name of fs.readdirSync(pageDir).sort()) {
    const data = fs.readFileSync(path.join(pageDir, name));
    rows.push({
      name,
      raw: data.length,
      gzip: zlib.gzipSync(data, { level: 9 }).length,
      brotli: zlib.brotliCompressSync(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
    });
  }
  const total = { name: 'all', raw: 0, gzip: 0, brotli: 0 };
  for (const row of rows) for (const key of ['raw', 'gzip', 'brotli']) total[key] += row[key];
  return [...rows, total];
}

// Throttled connections for Chromium's network emulation: bytes per second, a round trip in
// ms (the first is DevTools' "3G").
const NETWORKS = {
  '1.5 Mbit/s, 560 ms round trip': { latency: 562.5, downloadThroughput: 1_500_000 / 8, uploadThroughput: 750_000 / 8 },
  '4 Mbit/s, 150 ms round trip': { latency: 150, downloadThroughput: 4_000_000 / 8, uploadThroughput: 1_000_000 / 8 },
};

// A first visit over the network given (gzip from the server): the program's own title on
// the canvas, and its first frame held for the click.
async function firstVisit(server, network) {
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const session = await page.context().newCDPSession(page);
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions', { offline: false, ...network });
    const start = Date.now();
    await page.goto(server.url, { waitUntil: 'commit' });
    await page.waitForFunction(() => window.pemi2 && pemi2.page.pictures > 0,
      null, { timeout: 120_000, polling: 20 });
    const title = Date.now() - start;
    await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'start' && pemi2.page.pictures > 0,
      null, { timeout: 120_000, polling: 20 });
    return { title, ready: Date.now() - start };
  } finally {
    await browser.close();
  }
}

// The renderer's main thread at the results screen: CPU seconds per second, and pictures drawn.
async function cpuAtResults(server) {
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'start', null,
      { timeout: 30_000, polling: POLL_MS });
    const move = await captureByClick(page);
    await runIntoTheBorder(page, move);
    await page.waitForTimeout(1000);  // the results drawn and settled
    const session = await page.context().newCDPSession(page);
    await session.send('Performance.enable');
    const metric = async (name) => (await session.send('Performance.getMetrics')).metrics
      .find((entry) => entry.name === name).value;
    const processes = chromiumProcesses();
    const [task, pictures, start] = [await metric('TaskDuration'), await page.evaluate(() => pemi2.page.pictures), Date.now()];
    await page.waitForTimeout(seconds * 1000);
    const elapsed = (Date.now() - start) / 1000;
    const spent = cpuSince(processes);
    return {
      renderer: (spent.renderer || 0) / elapsed,
      gpu: (spent.gpu || 0) / elapsed,
      cpu: (await metric('TaskDuration') - task) / elapsed,
      picturesPerSecond: (await page.evaluate(() => pemi2.page.pictures) - pictures) / elapsed,
    };
  } finally {
    await browser.close();
  }
}

// Chromium's processes under this one (the browser, and under it its zygotes, renderers, GPU
// and utility processes), each with its kind and the CPU seconds it has taken.
function chromiumProcesses() {
  const ticks = 100;  // USER_HZ, as Linux reports times in /proc
  const all = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // Chromium writes its arguments over its own, as one string.
      const cmdline = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8');
      const type = (cmdline.match(/--type=(\S+)/) || [null, 'browser'])[1];
      all.set(Number(name), {
        parent: Number(fields[1]), type, cpu: (Number(fields[11]) + Number(fields[12])) / ticks,
      });
    } catch {
      // gone meanwhile
    }
  }
  const ours = new Map();
  const mine = (pid) => {
    for (let at = all.get(pid); at; at = all.get(at.parent)) if (at.parent === process.pid) return true;
    return false;
  };
  for (const [pid, entry] of all) if (mine(pid)) ours.set(pid, entry);
  return ours;
}

// CPU seconds by kind of process since `before` (a chromiumProcesses() taken earlier).
function cpuSince(before) {
  const spent = {};
  for (const [pid, entry] of chromiumProcesses()) {
    const kind = entry.type === 'gpu-process' ? 'gpu' : entry.type;
    spent[kind] = (spent[kind] || 0) + entry.cpu - (before.get(pid)?.cpu || 0);
  }
  return spent;
}

// In play at a viewport of `width` x `height`: each kind of process's share of a core and the
// pictures drawn a second, over `seconds` of play (a game lost is begun again, its results
// not counted).
async function cpuInPlay(server, width, height) {
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width, height });
    await page.goto(server.url);
    await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'start', null,
      { timeout: 30_000, polling: POLL_MS });
    await captureByClick(page);
    const inPlay = () => page.evaluate(() => pemi2.textRows()[0].includes('Score') &&
                                             !pemi2.textRows()[8].includes('GAME OVER'));
    const totals = {};
    let elapsed = 0, pictures = 0, lost = 0;
    while (elapsed < seconds) {
      await page.waitForFunction(() => pemi2.textRows()[0].includes('Score') &&
                                       !pemi2.textRows()[8].includes('GAME OVER'), null,
                                 { timeout: 30_000, polling: POLL_MS });
      await page.waitForTimeout(300);  // the round's start drawn
      const [before, drawn, start] = [chromiumProcesses(), await page.evaluate(() => pemi2.page.pictures), Date.now()];
      while ((Date.now() - start) / 1000 < seconds - elapsed && await inPlay()) await page.waitForTimeout(100);
      const spent = cpuSince(before);
      pictures += await page.evaluate(() => pemi2.page.pictures) - drawn;
      elapsed += (Date.now() - start) / 1000;
      for (const [kind, value] of Object.entries(spent)) totals[kind] = (totals[kind] || 0) + value;
      if (!(await inPlay())) {
        lost++;
        await page.mouse.click(10, 10);  // lost: once more
      }
    }
    const place = await page.evaluate(() => pemi2.page.placement());
    const share = Object.fromEntries(Object.entries(totals).map(([kind, value]) => [kind, value / elapsed]));
    return { share, picturesPerSecond: pictures / elapsed, place, lost };
  } finally {
    await browser.close();
  }
}

// The viewports in play: the tests' 800 x 600 (the picture 1.25 times, enlarged twice and
// smoothed), a whole 2x, and a 1920 x 1080 screen (2.7 times).
const sizesArg = process.argv.find((arg) => arg.startsWith('--play-sizes='));
const PLAY_SIZES = sizesArg
  ? sizesArg.slice(13).split(',').map((size) => size.split('x').map(Number))
  : [[800, 600], [1280, 828], [1920, 1080]];

// The floor for the same: a page that does nothing but wake at each blank (a timer every
// 17.72 ms), which the game's poll of the mouse needs at the results too.
async function cpuOfWakingOnly() {
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setContent('<script>(function wake() { setTimeout(wake, 17.72); })();</script>');
    await page.waitForTimeout(1000);
    const session = await page.context().newCDPSession(page);
    await session.send('Performance.enable');
    const task = async () => (await session.send('Performance.getMetrics')).metrics
      .find((entry) => entry.name === 'TaskDuration').value;
    const [before, start] = [await task(), Date.now()];
    await page.waitForTimeout(seconds * 1000);
    return (await task() - before) / ((Date.now() - start) / 1000);
  } finally {
    await browser.close();
  }
}

const server = await servePage({ compress: true });
try {
  for (const [width, height] of PLAY_SIZES) {
    const { share, picturesPerSecond, place, lost } = await cpuInPlay(server, width, height);
    const percent = (kind) => ((share[kind] || 0) * 100).toFixed(1);
    console.log(`in play at ${width} x ${height} (picture ${place.w} x ${place.h}${place.whole ? ', whole' : ''}): ` +
                `renderer ${percent('renderer')} %, GPU ${percent('gpu')} %, browser ${percent('browser')} %, ` +
                `renderer + GPU ${(((share.renderer || 0) + (share.gpu || 0)) * 100).toFixed(1)} % of a core; ` +
                `${picturesPerSecond.toFixed(2)} pictures a second` +
                (lost ? ` (${lost} game${lost > 1 ? 's' : ''} lost at a ball and begun again)` : ''));
  }
  if (playOnly) process.exit(0);
  console.log('file, raw, gzip -9, brotli -q 11 (bytes)');
  for (const row of transferSizes()) console.log(`${row.name}\t${row.raw}\t${row.gzip}\t${row.brotli}`);
  for (const [name, network] of Object.entries(NETWORKS)) {
    const { title, ready } = await firstVisit(server, network);
    console.log(`first visit over ${name}: the program's title at ${title} ms, ready for the click at ${ready} ms`);
  }
  const { cpu, renderer, gpu, picturesPerSecond } = await cpuAtResults(server);
  console.log(`at the results: renderer main thread ${(cpu * 100).toFixed(2)} % of a core ` +
              `(the renderer process ${(renderer * 100).toFixed(1)} %, GPU ${(gpu * 100).toFixed(1)} %), ` +
              `${picturesPerSecond.toFixed(2)} pictures a second`);
  console.log(`floor: a page that only wakes at each blank, ${((await cpuOfWakingOnly()) * 100).toFixed(2)} % of a core`);
} finally {
  await server.close();
}
