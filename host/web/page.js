// pemi2 in a web page: the screen and the hands. The loading progress, then the program's own
// title, then its first frame waiting under the card that says how to play until the first
// click; the game on the canvas: the picture as large as the window allows and sharp, the
// mouse captured with pointer lock (or a finger dragging anywhere), fullscreen by a control or
// Alt+Enter. program.js loads the program, keeps the game's files and runs the
// scripted mode (?mode=script); scores.js speaks with the score server that serves the page. The picture's place, the motion's conversion to counts and the
// mouse's latch are the host core's, reached through the program (core_bridge.js, host/web/core_bridge.cpp).
'use strict';

const GAME_DIR = '/pemi2';  // the game's working directory, kept in IndexedDB
const RUN_DIR = '/run';  // a scripted run's working directory, in memory only
const SPLASH = '/splash/title.pi';  // preloaded with the page; placed under the game's name
// The program's files and their sizes, written in by scripts/web.sh (null in a bare build).
const BUILD = /*BUILD*/null;

const $ = (id) => document.getElementById(id);
const canvas = $('screen');  // what the player sees
const frame = $('frame');
const message = $('message');
const startCover = $('start');
const loadingCover = $('loading');
const pauseCover = $('pause');
const chooseCover = $('choose');
const query = new URLSearchParams(location.search);
const scripted = query.get('mode') === 'script';
// ?aspect=4:3 shows the picture as the 4:3 monitors of its day did, each pixel 1.2 times as
// tall as wide, ?aspect=1:1 the machine's square pixels (the default); the choice is kept for
// the next visit, and the Shape control shows it and switches it.
const ASPECT_KEY = 'pemi2.aspect';
function keepAspect(aspect) {
  try {
    localStorage.setItem(ASPECT_KEY, aspect);
  } catch (error) {
    // storage refused (a private window, a file page): this visit's choice only
  }
}
function chosenAspect() {
  const asked = query.get('aspect');
  if (asked === '4:3' || asked === '1:1') keepAspect(asked);
  try {
    return asked || localStorage.getItem(ASPECT_KEY) || '1:1';
  } catch (error) {
    return asked || '1:1';
  }
}
let fourByThree = chosenAspect() === '4:3';
// Opened from a file, the browser fetches nothing: the page must be served.
const fromFile = location.protocol === 'file:';

// --- our words in the player's language (never the game's, which stay as the game shows
// them): English as the code writes it, Japanese from po/ja.po, whose texts for the page
// scripts/web.sh compiles with msgfmt into JAPANESE here, so that the page speaks before the
// program has loaded; the program's own texts it translates itself (pemi2_use_language). The
// browser's languages choose, the first of Japanese and English it names (else English),
// unless the player has chosen on the page, which is kept. ---
const JAPANESE = /*JAPANESE*/null;
const LANGUAGE_KEY = 'pemi2.language';
function chosenLanguage() {
  try {
    const kept = localStorage.getItem(LANGUAGE_KEY);
    if (kept === 'ja' || kept === 'en') return kept;
  } catch (error) {
    // storage refused: the browser's languages decide
  }
  const names = navigator.languages && navigator.languages.length ? navigator.languages
    : [navigator.language || ''];
  for (const name of names) {
    const code = /^(ja|en)(?:[-_]|$)/i.exec(name);
    if (code) return code[1].toLowerCase();
  }
  return 'en';
}
const language = JAPANESE && chosenLanguage() === 'ja' ? 'ja' : 'en';
document.documentElement.lang = language;
// `english` in the page's language, its blanks ("%1", "%2"…, "%%" one "%") filled by `values`
// when there are any, in whatever order the translation puts them (as the host core's `tr`).
// xgettext finds each text by this name (scripts/po.sh).
function tr(english, ...values) {
  const text = (language === 'ja' && JAPANESE[english]) || english;
  if (values.length === 0) return text;
  return text.replace(/%([%1-9])/g, (blank, which) => (which === '%' ? '%' : String(values[which - 1] ?? blank)));
}
// `text` into `element`: its blanks ("%1"…) by the nodes given (a code, a link), the rest as text.
function putWords(element, text, ...nodes) {
  element.replaceChildren(...text.split(/(%[1-9])/).map((part) => {
    const blank = /^%([1-9])$/.exec(part);
    return blank && nodes[blank[1] - 1] ? nodes[blank[1] - 1] : document.createTextNode(part);
  }));
}
const codeOf = (text) => Object.assign(document.createElement('code'), { textContent: text });
// The page's own words, which index.html leaves to this table: each element's text, and the
// titles of the controls.
function putPageWords() {
  const texts = {
    'loading-words': tr('Loading…'),
    'start-mouse': tr('Steer the yellow disc with the mouse; dodge the balls and the border: ' +
      'touching either ends the game. A ball comes in about every 1.2 s, up to 26; 12 s later a ' +
      'new round clears the field, adds its bonus and sends faster balls. The more balls, the ' +
      'faster the score grows; beat the best (3000 at first). At the results: the left button ' +
      'plays again, the right button ends.'),
    'start-touch': tr('Steer the yellow disc with a finger: drag anywhere; dodge the balls and ' +
      'the border: touching either ends the game. A ball comes in about every 1.2 s, up to 26; ' +
      '12 s later a new round clears the field, adds its bonus and sends faster balls. The more ' +
      'balls, the faster the score grows; beat the best (3000 at first). At the results: a tap ' +
      'plays again, End ends.'),
    'go-mouse': tr('Click to start: the click captures the mouse, Esc releases it.'),
    'go-touch': tr('Tap to start.'),
    'choose-words': tr('Play free, or for the tables: each game of a ranked run goes to the ' +
      'score server as it ends, and today\'s run deals everyone the same game until midnight (UTC).'),
    'name-words': tr('Your name'),
    'play-free': tr('Free play'),
    'play-ranked': tr('Ranked run'),
    'play-daily': tr('Today\'s run'),
    'shelf-title': tr('Your replays'),
    'shelf-close': tr('Close'),
    'band-leave': tr('Leave'),
    'play-yourself': tr('Play yourself'),
    'turn': tr('Turn the phone sideways for a larger picture.'),
    'right': tr('End'),
    'again': tr('Play again'),
    'fullscreen': tr('Fullscreen'),
  };
  for (const [id, text] of Object.entries(texts)) $(id).textContent = text;
  const titles = {
    'band-pause': tr('Space pauses and resumes'),
    'band-leave': tr('Esc or the right button leaves'),
    'right': tr('The right button (at the results: end)'),
    'again': tr('Start the program again'),
    'aspect': tr('The picture\'s shape: the machine\'s square pixels, or as a 4:3 monitor showed them'),
    'fullscreen': tr('Fullscreen (Alt+Enter)'),
    'language': tr('The language of this page\'s words'),
  };
  for (const [id, text] of Object.entries(titles)) $(id).title = text;
  putWords($('served'), tr('Opened from a file, the browser loads nothing more: serve the folder ' +
    'over HTTP, for instance with %1 in a terminal, and open %2.'),
  codeOf('python3 -m http.server -d FOLDER 8000'), codeOf('http://localhost:8000/'));
  document.querySelector('meta[name="description"]').content = tr('PEMIROKU 2 -Sink or Swim-: ' +
    'steer the disc with the mouse and dodge the balls, in the browser.');
  // The other language, named in its own words; chosen, it is kept and the page starts anew in it.
  const other = language === 'ja' ? 'en' : 'ja';
  $('language').textContent = other === 'ja' ? '日本語' : 'English';
  $('language').lang = other;
}
putPageWords();
$('language').addEventListener('click', () => {
  try {
    localStorage.setItem(LANGUAGE_KEY, language === 'ja' ? 'en' : 'ja');
  } catch (error) {
    return;  // storage refused: nothing would be kept over the reload
  }
  location.reload();
});

// The machine's picture pixel for pixel; the canvas shows it enlarged. Both opaque, so that
// nothing is blended, and only the rows that changed are drawn again, so that the browser
// repaints only those.
const picture = document.createElement('canvas');
picture.width = canvas.width;
picture.height = canvas.height;
const pictureContext = picture.getContext('2d', { alpha: false });
const screenContext = canvas.getContext('2d', { alpha: false });
let lastShown = null;  // the view of the program's memory holding the picture drawn last

// Whether the program has loaded, and with it the host core's arithmetic.
let programReady = false;

// The picture's place in `outW` x `outH` device pixels: its size, whether it is a whole
// multiple, and the whole multiple to enlarge by before the browser's smooth step.
function placePicture(outW, outH) {
  return core.fitPicture(outW, outH, fourByThree ? picture.width * 3 / 4 : picture.height);
}

// Relative motion along one axis, in CSS pixels, as mouse counts: one count for each picture
// pixel, so that the disc moves as far on the screen as the cursor or the finger, the
// fraction carried. The host core's converter, made once the program is there.
class MotionConverter {
  constructor(pictureExtent) {
    this.pictureExtent = pictureExtent;  // 640 across, 400 down
    this.geometry = null;
    this.id = null;
  }

  // The picture's extent on the screen in device pixels, and the device pixel ratio.
  setGeometry(placedDevicePixels, ratio) {
    this.geometry = [placedDevicePixels, ratio];
    if (this.made()) core.converterGeometry(this.id, placedDevicePixels, ratio);
  }

  counts(cssPixels) {
    return this.made() ? core.converterCounts(this.id, cssPixels) : 0;
  }

  made() {
    if (this.id === null && programReady) {
      this.id = core.newConverter(this.pictureExtent);
      if (this.geometry) core.converterGeometry(this.id, ...this.geometry);
    }
    return this.id !== null;
  }
}

const motionX = new MotionConverter(picture.width);
const motionY = new MotionConverter(picture.height);
let placement = null;

// The frame takes the largest 16:10 (or 4:3) area of the room in whole device pixels. A whole
// multiple is the picture itself at that size, pixelated; any other size is the picture
// enlarged by whole pixels on the canvas and smoothed by the browser's last step. Until the
// program has loaded, the style sheet's approximation stands.
function fitCanvas() {
  if (!programReady) return;
  const ratio = window.devicePixelRatio || 1;
  const room = $('room');
  const place = placePicture(Math.round(room.clientWidth * ratio),
                             Math.round(room.clientHeight * ratio));
  if (place.w === 0) return;
  placement = { ...place, ratio };
  frame.style.width = `${place.w / ratio}px`;
  frame.style.height = `${place.h / ratio}px`;
  const factor = place.whole ? 1 : place.prescale;
  if (canvas.width !== picture.width * factor || canvas.height !== picture.height * factor) {
    canvas.width = picture.width * factor;
    canvas.height = picture.height * factor;
  }
  canvas.classList.toggle('sharp', !place.whole);
  motionX.setGeometry(place.w, ratio);
  motionY.setGeometry(place.h, ratio);
  enlarge(picture, canvas);
}
// Draws `from` onto `to`, the canvas taking the size the screen has, pixel for pixel enlarged.
function enlarge(from, to) {
  if (to.width !== canvas.width || to.height !== canvas.height) {
    to.width = canvas.width;
    to.height = canvas.height;
  }
  const context = to.getContext('2d');
  context.imageSmoothingEnabled = false;
  context.drawImage(from, 0, 0, to.width, to.height);
}
// The bands of rows [from, to) in which the picture `now` differs from `before` (views of the
// program's memory, which keeps the picture shown last as it is until the next is composed),
// rows a few apart in one band; null when the two cannot be compared.
function changedBands(before, now, width, height) {
  if (!before || before.buffer !== now.buffer || before.byteOffset === now.byteOffset ||
      before.length !== now.length) return null;
  const a = new Uint32Array(before.buffer, before.byteOffset, width * height);
  const b = new Uint32Array(now.buffer, now.byteOffset, width * height);
  const bands = [];
  for (let y = 0; y < height; y++) {
    const end = (y + 1) * width;
    let x = y * width;
    while (x < end && a[x] === b[x]) x++;
    if (x === end) continue;
    const last = bands[bands.length - 1];
    if (last && y - last[1] < 4) last[1] = y + 1;
    else bands.push([y, y + 1]);
  }
  return bands;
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
// The bar grows a row (the results' controls, a phone held sideways) or the band comes: the
// room shrinks with no resize of the window, and the picture with it, clear of every control.
new ResizeObserver(fitCanvas).observe($('room'));
fitCanvas();
watchRatio();

const WORDS = {
  loading: tr('Loading…'),
  choose: tr('Free play, a ranked run or today\'s run.'),
  title: tr('Click to capture the mouse; Esc releases it.'),
  start: tr('Click to start. Esc releases the mouse and pauses.'),
  running: tr('Esc releases the mouse and pauses.'),
  paused: tr('Paused: the mouse is free for the controls here.'),
  pausedNote: tr('paused — click to resume'),
  results: tr('Left button: play again; right button: end. Esc frees the mouse for the controls here.'),
  watching: tr('Space pauses, F held speeds up, Esc or the right button leaves.'),
  watchPausedNote: tr('paused — Space or a click resumes'),
  watchEnded: tr('The replay has ended: Play yourself starts a game of your own.'),
  refused: '',
  ended: tr('The program has ended.'),
  scripted: tr('Scripted mode: pemi2.runScript({ script }) runs an input script headless.'),
  failed: fromFile ? tr('The page must be served over HTTP (see above).')
    : tr('The program could not start; see the browser console.'),
  again: tr('Click again: the browser lets the mouse be captured again only after a moment.'),
};
const TOUCH_WORDS = {
  title: tr('Drag anywhere to steer.'),
  start: tr('Tap to start. Drag anywhere to steer.'),
  running: tr('Drag anywhere to steer; End is the right button.'),
  paused: tr('Paused: a tap on the picture resumes.'),
  pausedNote: tr('paused — tap to resume'),
  results: tr('A tap plays again; End ends.'),
  watching: tr('A tap pauses and resumes; Leave goes back to your own game.'),
  watchPausedNote: tr('paused — tap to resume'),
};

// A phone or a tablet without a mouse: the page speaks of fingers from the start (and of a
// finger on any screen once one touches it).
const fingersOnly = matchMedia('(hover: none) and (pointer: coarse)').matches;
if (fingersOnly) document.body.classList.add('touch-input');

// What the web host (host/web/page.cpp) and the tests see of the page.
const page = {
  state: 'loading',
  started: false,  // the player has clicked once
  touch: false,  // the player plays with a finger
  touching: false,  // a finger holds the game (a touch game's capture)
  pictures: 0,  // pictures drawn
  saves: 0,  // the game's files kept in IndexedDB, one by one
  persisting: false,  // a file is on its way there
  exitStatus: null,
  progress: null,  // a scripted run's [blank reached, last blank], every kHeadlessSlice blanks
  atResults: false,  // the player's own game shows its results
  watching: false,  // the program shows a replay: the hand is not the game's
  watchPaused: false,  // Space (a click, a tap) has paused it
  watchEnded: false,  // it has reached the results of the game it shows
  speed: false,  // F is held: the replay at twice the speed
  picture,
  placement: () => placement,

  // 'loading', 'choose' (served by the score server: free play or a run, before the program
  // starts), 'title' (the program runs, the mouse free), 'start' (its first frame waits for
  // the first click), 'running', 'paused', 'ended', 'failed', 'scripted'.
  // 'watching' (a replay shown, from its check on), 'refused' (a replay that cannot be shown:
  // the reason stays in the bar until the player chooses to play).
  setState(state) {
    page.state = page.watching && ['title', 'start', 'running'].includes(state) ? 'watching' : state;
    const note = page.watching ? 'watchPausedNote' : 'pausedNote';
    pauseCover.querySelector('p').textContent = words(note);
    pauseCover.hidden = page.state !== 'paused';
    page.say();
    startCover.hidden = page.state !== 'start';
    chooseCover.hidden = page.state !== 'choose';
    loadingCover.hidden = page.state !== 'loading' && page.state !== 'failed';
    $('served').hidden = !(fromFile && page.state === 'failed');
    document.body.dataset.state = page.state;
    $('band').hidden = !page.watching || page.state === 'ended';
    $('band-pause').textContent = page.state === 'paused' ? tr('Resume') : tr('Pause');
    $('band-pause').hidden = page.watchEnded;
    $('play-yourself').hidden = !page.watchEnded;
  },
  // The bar's words for the state: at the results of one's own game, how to go on; at the end
  // of a watched replay, how to play.
  say() {
    let said = page.state;
    if (said === 'running' && page.atResults && document.pointerLockElement) said = 'results';
    if (said === 'running' && page.atResults && page.touching) said = 'results';
    if (said === 'watching' && page.watchEnded) said = 'watchEnded';
    message.textContent = words(said);
  },
  // The band the pause note goes in, 'top' or 'bottom': the program's choice, clear of the
  // disc and of the results; page.css places it.
  setNoteBand(band) {
    pauseCover.dataset.band = band;
  },
  showPicture(pixels, width, height) {
    if (picture.width !== width || picture.height !== height) {
      picture.width = width;
      picture.height = height;
      lastShown = null;
      fitCanvas();
    }
    const image = new ImageData(pixels, width, height);
    const bands = changedBands(lastShown, pixels, width, height) || [[0, height]];
    lastShown = pixels;
    const factor = canvas.width / width;
    screenContext.imageSmoothingEnabled = false;
    for (const [from, to] of bands) pictureContext.putImageData(image, 0, 0, 0, from, width, to - from);
    // Enlarged only once all are in: each write after a draw from the picture copies it whole.
    for (const [from, to] of bands) {
      screenContext.drawImage(picture, 0, from, width, to - from,
                              0, from * factor, canvas.width, (to - from) * factor);
    }
    page.pictures++;
  },
  captured() {
    if (page.watching) return !page.watchPaused;
    return page.touching || document.pointerLockElement === canvas;
  },
  speedHeld() { return page.watching && page.speed; },
  // The program has loaded: the picture takes its place.
  programLoaded() {
    programReady = true;
    fitCanvas();
  },
};

function words(key) {
  const fingers = page.touch || fingersOnly;
  return fingers && key in TOUCH_WORDS ? TOUCH_WORDS[key] : WORDS[key];
}

// Into the live display's latch (1 left, 2 right): a click released before the next poll is
// still seen by it.
function press(bit) {
  if (programReady && bit) core.mousePress(bit);
}
function release(bit) {
  if (programReady && bit) core.mouseRelease(bit);
}
function move(cssX, cssY) {
  const dx = motionX.counts(cssX), dy = motionY.counts(cssY);
  if (programReady && (dx || dy)) core.mouseMove(dx, dy);
}
const canPlay = () => !scripted && !['ended', 'loading', 'failed', 'choose'].includes(page.state);

// --- the mouse: captured by a click, released by Esc (the browser's own key for it) ---
const BUTTON_BITS = { 0: 1, 2: 2 };  // left, right
// Right after Esc the browser refuses a new lock for a moment: the player is told to click
// again rather than left with a click that did nothing.
function refused(error) {
  console.warn('pointer lock:', error);
  if (!page.captured()) message.textContent = WORDS.again;
}
document.addEventListener('pointerlockerror', refused);
// The shelf of kept replays is the page's own, over the picture: its clicks are not the game's.
const onShelf = (event) => event.target instanceof Element && event.target.closest('#shelf');
frame.addEventListener('mousedown', (event) => {
  if (onShelf(event)) return;
  if (page.watching) {
    watchedClick(event.button === 2 ? 2 : 1);
    return;
  }
  if (!canPlay() || page.touch) return;
  if (!page.captured()) {  // this click only captures, as in the desktop window
    page.started = true;
    const request = canvas.requestPointerLock();
    if (request && request.catch) request.catch(refused);
    return;
  }
  press(BUTTON_BITS[event.button] || 0);
});
document.addEventListener('mouseup', (event) => release(BUTTON_BITS[event.button] || 0));
document.addEventListener('mousemove', (event) => {
  if (document.pointerLockElement === canvas) move(event.movementX, event.movementY);
});
document.addEventListener('pointerlockchange', () => {
  if (!page.captured()) release(3);
  else captureBegins();
});
// From the moment of the capture on, the hand's motion is the game's; what came before is not.
function captureBegins() {
  if (programReady) core.mouseCaptured();
}
frame.addEventListener('contextmenu', (event) => event.preventDefault());

// --- a finger: a drag anywhere on the picture moves the disc as far as the finger went, so
// that the finger never covers it; a tap is the left button; the End control the right one ---
const TAP_SLOP = 10;  // CSS pixels a tap may wander
let finger = null;  // { id, x, y, travel }
const room = $('room');  // the picture and the margins around it: a drag anywhere steers
room.addEventListener('pointerdown', (event) => {
  if (event.pointerType !== 'touch' || onShelf(event)) return;
  if (page.watching) {
    event.preventDefault();
    fingerSeen();
    watchedClick(1);
    return;
  }
  if (!canPlay()) return;
  event.preventDefault();
  fingerSeen();
  finger = { id: event.pointerId, x: event.clientX, y: event.clientY, travel: 0, resumes: false };
  if (!page.touching) {  // this tap only starts or resumes, as a click captures
    page.started = true;
    page.touching = true;
    finger.resumes = true;
    captureBegins();
  }
});
room.addEventListener('pointermove', (event) => {
  if (!finger || event.pointerId !== finger.id) return;
  event.preventDefault();
  const dx = event.clientX - finger.x, dy = event.clientY - finger.y;
  finger.x = event.clientX;
  finger.y = event.clientY;
  finger.travel += Math.abs(dx) + Math.abs(dy);
  move(dx, dy);
});
function fingerSeen() {
  if (page.touch) return;
  page.touch = true;
  document.body.classList.add('touch-input');
  page.setState(page.state);
}
function fingerUp(event) {
  if (!finger || event.pointerId !== finger.id) return;
  if (event.type === 'pointerup' && !finger.resumes && finger.travel <= TAP_SLOP) press(1);
  finger = null;
  release(1);
}
room.addEventListener('pointerup', fingerUp);
room.addEventListener('pointercancel', fingerUp);
// After the end, the page starts the program again.
$('again').addEventListener('click', () => location.reload());

// --- watching a replay: Space (a click, a tap) pauses, F held doubles the speed, Esc or the
// right button leaves for one's own page; at its end Play yourself starts one's own game ---
// The page without the replay it watches (a link's, or the score server's ?watch=).
function ownAddress() {
  const url = new URL(location.href);
  url.hash = '';
  url.searchParams.delete('watch');
  return url.pathname + url.search;
}
function playOwnGame() {
  history.replaceState(null, '', ownAddress());
  location.reload();
}
function toggleWatchPause() {
  page.watchPaused = !page.watchPaused;
  if (page.watchPaused && page.state === 'paused') return;
  page.setState(page.state);
}
// The left button (a tap) and the right one, on the picture of a watched replay.
function watchedClick(button) {
  if (button === 2 || page.watchEnded) playOwnGame();
  else toggleWatchPause();
}
$('band-pause').addEventListener('click', toggleWatchPause);
$('band-leave').addEventListener('click', playOwnGame);
$('play-yourself').addEventListener('click', playOwnGame);
document.addEventListener('keydown', (event) => {
  if (!page.watching || event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.code === 'Space') {
    event.preventDefault();  // not also a click of the control that has the focus
    if (!event.repeat) toggleWatchPause();
  } else if (event.code === 'KeyF') {
    page.speed = true;
  } else if (event.key === 'Escape') {
    event.preventDefault();
    playOwnGame();
  }
});
document.addEventListener('keyup', (event) => {
  if (event.code === 'KeyF') page.speed = false;
});
window.addEventListener('blur', () => { page.speed = false; });
const rightControl = $('right');
rightControl.addEventListener('pointerdown', (event) => {
  event.preventDefault();
  if (page.captured()) press(2);
});
for (const type of ['pointerup', 'pointercancel', 'pointerleave']) {
  rightControl.addEventListener(type, () => release(2));
}
// A touch game pauses when the page is hidden, as a mouse game does when Esc releases it.
document.addEventListener('visibilitychange', () => {
  if (document.hidden) page.touching = false;
});

// --- fullscreen: the control and Alt+Enter; Esc leaves the capture first, then fullscreen ---
function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
    return;
  }
  document.documentElement.requestFullscreen({ navigationUI: 'hide' })
    .catch((error) => console.warn('fullscreen:', error));
}
$('fullscreen').addEventListener('click', toggleFullscreen);
// In fullscreen the page holds Esc (the Keyboard Lock API, where the browser has it): the first
// Esc releases the mouse, the next leaves fullscreen, as in the desktop window. Elsewhere the
// browser takes Esc itself, and ends the lock and fullscreen together.
document.addEventListener('keydown', (event) => {
  if (event.altKey && event.key === 'Enter') {
    event.preventDefault();
    toggleFullscreen();
  } else if (event.key === 'Escape' && document.fullscreenElement && !page.watching) {
    event.preventDefault();
    if (document.pointerLockElement) document.exitPointerLock();
    else if (page.touching) page.touching = false;
    else document.exitFullscreen().catch(() => {});
  }
});
document.addEventListener('fullscreenchange', () => {
  const full = document.fullscreenElement !== null;
  $('fullscreen').textContent = full ? tr('Leave fullscreen') : tr('Fullscreen');
  if (full && navigator.keyboard && navigator.keyboard.lock) {
    navigator.keyboard.lock(['Escape']).catch((error) => console.warn('keyboard lock:', error));
  }
});

// --- the picture's shape: the control shows the one in use and switches to the other ---
const aspectControl = $('aspect');
function showAspect() {
  aspectControl.textContent = fourByThree ? tr('Shape: 4:3') : tr('Shape: 16:10');
}
aspectControl.addEventListener('click', () => {
  fourByThree = !fourByThree;
  keepAspect(fourByThree ? '4:3' : '1:1');
  if (query.has('aspect')) {  // the address would ask for the other at the next visit
    query.delete('aspect');
    const url = new URL(location.href);
    url.searchParams.delete('aspect');
    history.replaceState(history.state, '', url.pathname + url.search + url.hash);
  }
  showAspect();
  fitCanvas();
});
showAspect();
