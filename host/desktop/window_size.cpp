/*
 * Chooses the window's opening size by trying a named scale, then a kept width and height, then a
 * share of the desktop, and returning the first that applies.
 */
#include "window_size.h"

#include <algorithm>

#include "display/screen_geometry.h"
#include "machine/video_memory.h"

namespace host {
namespace {

constexpr int kWidth = pc98::VideoMemory::kWidth;

WindowSize whole(int scale, int shown_height) {
  return {kWidth * scale, shown_height * scale, 0, scale};
}

}  // namespace

WindowSize first_window_size(const Settings& run, int usable_w, int usable_h, int shown_height) {
  // At least 1, since a usable width of 20 less the frame would be -12.
  const int room_w = std::max(1, usable_w - kFrameW), room_h = std::max(1, usable_h - kFrameH);
  if (run.scale > 0) {
    // Named: the picture itself must fit the screen; the frame may reach past its edge.
    if (kWidth * run.scale <= usable_w && shown_height * run.scale <= usable_h) {
      return whole(run.scale, shown_height);
    }
    WindowSize size = whole(whole_scale_fitting(usable_w, usable_h, shown_height), shown_height);
    // Keeps the refused scale beside the one opened at, so that the caller can tell them apart.
    size.asked_scale = run.scale;
    return size;
  }
  if (run.width > 0 && run.height > 0) {
    return {std::min(run.width, room_w), std::min(run.height, room_h), 0, 0};
  }
  const int share_w = std::min(room_w, static_cast<int>(usable_w * kFirstShare));
  // On a low desktop the frame is the tighter limit: 600 usable leaves room for 536, below the 540
  // of the share.
  const int share_h = std::min(room_h, static_cast<int>(usable_h * kFirstShare));
  const int scale = whole_scale_fitting(share_w, share_h, shown_height);
  if (scale >= 2 && kWidth * scale <= share_w && shown_height * scale <= share_h) {
    return whole(scale, shown_height);
  }
  const Placement share = fit_picture(share_w, share_h, shown_height);
  if (share.w >= kWidth) return {share.w, share.h, 0, 0};
  // Here the share is too narrow for one whole picture, so the window may outgrow it as long as
  // the frame still fits.
  if (kWidth <= room_w && shown_height <= room_h) return whole(1, shown_height);
  const Placement room = fit_picture(room_w, room_h, shown_height);
  return {std::max(1, room.w), std::max(1, room.h), 0, 0};
}

}  // namespace host
