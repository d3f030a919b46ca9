// The graphics and input kit the game calls: drawing, palette, vblank wait, Pi, pointer.
//
// Drawing on the drawing page through the graphic charger, the palette and its fades, the
// vertical-blank wait, Pi images and the bus-mouse pointer. Each section below names the file
// that defines it.
#pragma once

#include <cstdint>
#include <cstring>

// Drawing (kit_graphics.cpp).
void gfx_open();
void gfx_close();
void gfx_set_colour(int mode, int colour);
void gfx_clear();
void gfx_line(int x1, int y1, int x2, int y2);
void gfx_fill_box(int c1, int y1, int c2, int y2);  // byte columns c1 to c2, rows y1 to y2
void gfx_circle(int x, int y, int r);
int gfx_read_pixel(int x, int y);

// Palette and fades (kit_palette.cpp).
// The default table (RRGGBB): black, blue, red, magenta, green, cyan, yellow, white, grey,
// then 1 to 7 again with AAh in place of FFh.
inline constexpr std::uint8_t PAL_DEFAULT[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF},
    {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF},
    {0x77, 0x77, 0x77}, {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA},
    {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0x00}, {0xAA, 0xAA, 0xAA},
};
extern std::uint8_t pal_table[16][3];  // R, G, B; the top four bits are shown
extern int pal_tone;                   // 0 black, 100 normal, 200 white
void pal_apply();
void pal_reset();
void pal_fade_in(int speed);
void pal_fade_out(int speed);

// The vertical-blank wait (kit_vblank.cpp).
void wait_vblank();

// Pi images (kit_pi.cpp).
struct PiInfo {
  std::uint8_t* comment = nullptr;  // no terminating NUL; null until pi_load_comment
  std::uint32_t comment_length = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  // Left as it was when the file carries none, so such an image shows in the kit's default
  // colours unless the caller puts others here.
  std::uint8_t palette[48];

  PiInfo() { std::memcpy(palette, PAL_DEFAULT, sizeof palette); }
};
inline constexpr int PI_OK = 0;
inline constexpr int PI_CANNOT_OPEN = -2;
inline constexpr int PI_NO_MEMORY = -8;
inline constexpr int PI_INVALID = -13;
int pi_load(const char* name, PiInfo* info, std::uint8_t** pixels);
int pi_load_comment(const char* name, PiInfo* info);
// What pi_load and pi_load_comment do once the file has been read: the same on its bytes.
int pi_load_bytes(const std::uint8_t* file, std::size_t size, PiInfo* info, std::uint8_t** pixels);
int pi_load_comment_bytes(const std::uint8_t* file, std::size_t size, PiInfo* info);
void pi_put_row(int x, int y, const std::uint8_t* row, int width);
void pi_release(PiInfo* info, std::uint8_t* pixels);

// The pointer (kit_pointer.cpp).
extern int ptr_x;
extern int ptr_y;
extern int ptr_buttons;  // bit 0 left, bit 1 right
void ptr_init();
void ptr_open(void (*handler)(), int rate);
void ptr_close();
void ptr_set_area(int x1, int y1, int x2, int y2);
void ptr_set_speed(int x_divisor, int y_divisor);
void ptr_set_pos(int x, int y);
void ptr_poll();
