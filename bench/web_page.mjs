// The page's figures, in Debian's headless Chromium: what it transfers (each file raw, gzip
// and brotli), how long a first visit takes to show the start screen over a throttled
// connection, and the renderer's CPU at the results screen against a page that only wakes at
// each blank.
//   scripts/web.sh && (cd tests/web && npm ci --ignore-scripts) && node bench/web_page.mjs
//   [--seconds=N]  how long to measure the CPU at the results (default 10)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {
  captureByClick, launchBrowser, pageDir, runIntoTheBorder, servePage,
} from '../tests/web/support.mjs';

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

// A first visit over the network given (gzip from the server): the start screen's title
// picture drawn, and the program ready for the click.
async function firstVisit(server, network) {
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const session = await page.context().newCDPSession(page);
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions', { offline: false, ...network });
    const start = Date.now();
    await page.goto(server.url, { waitUntil: 'commit' });
    await page.waitForFunction(() => {
      const title = document.getElementById('title');
      return title && title.getContext('2d').getImageData(320, 50, 1, 1).data[2] > 0;
    }, null, { timeout: 120_000, polling: 20 });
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
    await page.waitForFunction(() => window.pemi2 && pemi2.page.state === 'start', null, { timeout: 30_000 });
    const move = await captureByClick(page);
    await runIntoTheBorder(page, move);
    await page.waitForTimeout(1000);  // the results drawn and settled
    const session = await page.context().newCDPSession(page);
    await session.send('Performance.enable');
    const metric = async (name) => (await session.send('Performance.getMetrics')).metrics
      .find((entry) => entry.name === name).value;
    const [task, pictures, start] = [await metric('TaskDuration'), await page.evaluate(() => pemi2.page.pictures), Date.now()];
    await page.waitForTimeout(seconds * 1000);
    const elapsed = (Date.now() - start) / 1000;
    return {
      cpu: (await metric('TaskDuration') - task) / elapsed,
      picturesPerSecond: (await page.evaluate(() => pemi2.page.pictures) - pictures) / elapsed,
    };
  } finally {
    await browser.close();
  }
}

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
  console.log('file, raw, gzip -9, brotli -q 11 (bytes)');
  for (const row of transferSizes()) console.log(`${row.name}\t${row.raw}\t${row.gzip}\t${row.brotli}`);
  for (const [name, network] of Object.entries(NETWORKS)) {
    const { title, ready } = await firstVisit(server, network);
    console.log(`first visit over ${name}: title picture at ${title} ms, ready for the click at ${ready} ms`);
  }
  const { cpu, picturesPerSecond } = await cpuAtResults(server);
  console.log(`at the results: renderer main thread ${(cpu * 100).toFixed(2)} % of a core, ` +
              `${picturesPerSecond.toFixed(2)} pictures a second`);
  console.log(`floor: a page that only wakes at each blank, ${((await cpuOfWakingOnly()) * 100).toFixed(2)} % of a core`);
} finally {
  await server.close();
}
