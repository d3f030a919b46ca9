/*
 * Reads a PNG into colour indices plus a palette, and writes such an image back as a palette PNG.
 * read_png checks the signature, lets read_pixels drive libpng, then either checks the indices
 * against the palette or has index_colours build both from RGB. When writing, the whole PNG is
 * built in memory through write_pixels and append_bytes before a file is opened. A libpng failure
 * leaves its message in the caller's string, which becomes an exception once the libpng structs
 * are freed.
 */
#include "png_image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "pi/pi_decoder.h"
#include "text/words.h"

namespace pemi2_pi {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File open(const std::string& path, const char* mode) {
  File f(std::fopen(path.c_str(), mode), &std::fclose);
  if (!f) throw std::runtime_error(host::tr("cannot open %1: %2", {path, std::strerror(errno)}));
  return f;
}

// libpng calls this with one piece of the output after another; the io pointer is the vector that
// palette_png registered.
void append_bytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// Passed explicitly because libpng replaces a null flush callback with its own, which takes the io
// pointer for a FILE*; here it is a vector.
void flush_nothing(png_structp) {}

// libpng requires that its error handler does not return. The jump lands in the setjmp of
// read_pixels or write_pixels, and the stored text is what tells their callers of the failure.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

// Turns distinct RGB colours into indices, in order of first appearance.
void index_colours(IndexedImage& image, const std::vector<std::uint8_t>& rgb) {
  std::map<std::uint32_t, std::uint8_t> seen;
  image.indices.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < image.indices.size(); ++i) {
    const std::uint32_t key =
        std::uint32_t{rgb[3 * i]} << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    auto found = seen.find(key);
    if (found == seen.end()) {
      // Checked before adding, so the 256th colour still gets index 255 and the 257th throws.
      if (seen.size() == 256) throw std::runtime_error(host::tr("more than 256 colours"));
      // The size is taken before the entry goes in, so it is the next free index: pixels red,
      // blue, red give indices 0, 1, 0 and six palette bytes.
      found = seen.emplace(key, static_cast<std::uint8_t>(seen.size())).first;
      image.palette.insert(image.palette.end(), &rgb[3 * i], &rgb[3 * i] + 3);
    }
    image.indices[i] = found->second;
  }
}

// The libpng part of reading, apart so that no local of it lives across setjmp. An indexed
// picture fills image.indices, any other `rgb`.
void read_pixels(png_structp png, png_infop info, IndexedImage& image,
                 std::vector<std::uint8_t>& rgb, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return;
  // What a Pi file cannot hold is refused before anything is allocated for it: a tiny PNG
  // can claim a picture of terabytes. libpng is left to refuse only what PNG itself forbids.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  if (image.width > 0xFFFF || image.height > 0xFFFF ||
      std::size_t{image.width} * image.height > pc98::kPiMaxPixels) {
    char message[320];  // nothing that needs destroying may live across the longjmp
    {
      const std::string text =
          host::tr("%1 x %2 pixels are more than a Pi file takes (65535 x 65535, %3 in all)",
                   {std::to_string(image.width), std::to_string(image.height),
                    std::to_string(pc98::kPiMaxPixels)});
      std::snprintf(message, sizeof message, "%s", text.c_str());
    }
    png_error(png, message);
  }
  const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  if (indexed) {
    png_set_packing(png);  // 1, 2 and 4-bit indices to a byte each
    png_colorp plte = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &plte, &entries);
    for (int i = 0; i < entries; ++i)
      image.palette.insert(image.palette.end(), {plte[i].red, plte[i].green, plte[i].blue});
  } else {
    // Together these leave three bytes per pixel, as index_colours expects. 16-bit samples keep
    // just their high byte, so colours that differ only in the low bytes end up sharing an index.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  // Makes png_get_rowbytes count the transformed row: 640 pixels of 4-bit indices take 320 bytes
  // in the file but 640 once unpacked.
  png_read_update_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<std::uint8_t>& pixels = indexed ? image.indices : rgb;
  pixels.resize(row_bytes * image.height);
  rows.resize(image.height);
  // These pointers lead into `pixels`, which must not be resized from here on.
  for (unsigned y = 0; y < image.height; ++y) rows[y] = &pixels[y * row_bytes];
  png_read_image(png, rows.data());
}

void write_pixels(png_structp png, png_infop info, const IndexedImage& image,
                  const std::vector<png_color>& plte) {
  if (setjmp(png_jmpbuf(png)) != 0) return;
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  png_write_info(png, info);
  for (unsigned y = 0; y < image.height; ++y)
    png_write_row(png, &image.indices[std::size_t{y} * image.width]);
  png_write_end(png, nullptr);
}

}  // namespace

IndexedImage read_png(const std::string& path) {
  File f = open(path, "rb");
  std::uint8_t signature[8] = {};
  if (std::fread(signature, 1, 8, f.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    throw std::runtime_error(host::tr("%1 is not a PNG file", {path}));
  }
  std::string error;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f.get());
  // The signature check has already consumed 8 bytes of the file, so libpng must not expect them
  // again.
  png_set_sig_bytes(png, 8);
  IndexedImage image;
  std::vector<std::uint8_t> rgb;
  std::vector<png_bytep> rows;
  read_pixels(png, info, image, rgb, rows);
  // Comes before the error check so that the structs are freed on failure too.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!error.empty()) throw std::runtime_error(path + ": " + error);
  // Only a picture that is not indexed fills rgb.
  if (!rgb.empty()) {
    try {
      index_colours(image, rgb);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(path + ": " + e.what());
    }
    return image;
  }
  for (std::uint8_t index : image.indices) {
    if (index >= image.colours()) {
      throw std::runtime_error(
          host::tr("%1: index %2 is beyond its palette of %3",
                   {path, std::to_string(index), std::to_string(image.colours())}));
    }
  }
  return image;
}

std::vector<std::uint8_t> palette_png(const IndexedImage& image) {
  std::vector<png_color> plte(image.colours());
  for (std::size_t i = 0; i < plte.size(); ++i)
    plte[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]};
  std::string error;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> bytes;
  png_set_write_fn(png, &bytes, append_bytes, flush_nothing);
  write_pixels(png, info, image, plte);
  png_destroy_write_struct(&png, &info);
  if (!error.empty()) throw std::runtime_error(error);
  return bytes;
}

void write_palette_png(const std::string& path, const IndexedImage& image) {
  // Encoding comes first because mode "wb" empties an existing file; a libpng error then leaves
  // that file untouched.
  const std::vector<std::uint8_t> bytes = palette_png(image);
  File f = open(path, "wb");
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  // fclose writes out what is still buffered, so its result counts as well as fwrite's. release()
  // gives up ownership, or the File would close the stream a second time.
  if (std::fclose(f.release()) != 0 || !written) {
    throw std::runtime_error(host::tr("cannot write %1: %2", {path, std::strerror(errno)}));
  }
}

}  // namespace pemi2_pi
