/*
 * Asks the X server whether the root window carries the property that a window manager sets there.
 */
#include "x11_window_manager.h"

#ifdef PEMI2_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace host {

#ifdef PEMI2_X11
bool without_window_manager(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version to know the layout of `info`, so it must be filled in before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;  // never named on this server: no manager ever ran
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* value = nullptr;
  const int read = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                      XA_WINDOW, &type, &format, &items, &after, &value);
  if (value) XFree(value);
  // An absent property still reads as Success, with no items; a failed read is no proof and gives
  // false.
  return read == Success && items == 0;
}
#else
bool without_window_manager(SDL_Window* /*window*/) { return false; }
#endif

}  // namespace host
