// A real pemi2-scores for the page's tests: started on a port the OS picks, with a scratch
// database and the built page under /play/; and what the tests ask of it over HTTP.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { promisify } from 'node:util';

import { pageDir, root } from './support.mjs';

export const scoresBinary = process.env.PEMI2_SCORES || path.join(root, 'build/debug/scores/pemi2-scores');

// Resolves to { url, db, log, stop } once the server says where it listens.
export async function startScores() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pemi2-scores-'));
  const db = path.join(dir, 'scores.db');
  const child = spawn(scoresBinary, [`--db=${db}`, '--listen=127.0.0.1:0', `--page=${pageDir}`,
    '--workers=2'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const log = [];
  readline.createInterface({ input: child.stderr }).on('line', (line) => log.push(line));
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('pemi2-scores said nothing in 30 s')), 30_000);
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      const found = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
      if (found) resolve(`${found[1]}/`);
      else reject(new Error(`pemi2-scores said "${line}"`));
    });
    child.once('error', reject);
    ended.then(({ code, signal }) => reject(new Error(`pemi2-scores ended (${code ?? signal}): ${log.join('\n')}`)));
  });
  return {
    url,
    db,
    log,
    async stop() {
      child.kill('SIGTERM');
      const { code, signal } = await ended;
      fs.rmSync(dir, { recursive: true, force: true });
      if (code !== 0) throw new Error(`pemi2-scores ended with ${code ?? signal}: ${log.join('\n')}`);
    },
  };
}

// The server's JSON answer to a request (`body` sent as JSON), with its status.
export async function askScores(server, apiPath, body = null) {
  const response = await fetch(new URL(`api/v1/${apiPath}`, server.url), body === null ? {}
    : { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return { status: response.status, body: await response.json() };
}

export const today = () => new Date().toISOString().slice(0, 10);

// Runs one SQL statement on the server's database with Debian's sqlite3 shell (the server
// holds it open in WAL mode; the shell waits for its lock).
export async function sql(server, statement) {
  const { stdout } = await promisify(execFile)('sqlite3', ['-cmd', '.timeout 10000', server.db, statement]);
  return stdout;
}

// Today's run (and tomorrow's, should the test cross midnight UTC) starts its clock at
// `time`, as the tests pin the page's ?time: every run of a test plays the same game.
export async function pinDailyClock(server, time) {
  const day = (offset) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);
  await sql(server, `INSERT INTO daily_clocks (day, clock) VALUES ('${day(0)}', ${time}), ('${day(1)}', ${time})`);
}
