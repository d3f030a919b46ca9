// The score server's side of the page. Served by pemi2-scores (under /play/, beside its
// /api/v1/), the start offers free play, a ranked run and today's run; a run's clock comes
// from the server before the program starts, and each game's replay goes there as the game
// ends, in the background, its verdict polled and said in the bar. A game the server could
// not take waits in the page's outbox (IndexedDB) and goes at the next visit. Served from
// anywhere else, or from a file, the page asks nothing of any server. What the server says
// reaches the page as text only.
'use strict';

const scores = (() => {
  const NAME_KEY = 'pemi2.name';
  const KEY_KEY = 'pemi2.key';
  const OUTBOX_DB = 'pemi2-outbox';
  const OUTBOX_STORE = 'games';
  const INFO_WAIT_MS = 5000;  // an /api/v1/info that has not answered by then: no server
  const POLL_MS = [500, 1000, 2000, 5000];  // between looks at a game's verdict, then the last
  const POLL_LIMIT_MS = 15 * 60 * 1000;  // a verdict not known by then is not waited for
  const RETRIES = 5;  // sends of one game refused as too many, within a visit
  const GAME_ID = /^[A-Za-z0-9_-]{1,64}$/;
  const RUN_ID = /^[A-Za-z0-9_-]{22}$/;

  // The page is the score server's own only at its /play/ (the server's API one level up).
  const atPlay = !fromFile && !scripted && /\/play\/(index\.html)?$/.test(location.pathname);
  const api = (path) => new URL(`../api/v1/${path}`, location.href).href;
  const tablesUrl = () => new URL('../', location.href).href;

  const state = {
    server: null,  // the server's info once it has answered
    run: null,  // { run, kind, time, expires, name, key } of the run being played
    games: {},  // this visit's games by "run/game": what the bar last said of each
  };

  // --- what the bar and the start card say ---
  const note = document.createElement('span');
  note.id = 'score-note';
  note.setAttribute('role', 'status');
  note.hidden = true;
  const tables = document.createElement('a');
  tables.id = 'tables';
  tables.textContent = 'The tables';
  tables.hidden = true;
  document.getElementById('bar').insertBefore(note, document.getElementById('right'));
  document.getElementById('bar').insertBefore(tables, document.getElementById('right'));

  function say(text) {
    note.textContent = text;
    note.hidden = false;
  }
  // A server's words, as one line of plain text: control characters (bidi ones too) as
  // spaces, cut to a length the bar can show.
  function plain(text, longest = 200) {
    const line = String(text).replace(/[\p{Cc}\u2028\u2029\u202a-\u202e\u2066-\u2069\u200e\u200f\u061c]+/gu, ' ')
      .replace(/\s+/g, ' ').trim();
    return line.length > longest ? `${line.slice(0, longest - 1)}…` : line;
  }
  // The reason a response gives ({"error": …}), else its status.
  async function reasonOf(response) {
    try {
      const body = await response.json();
      const reason = body && typeof body.error === 'string' ? plain(body.error).replace(/[.\s]+$/, '') : '';
      if (reason) return reason;
    } catch (_) {
      // no JSON: the status says it
    }
    return `${response.status} ${plain(response.statusText || 'from the server')}`.trim();
  }

  function ordinal(n) {
    const tens = n % 100, ones = n % 10;
    const suffix = tens >= 11 && tens <= 13 ? 'th' : ['th', 'st', 'nd', 'rd'][ones] || 'th';
    return `${n}${suffix}`;
  }
  // "today", "on 2027-01-03" or "in the all-time table", for the table a game was ranked in.
  function tableWords(table) {
    const day = /^daily\/(\d{4}-\d{2}-\d{2})$/.exec(String(table));
    if (!day) return 'in the all-time table';
    return day[1] === new Date().toISOString().slice(0, 10) ? 'today' : `on ${day[1]}`;
  }

  // --- the player's name and key, kept in the browser (the key only ever sent to the server) ---
  function stored(name) {
    try {
      return localStorage.getItem(name);
    } catch (_) {
      return null;
    }
  }
  function keep(name, value) {
    try {
      localStorage.setItem(name, value);
      return true;
    } catch (_) {
      return false;
    }
  }
  function base64url(bytes) {
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  // The key that owns the player's name at the server: 32 random bytes, made once.
  let visitKey = null;  // where storage keeps nothing, this visit's
  function playerKey() {
    const kept = stored(KEY_KEY);
    if (kept && /^[A-Za-z0-9_-]{32,128}$/.test(kept)) return kept;
    if (!visitKey) {
      visitKey = base64url(crypto.getRandomValues(new Uint8Array(32)));
      keep(KEY_KEY, visitKey);
    }
    return visitKey;
  }

  // A fetch that gives up after `ms` (its own timer, which a held clock does not hold back
  // from the fetch itself).
  async function fetchWithin(url, options, ms) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), ms);
    try {
      return await fetch(url, { ...options, signal: abort.signal, cache: 'no-store' });
    } finally {
      clearTimeout(timer);
    }
  }

  // Asked at once, while the program loads: is this the score server's page?
  const serverAnswered = (async () => {
    if (!atPlay) return null;
    try {
      const response = await fetchWithin(api('info'), {}, INFO_WAIT_MS);
      if (!response.ok) return null;
      const info = await response.json();
      return info && info.server === 'pemi2-scores' ? info : null;
    } catch (_) {
      return null;  // no server (offline, or the page kept by the service worker)
    }
  })().then((info) => {
    state.server = info;
    tables.href = tablesUrl();
    tables.hidden = !info;
    if (info) sendOutbox();
    return info;
  });

  // --- the outbox: games the server has not taken yet, one record each ---
  function openOutbox() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(OUTBOX_DB, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(OUTBOX_STORE, { keyPath: 'id' });
      request.onsuccess = () => resolve(request.result);
      request.onerror = (event) => {
        event.preventDefault();
        reject(request.error);
      };
      request.onblocked = () => reject(new Error('the outbox is held by another page'));
    });
  }
  async function inOutbox(mode, work) {
    const db = await openOutbox();
    try {
      return await new Promise((resolve, reject) => {
        const transaction = db.transaction(OUTBOX_STORE, mode);
        const request = work(transaction.objectStore(OUTBOX_STORE));
        transaction.oncomplete = () => resolve(request.result);
        transaction.onerror = (event) => event.preventDefault();
        transaction.onabort = () => reject(transaction.error || new Error('aborted'));
      });
    } finally {
      db.close();
    }
  }
  const outboxPut = (entry) => inOutbox('readwrite', (store) => store.put(entry));
  const outboxDrop = (id) => inOutbox('readwrite', (store) => store.delete(id));
  const outboxAll = () => inOutbox('readonly', (store) => store.getAll());

  // --- sending a game and hearing its verdict ---
  const label = (entry) => `Game ${entry.game}${entry.earlier ? ' of an earlier visit' : ''}`;
  function tell(entry, status, text) {
    state.games[entry.id] = { status, text };
    say(text);
  }

  async function send(entry, attempt = 1) {
    tell(entry, 'sending', `${label(entry)}: sending it to the score server…`);
    let response;
    try {
      response = await fetchWithin(api(`runs/${entry.run}/games`), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name: entry.name, key: entry.key, replay: entry.replay }),
      }, 60_000);
    } catch (_) {
      tell(entry, 'waiting', entry.kept
        ? `${label(entry)} waits in this browser: the score server did not answer. It goes at ` +
          'your next visit.'
        : `${label(entry)} is lost: the score server did not answer, and this browser's storage ` +
          'refused to keep it.');
      return;
    }
    if (response.status === 429 || response.status >= 500) {
      const wait = Math.min(600, Math.max(1, Number(response.headers.get('Retry-After')) || 5));
      const why = response.status === 429 ? 'is busy' : `failed (${await reasonOf(response)})`;
      if (attempt < RETRIES) {
        tell(entry, 'waiting', `${label(entry)} waits: the score server ${why}; again in ${wait} s.`);
        setTimeout(() => send(entry, attempt + 1), wait * 1000);
      } else {
        tell(entry, 'waiting', `${label(entry)} waits in this browser: the score server ${why}. ` +
             (entry.kept ? 'It goes at your next visit.' : 'This browser\'s storage could not keep it.'));
      }
      return;
    }
    await outboxDrop(entry.id).catch((error) => console.warn('the outbox:', error));
    if (response.status === 409) {  // an earlier send got there, its answer lost on the way
      tell(entry, 'unknown', `${label(entry)} reached the score server before; its verdict is on the tables.`);
      return;
    }
    if (response.status !== 202) {
      tell(entry, 'refused', `The score server refused ${label(entry).toLowerCase()}: ` +
           `${await reasonOf(response)}.`);
      return;
    }
    let game = null;
    try {
      game = (await response.json()).game;
    } catch (_) {
      // said below
    }
    if (typeof game !== 'string' || !GAME_ID.test(game)) {
      tell(entry, 'refused', `${label(entry)} was sent, but the score server's answer names no game.`);
      return;
    }
    entry.gid = game;
    tell(entry, 'sent', `${label(entry)} sent; the score server is checking it…`);
    hearVerdict(entry);
  }

  async function hearVerdict(entry) {
    const start = Date.now();
    for (let look = 0; Date.now() - start < POLL_LIMIT_MS; look++) {
      await new Promise((resolve) => setTimeout(resolve, POLL_MS[Math.min(look, POLL_MS.length - 1)]));
      let status;
      try {
        const response = await fetchWithin(api(`games/${entry.gid}`), {}, 30_000);
        if (!response.ok) continue;
        status = await response.json();
      } catch (_) {
        continue;  // the server away for a moment: look again
      }
      if (!status || status.status === 'queued') continue;
      if (status.status === 'refused') {
        tell(entry, 'refused', `The score server refused ${label(entry).toLowerCase()}: ` +
             `${plain(status.reason || 'no reason given').replace(/[.\s]+$/, '')}.`);
        return;
      }
      if (status.status !== 'verified') continue;
      const number = (value) => (Number.isSafeInteger(value) ? value : null);
      const [score, round, rank, of] = [status.score, status.round, status.rank, status.of].map(number);
      const result = score !== null ? ` (${score}${round !== null ? ` in round ${round}` : ''})` : '';
      const where = rank !== null && of !== null
        ? `${ordinal(rank)} of ${of} ${tableWords(status.table)}`
        : `verified ${tableWords(status.table)}`;
      tell(entry, 'verified', `${label(entry)}: ${where}${result}.`);
      return;
    }
    tell(entry, 'unknown', `${label(entry)} was sent; its verdict is on the tables.`);
  }

  // The games an earlier visit could not send, oldest first, one after the other.
  async function sendOutbox() {
    let waiting;
    try {
      waiting = await outboxAll();
    } catch (error) {
      console.warn('the outbox:', error);
      return;
    }
    waiting.sort((a, b) => a.at - b.at);
    for (const entry of waiting) {
      if (state.games[entry.id]) continue;  // this visit's, on its way
      if (!RUN_ID.test(entry.run) || typeof entry.replay !== 'string') {
        await outboxDrop(entry.id).catch(() => {});  // not one this page wrote
        continue;
      }
      entry.earlier = true;
      await send(entry);
    }
  }

  // A game of the run has ended and its replay is kept: it goes to the server, through the
  // outbox, never holding the game up.
  function gameKept(replay) {
    const run = state.run;
    if (!run) return;
    const game = Number((/^#replay game (\d+)$/m.exec(replay) || [])[1]);
    if (!game) return;
    const entry = { id: `${run.run}/${game}`, run: run.run, game, name: run.name, key: run.key,
      replay, at: Date.now() };
    state.games[entry.id] = { status: 'kept', text: '' };
    outboxPut({ ...entry, kept: true }).then(() => {
      entry.kept = true;
    }, (error) => console.warn('the outbox:', error)).then(() => send(entry));
  }

  // --- the start: free play, or a run the server deals ---
  const chooseCover = document.getElementById('choose');
  const nameField = document.getElementById('player-name');
  const chooseNote = document.getElementById('choose-note');
  const runButtons = [...chooseCover.querySelectorAll('button[data-kind]')];

  async function askForRun(kind, name) {
    let response;
    try {
      response = await fetchWithin(api('runs'), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ kind, name, key: playerKey() }),
      }, 30_000);
    } catch (_) {
      throw new Error('The score server did not answer. Free play needs no server.');
    }
    if (response.status !== 201) {
      throw new Error(`The score server dealt no run: ${await reasonOf(response)}.`);
    }
    const run = await response.json().catch(() => ({}));
    if (typeof run.run !== 'string' || !RUN_ID.test(run.run) || !Number.isSafeInteger(run.time)) {
      throw new Error('The score server dealt a run the game cannot play.');
    }
    // The clocks this build's program takes (a 32-bit build's end in 2038).
    const [earliest, latest] = core.calendarTimes();
    if (run.time < earliest || run.time > latest) {
      const year = (seconds) => new Date(seconds * 1000).getUTCFullYear();
      const range = `${year(earliest)} to ${year(latest)}`;
      throw new Error(kind === 'daily'
        ? `Today's run keeps the year ${year(run.time)}, and this page's game keeps only ${range}: ` +
          'it cannot be played here today.'
        : `The score server dealt a run in the year ${year(run.time)}, and this page's game keeps ` +
          `only ${range}: ask for another, or play free.`);
    }
    return { run: run.run, kind, time: run.time, expires: plain(run.expires || '', 40), name,
      key: playerKey() };
  }

  // Resolves to the program's arguments: `free` for free play (and wherever no server is), or
  // the clock of the run the server dealt.
  async function chooseStart(free) {
    const info = await serverAnswered;
    if (!info) return free;
    nameField.value = stored(NAME_KEY) || '';
    chooseNote.textContent = '';
    page.setState('choose');
    for (;;) {
      const kind = await new Promise((resolve) => {
        for (const button of runButtons) button.onclick = () => resolve(button.dataset.kind);
      });
      if (kind === 'none') return free;  // free play: no run
      const name = nameField.value.normalize('NFC').trim();
      if (!name || [...name].length > 20) {
        chooseNote.textContent = 'A ranked run needs a name of 1 to 20 characters.';
        nameField.focus();
        continue;
      }
      keep(NAME_KEY, name);
      for (const button of runButtons) button.disabled = true;
      chooseNote.textContent = 'Asking the score server for a run…';
      try {
        state.run = await askForRun(kind, name);
        const what = kind === 'daily' ? 'Today\'s run' : 'Ranked run';
        say(`${what} for ${name}: each game goes to the score server as it ends.`);
        return [`--time=${state.run.time}`];
      } catch (error) {
        chooseNote.textContent = error.message;
      } finally {
        for (const button of runButtons) button.disabled = false;
      }
    }
  }

  // --- ?watch=GID: the server's replay of a verified game, fetched to be watched ---
  const watchId = query.get('watch');

  // Resolves to the replay's text, or throws with the reason in plain words.
  async function fetchWatched(longest) {
    if (!GAME_ID.test(watchId)) throw new Error('This address names no game that can be watched.');
    if (!(await serverAnswered)) {
      throw new Error('No score server answers beside this page: the game\'s replay cannot be fetched.');
    }
    let response;
    try {
      response = await fetchWithin(api(`games/${watchId}/replay`), {}, 60_000);
    } catch (_) {
      throw new Error('The score server did not send the replay.');
    }
    if (!response.ok) {
      throw new Error(`The score server has no replay of that game to watch: ${await reasonOf(response)}.`);
    }
    const mib = (n) => `${(n / 1048576).toFixed(1)} MiB`;
    const tooLarge = (size) => new Error(`That replay (${size}) is larger than any replay ` +
                                         `(${longest >> 20} MiB): it was not opened.`);
    const declared = Number(response.headers.get('Content-Length'));
    if (declared > longest) throw tooLarge(mib(declared));
    let length = 0;
    const whole = await readBody(response, (more) => {
      length += more;
      if (length > longest) throw tooLarge(`over ${longest >> 20} MiB`);
    });
    return new TextDecoder().decode(whole);
  }

  return { state, chooseStart, gameKept, fetchWatched, watchId, serverAnswered, ordinal, plain };
})();
