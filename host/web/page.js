// The page around the machine: the canvas at a whole-number scale, the mouse captured with
// pointer lock, the game's files kept in IndexedDB between visits. With ?mode=script the page
// plays nothing itself and offers pemi2.runScript() instead: a headless run of an input script
// on emulated time, answered with its frame log (for tests).
'use strict';

const GAME_DIR = '/pemi2';  // the game's working directory, kept in IndexedDB
const RUN_DIR = '/run';  // a scripted run's working directory, in memory only
const SPLASH = '/splash/qx2.pi';  // preloaded with the page

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const message = document.getElementById('message');
const scripted = new URLSearchParams(location.search).get('mode') === 'script';

// The canvas holds the machine's picture pixel for pixel (its size comes with the pictures).
// Its size in device pixels is a whole multiple of that, so that each pixel of the machine is
// a square of whole device pixels, as large as the window allows; the CSS size is that
// divided by the device pixel ratio.
function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const room = document.getElementById('room');
  const scale = Math.max(1, Math.floor(Math.min(room.clientWidth * ratio / canvas.width,
                                                room.clientHeight * ratio / canvas.height)));
  canvas.style.width = `${canvas.width * scale / ratio}px`;
  canvas.style.height = `${canvas.height * scale / ratio}px`;
}
// A change of the ratio (a zoom, another monitor) fires no resize everywhere. The query is
// kept, or the browser may collect it with its listener.
let ratioQuery = null;
function watchRatio() {
  ratioQuery = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  ratioQuery.addEventListener('change', () => {
    fitCanvas();
    watchRatio();
  }, { once: true });
}
window.addEventListener('resize', fitCanvas);
fitCanvas();
watchRatio();

const WORDS = {
  loading: 'Loading…',
  start: 'Click to start. Esc releases the mouse and pauses.',
  running: 'Esc releases the mouse and pauses.',
  paused: 'paused — click to resume',
  ended: 'The program has ended. Reload the page to play again.',
  scripted: 'Scripted mode: pemi2.runScript({ script }) runs an input script headless.',
  failed: 'The program could not start; see the browser console.',
};

// What the web host (host/web/page.cpp) and the tests see of the page.
const page = {
  state: 'loading',
  started: false,  // the player has clicked once
  dx: 0, dy: 0, buttons: 0,
  pictures: 0,  // pictures drawn
  saves: 0,  // completed copies of the game's files to IndexedDB
  persisting: false,  // a copy is under way
  exitStatus: null,

  setState(state) {
    page.state = state === 'paused' && !page.started ? 'start' : state;
    message.textContent = WORDS[page.state];
  },
  showPicture(pixels, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      fitCanvas();
    }
    context.putImageData(new ImageData(pixels, width, height), 0, 0);
    page.pictures++;
  },
  captured() { return document.pointerLockElement === canvas; },
  takeInput() {
    const input = { dx: page.dx, dy: page.dy, buttons: page.buttons };
    page.dx = page.dy = 0;
    return input;
  },
  filesChanged() { persist(); },
};

// --- the mouse: captured by a click, released by Esc (the browser's own key for it) ---
const BUTTON_BITS = { 0: 1, 2: 2 };  // left, right
canvas.addEventListener('mousedown', (event) => {
  if (scripted || page.state === 'ended') return;
  if (!page.captured()) {  // this click only captures, as in the desktop window
    page.started = true;
    const request = canvas.requestPointerLock();
    if (request && request.catch) request.catch((error) => console.warn('pointer lock:', error));
    return;
  }
  page.buttons |= BUTTON_BITS[event.button] || 0;
});
document.addEventListener('mouseup', (event) => {
  page.buttons &= ~(BUTTON_BITS[event.button] || 0);
});
document.addEventListener('mousemove', (event) => {
  if (!page.captured()) return;
  page.dx += event.movementX;
  page.dy += event.movementY;
});
document.addEventListener('pointerlockchange', () => {
  if (!page.captured()) page.buttons = 0;
});
canvas.addEventListener('contextmenu', (event) => event.preventDefault());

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

var Module = {
  page,
  canvas,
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
    runtimeReady();
    if (scripted) {
      page.setState('scripted');
      return;
    }
    placeSplash(GAME_DIR);
    FS.chdir(GAME_DIR);
    page.setState('start');
    Module.callMain([]);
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

window.pemi2 = {
  page,
  runScript,
  // The text screen's rows as the frame log has them (for tests).
  textRows: () => JSON.parse(Module.UTF8ToString(Module._pemi2_text_rows())),
  readFile: (name) => readIfThere(`${GAME_DIR}/${name}`),
  splashBytes: () => Array.from(FS.readFile(SPLASH)),
};
