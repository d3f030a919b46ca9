/*
 * Adds up raw pointer motion read over a separate X connection. Opening it selects raw motion and
 * device changes on the root window; take() then drains the queue, refreshing the set of relative
 * devices when the hierarchy changes and summing motion from those devices alone, and hands out
 * the whole pixels. Built without PEMI2_X11_RAW_MOTION, open() gives none.
 */
#include "x11_raw_motion.h"

#ifdef PEMI2_X11_RAW_MOTION
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace host {
namespace {

class XRawMotion : public RawMotion {
 public:
  ~XRawMotion() override {
    if (display_) XCloseDisplay(display_);
  }

  bool open() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    int event = 0, error = 0;
    int major = 2, minor = 2;
    // When this fails the connection stays in display_, and the destructor closes it as the caller
    // drops the object.
    if (!XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(display_, &major, &minor) != Success) {
      return false;
    }
    find_relative_pointers();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, sizeof bits, bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    // The selection is only buffered until now; sending it at once lets motion count from here
    // rather than from the first take().
    XFlush(display_);
    return true;
  }

  void take(long& dx, long& dy) override {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      // Skipping XFreeEventData is right here: it is owed only for a cookie whose data was
      // fetched.
      if (cookie->type != GenericEvent || cookie->extension != opcode_ ||
          !XGetEventData(display_, cookie)) {
        continue;
      }
      if (cookie->evtype == XI_HierarchyChanged) {
        find_relative_pointers();
      } else if (cookie->evtype == XI_RawMotion) {
        add(*static_cast<const XIRawEvent*>(cookie->data));
      }
      XFreeEventData(display_, cookie);
    }
    // Truncation is toward zero and the remainder keeps its sign: a sum of -1.75 hands out -1 and
    // leaves -0.25 for the next call.
    dx = static_cast<long>(std::trunc(x_));
    dy = static_cast<long>(std::trunc(y_));
    x_ -= static_cast<double>(dx);
    y_ -= static_cast<double>(dy);
  }

 private:
  // Each motion comes once from the device that made it and once more from its master: only
  // the former counts, and only from devices that report motion rather than positions.
  void add(const XIRawEvent& raw) {
    if (raw.deviceid != raw.sourceid || !relative_.count(raw.sourceid)) return;
    const double* value = raw.raw_values;
    // raw_values is packed, holding a value only for each axis whose mask bit is set, so the
    // pointer moves on only past those. With axis 1 alone set, the first value is the vertical
    // one. mask_len is in bytes, hence the 8.
    for (int axis = 0; axis < 2 && axis < raw.valuators.mask_len * 8; ++axis) {
      if (!XIMaskIsSet(raw.valuators.mask, axis)) continue;
      (axis == 0 ? x_ : y_) += *value++;
    }
  }

  void find_relative_pointers() {
    // Rebuilt from nothing, so that the id of a device that has gone does not linger.
    relative_.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      if (devices[i].use != XISlavePointer) continue;
      for (int c = 0; c < devices[i].num_classes; ++c) {
        const XIAnyClassInfo* any = devices[i].classes[c];
        if (any->type != XIValuatorClass) continue;
        const auto* valuator = reinterpret_cast<const XIValuatorClassInfo*>(any);
        // The mode of axis 0 speaks for the whole device; one that reports absolute positions
        // there is left out.
        if (valuator->number == 0 && valuator->mode == XIModeRelative) {
          relative_.insert(devices[i].deviceid);
        }
      }
    }
    XIFreeDeviceInfo(devices);
  }

  Display* display_ = nullptr;
  int opcode_ = 0;
  std::set<int> relative_;
  double x_ = 0, y_ = 0;  // desktop pixels not yet taken
};

}  // namespace

std::unique_ptr<RawMotion> RawMotion::open() {
  auto motion = std::make_unique<XRawMotion>();
  if (!motion->open()) return nullptr;
  return motion;
}

}  // namespace host
#else
namespace host {
std::unique_ptr<RawMotion> RawMotion::open() { return nullptr; }
}  // namespace host
#endif
