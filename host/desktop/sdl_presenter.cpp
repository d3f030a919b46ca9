#include "sdl_presenter.h"

#ifdef PEMI2_X11
#include <SDL_syswm.h>
#endif

#include <algorithm>
#include <cstring>

#include "machine/video_memory.h"
#include "pause_note.h"
#include "picture/picture.h"
#include "text/words.h"

namespace host {

Presenter::~Presenter() {
  if (note_) SDL_DestroyTexture(note_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
}

namespace {

// Whether the renderer draws through GL that the CPU computes (Mesa's llvmpipe or softpipe,
// as in a virtual machine or without a GPU driver): a picture then costs several
// milliseconds of a core, against about one to write the window's pixels directly.
bool renders_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
  if (!name) return false;
  const std::string text(reinterpret_cast<const char*>(name));
  return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos;
}

// Whether GL in this window could only be computed by the CPU, found without loading GL
// (which alone costs a tenth of a second and some 50 MB for software GL's compiler): an X
// server that offers no direct rendering (neither DRI nor NVIDIA's own) leaves Mesa nothing
// but its software rasteriser. Unsure (another system, a server with DRI), no.
bool gl_certainly_in_software(SDL_Window* window) {
#ifdef PEMI2_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  for (const char* direct : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(info.info.x11.display, direct, &opcode, &event, &error)) return false;
  }
  return true;
#else
  (void)window;
  return false;
#endif
}

bool takes_words(SDL_Surface* surface) {
  return surface && (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                     surface->format->format == SDL_PIXELFORMAT_ARGB8888);
}

}  // namespace

bool Presenter::open(SDL_Window* window, std::string& error) {
  window_ = window;
  // A renderer named through SDL_RENDER_DRIVER (the way round a driver that draws wrong)
  // stands as it was chosen.
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool chosen = named && *named;
  if (!chosen && gl_certainly_in_software(window)) {
    // The window's own pixels, not a texture that SDL would draw through GL again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (takes_words(SDL_GetWindowSurface(window))) return true;
  }
  // No vsync: the blanks come from the machine's own clock, not from the monitor's.
  renderer_ = SDL_CreateRenderer(window, -1, 0);
  if (renderer_ && !chosen && renders_in_software(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    // The window's own pixels, not a texture that SDL would draw through GL again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (takes_words(SDL_GetWindowSurface(window))) return true;
    renderer_ = SDL_CreateRenderer(window, -1, 0);  // the window's pixels are of another kind
  }
  picture_ = renderer_
                 ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     pc98::VideoMemory::kWidth, pc98::VideoMemory::kHeight)
                 : nullptr;
  if (!picture_) {
    error = tr("cannot draw in the window: %1", {SDL_GetError()});

    return false;
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  return true;
}

void Presenter::take(const std::uint8_t* pixels) {
  const std::uint8_t* last = shown_ != pixels ? shown_ : nullptr;  // the same memory: rewritten
  before_ = last && on_screen_ == last ? last : nullptr;
  shown_ = pixels;
  fresh_ = true;
  if (picture_) upload(last);
}

// Only the rows from the first that differs from the texture's picture to the last.
void Presenter::upload(const std::uint8_t* in_texture) {
  constexpr int kRowBytes = pc98::VideoMemory::kWidth * 4;
  int first = 0, last = pc98::VideoMemory::kHeight - 1;
  auto same_row = [&](int y) {
    return std::memcmp(shown_ + y * kRowBytes, in_texture + y * kRowBytes, kRowBytes) == 0;
  };
  if (in_texture) {
    while (first <= last && same_row(first)) ++first;
    while (last > first && same_row(last)) --last;
    if (first > last) return;
  }
  const SDL_Rect rows{0, first, pc98::VideoMemory::kWidth, last - first + 1};
  SDL_UpdateTexture(picture_, &rows, shown_ + first * kRowBytes, kRowBytes);
}

const std::uint32_t* Presenter::picture() const {
  if (shown_) return reinterpret_cast<const std::uint32_t*>(shown_);
  static const std::vector<std::uint32_t> black(
      static_cast<std::size_t>(pc98::kPictureWidth) * pc98::kPictureHeight, 0xFF000000u);
  return black.data();
}

void Presenter::output_size(int& w, int& h) const {
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  } else {
    SDL_GetWindowSizeInPixels(window_, &w, &h);
  }
}

void Presenter::draw_surface(bool dimmed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!takes_words(surface)) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const Placement place = fit_picture(surface->w, surface->h, shown_height_);
  // Drawing again what was drawn (the window exposed, resized, paused) draws it all.
  const std::uint8_t* before = fresh_ && surface == surface_ ? before_ : nullptr;
  const std::vector<RowSpan>& spans =
      blit_.draw(picture(), reinterpret_cast<const std::uint32_t*>(before),
                 BlitSurface{static_cast<std::uint8_t*>(surface->pixels), surface->pitch,
                             surface->w, surface->h},
                 place, dimmed);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  surface_ = surface;
  rects_.clear();
  for (const RowSpan& span : spans) rects_.push_back(SDL_Rect{0, span.y, surface->w, span.h});
  if (!rects_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }
}

std::vector<std::uint8_t> Presenter::shown_rgb() const {
  std::vector<std::uint8_t> rgb;
  if (!shown_) return rgb;
  rgb.reserve(pc98::kPictureBytes);
  for (std::size_t i = 0; i < static_cast<std::size_t>(pc98::picture_bytes(kLayout)); i += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, shown_ + i, 4);
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(word >> 16),
                           static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)});
  }
  return rgb;
}

void Presenter::draw(bool dimmed) {
  if (!renderer_) {
    draw_surface(dimmed);
  } else {
    draw_renderer(dimmed);
  }
  on_screen_ = shown_;
  fresh_ = false;
}

void Presenter::draw_renderer(bool dimmed) {
  int output_w = 0, output_h = 0;
  output_size(output_w, output_h);
  const Placement place = fit_picture(output_w, output_h, shown_height_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (place.w > 0 && shown_) {
    const SDL_Rect dest{place.x, place.y, place.w, place.h};
    // One nearest-neighbour draw at every size: sharp, and a single pass that software GL
    // affords at every blank even at 1920 x 1080 (a smoothing step there cost more than a
    // whole period).
    SDL_RenderCopy(renderer_, picture_, nullptr, &dest);
    if (dimmed) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 160);
      SDL_RenderFillRect(renderer_, &dest);
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      draw_note(dest);
    }
  }
  SDL_RenderPresent(renderer_);
}

void Presenter::set_note(NotePicture note, std::optional<NoteBand> band) {
  if (note_) SDL_DestroyTexture(std::exchange(note_, nullptr));
  blit_.set_note(note, band);
  chosen_note_ = std::move(note);
  note_band_ = band;
}

// Over the picture where place_note puts it; the screen's own pixels are never touched.
void Presenter::draw_note(const SDL_Rect& picture) {
  if (!note_) {
    const NotePicture note = chosen_note_.argb.empty() ? pause_note() : chosen_note_;
    note_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, note.w,
                              note.h);
    if (!note_) return;
    SDL_UpdateTexture(note_, nullptr, note.argb.data(), note.w * 4);
    SDL_SetTextureBlendMode(note_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(note_, SDL_ScaleModeNearest);
    note_w_ = note.w;
    note_h_ = note.h;
  }
  const NotePlace place = place_note(Placement{picture.x, picture.y, picture.w, picture.h}, note_w_,
                                     note_h_, note_band_);
  const SDL_Rect where{place.x, place.y, note_w_ * place.times, note_h_ * place.times};
  SDL_RenderCopy(renderer_, note_, nullptr, &where);
}

}  // namespace host
