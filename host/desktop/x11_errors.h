// X protocol errors that do not end the game.
#pragma once

namespace host {

// From now on an X protocol error (a request about a window the server has just destroyed,
// as when the window closes while SDL still tidies up) is passed over: Xlib's
// default handler, which SDL's own hands it on to, would end the program with status 1.
// Nothing where the program does not speak X.
void pass_over_x_errors();

}  // namespace host
