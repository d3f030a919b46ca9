// The program behind the page (page.js): loaded with its progress shown, its files kept in
// IndexedDB, the scripted runs of ?mode=script, and the service worker that keeps the page's
// own files for visits without a network.
'use strict';

// --- lasting storage: one copy to IndexedDB at a time, another after it when asked meanwhile.
// IDBFS writes every changed file in one IndexedDB transaction, and the game replaces its
// best-score file whole (a temporary file, then a rename) between two blanks, so a copy holds
// either the old file or the new one.
let persistAgain = false;
function persist() {
  if (page.persisting) {
    persistAgain = true;
    return;
  }
  page.persisting = true;
  FS.syncfs(false, (error) => {
    page.persisting = false;
    if (error) console.error('saving the game files to IndexedDB failed:', error);
    else page.saves++;
    if (persistAgain) {
      persistAgain = false;
      persist();
    }
  });
}

// The splash ships with the page; its fixed time keeps it from being copied to IndexedDB anew
// on every visit.
function placeSplash(dir) {
  FS.writeFile(`${dir}/qx2.pi`, FS.readFile(SPLASH));
  FS.utime(`${dir}/qx2.pi`, 0, 0);
}

// --- scripted runs ---
let runtimeReady;
const ready = new Promise((resolve) => { runtimeReady = resolve; });
let programEnded = () => {};

function readIfThere(path) {
  try {
    return FS.readFile(path, { encoding: 'utf8' });
  } catch (error) {
    return null;
  }
}

// Runs the program headless as `pemi2 --headless --input=SCRIPT --frame-log=LOG` would, in a
// directory of its own holding the splash (unless `splash` is false) and the files given.
// One run per page load: the program ends the runtime when it ends.
async function runScript({ script, splash = true, files = {} }) {
  await ready;
  FS.mkdir(RUN_DIR);
  FS.mkdir('/input');
  FS.writeFile('/input/script.txt', script);
  if (splash) placeSplash(RUN_DIR);
  for (const [name, text] of Object.entries(files)) FS.writeFile(`${RUN_DIR}/${name}`, text);
  FS.chdir(RUN_DIR);
  const args = ['--headless', '--input=/input/script.txt', '--frame-log=/input/frames.log'];
  const ended = new Promise((resolve) => { programEnded = resolve; });
  Module.callMain(args);
  const status = await ended;
  const names = FS.readdir(RUN_DIR).filter((name) => name !== '.' && name !== '..');
  const left = Object.fromEntries(names.map((name) => [name, readIfThere(`${RUN_DIR}/${name}`)]));
  delete left['qx2.pi'];
  return { status, frameLog: readIfThere('/input/frames.log'), files: left };
}

// ?time=N sets the calendar time the machine's clock reports (whole seconds since 1970), as
// --time does: the game's balls follow from it, so a visit can be played again the same way.
function liveArguments() {
  const time = query.get('time');
  return time !== null && /^\d{1,12}$/.test(time) ? [`--time=${time}`] : [];
}

var Module = {
  page,
  canvas,
  locateFile: (name) => new URL(name, location.href).href,
  preRun: [() => {
    if (scripted) return;
    FS.mkdir(GAME_DIR);
    FS.mount(IDBFS, {}, GAME_DIR);
    Module.addRunDependency('pemi2-restore');
    FS.syncfs(true, (error) => {
      if (error) console.error('reading the game files from IndexedDB failed:', error);
      Module.removeRunDependency('pemi2-restore');
    });
  }],
  onRuntimeInitialized() {
    page.programLoaded();
    runtimeReady();
    if (scripted) {
      page.setState('scripted');
      return;
    }
    placeSplash(GAME_DIR);
    FS.chdir(GAME_DIR);
    page.setState('title');
    Module.callMain(liveArguments());
  },
  onExit(status) {
    page.exitStatus = status;
    if (scripted) {
      programEnded(status);
      return;
    }
    persist();
    document.exitPointerLock();
    page.setState('ended');
  },
  onAbort() { page.setState('failed'); },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};

// --- loading: the program, its code and its data fetched with their bytes counted, then run ---
const progress = $('progress');
async function fetchCounted(name, counted) {
  const response = await fetch(name);
  if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
  if (!response.body) {
    const whole = await response.arrayBuffer();
    counted(whole.byteLength);
    return whole;
  }
  const reader = response.body.getReader();
  const chunks = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    length += value.length;
    counted(value.length);
  }
  const whole = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return whole.buffer;
}

async function load() {
  const names = ['pemi2.js', 'pemi2.wasm', 'pemi2.data'];
  const total = BUILD ? names.reduce((sum, name) => sum + BUILD.files[name], 0) : 0;
  let received = 0;
  const counted = (bytes) => {
    received += bytes;
    if (total) progress.value = Math.min(1, received / total);
    else progress.removeAttribute('value');
    const kib = (n) => Math.round(n / 1024);
    message.textContent = `Loading… ${kib(received)}${total ? ` of ${kib(total)}` : ''} KiB`;
  };
  try {
    const [code, wasm, data] = await Promise.all(names.map((name) => fetchCounted(name, counted)));
    Module.wasmBinary = wasm;
    Module.getPreloadedPackage = () => data;
    const script = document.createElement('script');
    script.textContent = new TextDecoder().decode(code);
    document.body.appendChild(script);
  } catch (error) {
    console.error('loading the program failed:', error);
    page.setState('failed');
  }
}

page.setState('loading');
load();

// The service worker keeps the page's files, so that a second visit starts without a network
// and the browser offers to install the game as an app.
if ('serviceWorker' in navigator && BUILD) {
  navigator.serviceWorker.register('sw.js').catch((error) => console.warn('service worker:', error));
}

window.pemi2 = {
  page,
  runScript,
  // The text screen's rows as the frame log has them (for tests).
  textRows: () => JSON.parse(Module.UTF8ToString(Module._pemi2_text_rows())),
  readFile: (name) => readIfThere(`${GAME_DIR}/${name}`),
  splashBytes: () => Array.from(FS.readFile(SPLASH)),
  MotionConverter,
};
