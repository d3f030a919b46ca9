/*
 * Replaces Xlib's process-wide error handler with one that does nothing; without PEMI2_X11 the
 * call is empty.
 */
#include "x11_errors.h"

#ifdef PEMI2_X11
#include <X11/Xlib.h>
#endif

namespace host {

#ifdef PEMI2_X11
namespace {

int pass_over(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

}  // namespace

void pass_over_x_errors() { XSetErrorHandler(pass_over); }
#else
void pass_over_x_errors() {}
#endif

}  // namespace host
