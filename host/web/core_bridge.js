// The page's calls into the program's rules (host/web/core_bridge.cpp), each a plain function:
// its arguments written into the program's memory, its answer read back. The program must
// have loaded; it may have ended, and its answers still hold.
'use strict';

const core = (() => {
  const encoder = new TextEncoder();
  // Text (UTF-8, NUL-ended) or bytes into argument `slot`: where they lie and their length.
  function put(slot, value) {
    const bytes = typeof value === 'string' ? encoder.encode(value) : value;
    const at = Module._pemi2_argument_space(slot, bytes.length + 1);
    const heap = Module.HEAPU8;  // read after the call, which may have grown the memory
    heap.set(bytes, at);
    heap[at + bytes.length] = 0;
    return { at, length: bytes.length };
  }
  const answer = (at) => JSON.parse(Module.UTF8ToString(at));
  const VERDICTS = ['replace', 'keep', 'set aside'];
  return {
    // The hand into the live display's latch (buttons: 1 left, 2 right); `mouseCaptured` as
    // the capture begins, so that what the hand did before is not the game's.
    mouseMove: (dx, dy) => Module._pemi2_mouse_move(dx, dy),
    mousePress: (bits) => Module._pemi2_mouse_press(bits),
    mouseRelease: (bits) => Module._pemi2_mouse_release(bits),
    mouseCaptured: () => Module._pemi2_mouse_captured(),
    // The picture's place in `outW` x `outH` device pixels at 640 x `shownHeight`.
    fitPicture: (outW, outH, shownHeight) => {
      Module._pemi2_fit_picture(outW, outH, shownHeight);
      const [w, h, whole, prescale] = [0, 1, 2, 3].map((part) => Module._pemi2_fit_part(part));
      return { w, h, whole: whole === 1, prescale };
    },
    // A motion converter for one axis of `extent` picture pixels, by its number.
    newConverter: (extent) => Module._pemi2_converter_new(extent),
    converterGeometry: (id, placedDevicePixels, ratio) =>
      Module._pemi2_converter_set_geometry(id, placedDevicePixels, ratio),
    converterCounts: (id, cssPixels) => Module._pemi2_converter_counts(id, cssPixels),
    // {replays: [{path, best, day, result}], unreadable: [lines]} of `folder`/replays.
    keptReplays: (folder) => answer(Module._pemi2_kept_replays(put(0, folder).at)),
    // {band, end} of the replay file at `path`, or {error}.
    replayBand: (path) => answer(Module._pemi2_replay_band(put(0, path).at)),
    recentReplays: () => Module._pemi2_recent_replays(),
    longestReplay: () => Module._pemi2_longest_replay(),
    // A replay file's bytes as its link's text: {text}, or {error} when it holds no replay.
    linkText: (bytes) => answer(Module._pemi2_link_text(put(0, bytes).length)),
    // A link's text (bytes) as the replay file `out`: {} once written, or {error} naming `out`.
    replayFromLink: (bytes, out) => {
      put(1, out);
      return answer(Module._pemi2_replay_from_link(put(0, bytes).length));
    },
    // What becomes of the stored best score file when the game has saved `saved`: 'replace',
    // 'keep' (the stored one is better) or 'set aside' (the stored one holds no number).
    bestScoreVerdict: (stored, saved) =>
      VERDICTS[Module._pemi2_best_score_verdict(put(0, stored).length, put(1, saved).length)],
    // The name `name` is kept aside under when it holds no number; `attempt` 2, 3, ... where
    // the first is taken.
    setAsideName: (name, attempt = 1) => {
      put(0, name);
      return Module.UTF8ToString(Module._pemi2_set_aside_name(attempt));
    },
    // {title, bestScore}: the names the game gives its title picture and best score file.
    gameFiles: () => answer(Module._pemi2_game_files()),
    atResults: () => Module._pemi2_at_results() === 1,
    vblank: () => Module._pemi2_vblank(),
    textRows: () => answer(Module._pemi2_text_rows()),
    calendarTimes: () => [Module._pemi2_earliest_time(), Module._pemi2_latest_time()],
    // The page's language, 'ja' or 'en', for the texts the core makes for it.
    useLanguage: (language) => Module._pemi2_use_language(language === 'ja' ? 1 : 0),
  };
})();
