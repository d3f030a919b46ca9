// pi_tool info FILE.pi          prints the header
// pi_tool png FILE.pi OUT.png   writes the colour indices as an 8-bit palette PNG
// Errors: one line on stderr, exit status 2.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pi_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

int fail(const std::string& message) {
  std::fprintf(stderr, "pi_tool: %s\n", message.c_str());
  return 2;
}

bool read_file(const char* path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Printable ASCII as is, everything else as \xNN, so Shift-JIS and control bytes stay visible.
std::string escaped(const Bytes& bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      s += static_cast<char>(b);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      s += hex;
    }
  }
  return s;
}

std::string hex_bytes(const Bytes& bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", b);
    s += hex;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

void print_info(const pc98::PiHeader& h) {
  std::printf("size      %u x %u\n", h.width, h.height);
  std::printf("planes    %u (%u colours)\n", h.planes, h.colours());
  std::printf("aspect    %u:%u%s\n", h.aspect_n, h.aspect_m,
              (h.aspect_n == 0 || h.aspect_m == 0 || h.aspect_n == h.aspect_m) ? " (square)" : "");
  std::printf("mode      %02Xh\n", h.mode);
  std::printf("machine   \"%s\"\n", escaped(Bytes(h.machine.begin(), h.machine.end())).c_str());
  std::printf("comment   %zu bytes \"%s\"\n", h.comment.size(), escaped(h.comment).c_str());
  std::printf("dummy     %zu bytes \"%s\"\n", h.dummy.size(), escaped(h.dummy).c_str());
  std::printf("extension %zu bytes\n", h.extension.size());
  for (const pc98::PiExtRecord& rec : h.ext_records) {
    const std::string id =
        rec.is_short ? hex_bytes({rec.id[0]}) + "h" : escaped(Bytes(rec.id.begin(), rec.id.end()));
    std::printf("  record %s: %s\n", id.c_str(), hex_bytes(rec.data).c_str());
  }
  if (h.ext_untagged_offset < h.extension.size()) {
    std::printf("  untagged data from offset %zu\n", h.ext_untagged_offset);
  }
  std::printf("palette   %s\n", h.has_palette ? "stored" : "none (default)");
  for (unsigned i = 0; i < h.colours(); ++i) {
    std::printf("  %3u: %02X %02X %02X\n", i, h.palette[3 * i], h.palette[3 * i + 1],
                h.palette[3 * i + 2]);
  }
  std::printf("data at   %zu\n", h.data_offset);
}

bool write_png(const char* path, const pc98::PiHeader& h, const Bytes& indices) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, h.width, h.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte(h.colours());
    for (unsigned i = 0; i < h.colours(); ++i) {
      plte[i] = {h.palette[3 * i], h.palette[3 * i + 1], h.palette[3 * i + 2]};
    }
    png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    png_write_info(png, info);
    for (unsigned y = 0; y < h.height; ++y) {
      png_write_row(png, &indices[std::size_t{y} * h.width]);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (!((command == "info" && argc == 3) || (command == "png" && argc == 4))) {
    return fail("usage: pi_tool info FILE.pi | pi_tool png FILE.pi OUT.png");
  }
  Bytes file;
  if (!read_file(argv[2], file)) return fail(std::string("cannot read ") + argv[2]);

  pc98::PiHeader header;
  if (command == "info") {
    const pc98::PiError e = pc98::parse_pi_header(file.data(), file.size(), header);
    if (e != pc98::PiError::kNone)
      return fail(std::string(argv[2]) + ": " + pc98::pi_error_name(e));
    print_info(header);
    return 0;
  }
  Bytes indices;
  const pc98::PiError e = pc98::decode_pi(file.data(), file.size(), header, indices);
  if (e != pc98::PiError::kNone) return fail(std::string(argv[2]) + ": " + pc98::pi_error_name(e));
  if (!write_png(argv[3], header, indices)) return fail(std::string("cannot write ") + argv[3]);
  return 0;
}
