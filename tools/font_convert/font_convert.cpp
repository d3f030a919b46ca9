// Turns the installed Shinonome X11 fonts into the text screen's glyph tables.
//
//   font_convert HALF.pcf.gz FULL.pcf.gz OUT.h OUT.cpp
//
// HALF is the 8x16 JIS X 0201 font, FULL the 16x16 JIS X 0208 one. The output holds the
// glyphs as 1-bit rows (bit 7 leftmost), which codes have a glyph, and JIS X 0208 to Unicode
// taken from the C library's converters, so nothing font-derived lives in the repository.
#include <iconv.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kJisFirst = 0x21;
constexpr int kJisCount = 94;  // rows and cells 21h..7Eh

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

Bytes read_gzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) fail("cannot open " + path);
  Bytes data;
  std::uint8_t chunk[65536];
  int n = 0;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
  const bool ok = n == 0;
  gzclose(file);
  if (!ok) fail("cannot decompress " + path);
  return data;
}

// Bounds-checked reads of one PCF table; the byte order is the table's own.
class Reader {
 public:
  Reader(const Bytes& data, std::size_t pos, bool big_endian = false)
      : data_(data), pos_(pos), big_endian_(big_endian) {}
  void set_big_endian(bool big_endian) { big_endian_ = big_endian; }
  void skip(std::size_t n) {
    need(n);
    pos_ += n;
  }
  std::size_t pos() const { return pos_; }
  std::uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  std::int32_t i16() { return static_cast<std::int16_t>(number(2)); }
  std::uint32_t u16() { return number(2); }
  std::int32_t i32() { return static_cast<std::int32_t>(number(4)); }

 private:
  void need(std::size_t n) const {
    if (pos_ > data_.size() || data_.size() - pos_ < n) fail("PCF table runs past the file");
  }
  std::uint32_t number(int size) {
    need(static_cast<std::size_t>(size));
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint32_t byte = data_[pos_ + static_cast<std::size_t>(i)];
      value |= byte << (8 * (big_endian_ ? size - 1 - i : i));
    }
    pos_ += static_cast<std::size_t>(size);
    return value;
  }
  const Bytes& data_;
  std::size_t pos_;
  bool big_endian_;
};

// Table types and format bits of the PCF container.
constexpr std::uint32_t kPcfProperties = 1 << 0;
constexpr std::uint32_t kPcfAccelerators = 1 << 1;
constexpr std::uint32_t kPcfMetrics = 1 << 2;
constexpr std::uint32_t kPcfBitmaps = 1 << 3;
constexpr std::uint32_t kPcfBdfEncodings = 1 << 5;
constexpr std::uint32_t kPcfBdfAccelerators = 1 << 8;
constexpr std::uint32_t kFormatByteMsb = 1 << 2;
constexpr std::uint32_t kFormatBitMsb = 1 << 3;
constexpr std::uint32_t kFormatCompressedMetrics = 0x100;
constexpr std::uint16_t kNoGlyph = 0xFFFF;

struct Metrics {
  int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
};

struct PcfFont {
  std::map<std::string, std::string> properties;
  int ascent = 0, descent = 0;  // the design box, from the accelerator table
  std::vector<Metrics> metrics;
  std::vector<Bytes> rows;  // per glyph: rows of ceil(width / 8) bytes, bit 7 leftmost
  int first_col = 0, last_col = 0, first_row = 0, last_row = 0;
  std::vector<std::uint16_t> glyph_of_code;

  int glyph(int code) const {
    const int row = code >> 8, col = code & 0xFF;
    if (row < first_row || row > last_row || col < first_col || col > last_col) return -1;
    const auto index = static_cast<std::size_t>((row - first_row) * (last_col - first_col + 1) +
                                                (col - first_col));
    const std::uint16_t g = glyph_of_code[index];
    return g == kNoGlyph || g >= metrics.size() ? -1 : g;
  }
};

// Every table starts with its format word, always little-endian; the rest follows its byte bit.
Reader open_table(const Bytes& file, std::size_t offset, std::uint32_t& format) {
  Reader in(file, offset);
  format = static_cast<std::uint32_t>(in.i32());
  in.set_big_endian(format & kFormatByteMsb);
  return in;
}

void read_properties(const Bytes& file, std::size_t offset, PcfFont& font) {
  std::uint32_t format = 0;
  Reader in = open_table(file, offset, format);
  const std::int32_t count = in.i32();
  struct Raw {
    std::int32_t name;
    bool is_string;
    std::int32_t value;
  };
  std::vector<Raw> raw;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t name = in.i32();
    const bool is_string = in.u8() != 0;
    raw.push_back({name, is_string, in.i32()});
  }
  if (count & 3) in.skip(static_cast<std::size_t>(4 - (count & 3)));
  const std::int32_t pool_size = in.i32();
  const std::size_t pool = in.pos();
  in.skip(static_cast<std::size_t>(pool_size));
  auto text = [&](std::int32_t at) {
    std::string s;
    for (auto p = pool + static_cast<std::size_t>(at);
         p < pool + static_cast<std::size_t>(pool_size) && file[p]; ++p)
      s += static_cast<char>(file[p]);
    return s;
  };
  for (const Raw& r : raw)
    font.properties[text(r.name)] = r.is_string ? text(r.value) : std::to_string(r.value);
}

void read_accelerators(const Bytes& file, std::size_t offset, PcfFont& font) {
  std::uint32_t format = 0;
  Reader in = open_table(file, offset, format);
  in.skip(8);  // overlap, constant-metrics, terminal, ink and direction flags, padding
  font.ascent = in.i32();
  font.descent = in.i32();
}

void read_metrics(const Bytes& file, std::size_t offset, PcfFont& font) {
  std::uint32_t format = 0;
  Reader in = open_table(file, offset, format);
  const bool compressed = format & kFormatCompressedMetrics;
  const std::int32_t count = compressed ? in.i16() : in.i32();
  for (std::int32_t i = 0; i < count; ++i) {
    Metrics m;
    if (compressed) {  // unsigned bytes biased by 80h
      auto biased = [&] { return static_cast<int>(in.u8()) - 0x80; };
      m = {biased(), biased(), biased(), biased(), biased()};
    } else {
      m = {in.i16(), in.i16(), in.i16(), in.i16(), in.i16()};
      in.skip(2);  // attributes
    }
    font.metrics.push_back(m);
  }
}

std::uint8_t reverse_bits(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

void read_bitmaps(const Bytes& file, std::size_t offset, PcfFont& font) {
  std::uint32_t format = 0;
  Reader in = open_table(file, offset, format);
  const std::int32_t count = in.i32();
  if (count < 0 || static_cast<std::size_t>(count) != font.metrics.size())
    fail("bitmap and metrics tables disagree on the glyph count");
  std::vector<std::size_t> starts;
  for (std::int32_t i = 0; i < count; ++i) starts.push_back(static_cast<std::size_t>(in.i32()));
  std::int32_t sizes[4];
  for (auto& s : sizes) s = in.i32();
  const int pad = 1 << (format & 3);
  const int unit = 1 << ((format >> 4) & 3);
  Bytes data(static_cast<std::size_t>(sizes[format & 3]));
  for (auto& b : data) b = in.u8();

  // Bring the data to bit 7 leftmost, first byte leftmost: reverse the bits of each byte when
  // stored LSB first, and swap each scan unit when byte and bit order differ.
  const bool bit_msb = format & kFormatBitMsb, byte_msb = format & kFormatByteMsb;
  if (!bit_msb)
    for (auto& b : data) b = reverse_bits(b);
  if (bit_msb != byte_msb && unit > 1)
    for (std::size_t i = 0; i + static_cast<std::size_t>(unit) <= data.size();
         i += static_cast<std::size_t>(unit))
      for (int a = 0, z = unit - 1; a < z; ++a, --z)
        std::swap(data[i + static_cast<std::size_t>(a)], data[i + static_cast<std::size_t>(z)]);

  for (std::size_t g = 0; g < starts.size(); ++g) {
    const Metrics& m = font.metrics[g];
    const int row_bytes = (m.right - m.left + 7) / 8;
    const int stride = (row_bytes + pad - 1) / pad * pad;
    const int height = m.ascent + m.descent;
    Bytes rows;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < row_bytes; ++x) {
        const std::size_t at = starts[g] + static_cast<std::size_t>(y * stride + x);
        if (at >= data.size()) fail("glyph bitmap runs past its table");
        rows.push_back(data[at]);
      }
    font.rows.push_back(std::move(rows));
  }
}

void read_encodings(const Bytes& file, std::size_t offset, PcfFont& font) {
  std::uint32_t format = 0;
  Reader in = open_table(file, offset, format);
  font.first_col = in.i16();
  font.last_col = in.i16();
  font.first_row = in.i16();
  font.last_row = in.i16();
  in.i16();  // default character: we draw our own replacement instead
  const int codes = (font.last_col - font.first_col + 1) * (font.last_row - font.first_row + 1);
  if (codes <= 0) fail("empty encoding table");
  for (int i = 0; i < codes; ++i)
    font.glyph_of_code.push_back(static_cast<std::uint16_t>(in.u16()));
}

PcfFont read_pcf(const std::string& path) {
  const Bytes file = read_gzip(path);
  Reader toc(file, 0);
  if (toc.i32() != 0x70636601) fail(path + " is not a PCF font");  // "\1fcp"
  const std::int32_t tables = toc.i32();
  std::map<std::uint32_t, std::size_t> offset_of;
  for (std::int32_t i = 0; i < tables; ++i) {
    const auto type = static_cast<std::uint32_t>(toc.i32());
    toc.skip(8);  // format (repeated in the table) and size
    offset_of[type] = static_cast<std::size_t>(toc.i32());
  }
  for (std::uint32_t type : {kPcfProperties, kPcfMetrics, kPcfBitmaps, kPcfBdfEncodings})
    if (!offset_of.count(type)) fail(path + " lacks a required PCF table");
  if (!offset_of.count(kPcfBdfAccelerators) && !offset_of.count(kPcfAccelerators))
    fail(path + " has no accelerator table, so no font ascent and descent");
  PcfFont font;
  read_properties(file, offset_of[kPcfProperties], font);
  const auto accel = offset_of.count(kPcfBdfAccelerators) ? offset_of[kPcfBdfAccelerators]
                                                          : offset_of[kPcfAccelerators];
  read_accelerators(file, accel, font);
  read_metrics(file, offset_of[kPcfMetrics], font);
  read_bitmaps(file, offset_of[kPcfBitmaps], font);
  read_encodings(file, offset_of[kPcfBdfEncodings], font);
  return font;
}

void require_charset(const PcfFont& font, const std::string& path, const std::string& registry) {
  auto it = font.properties.find("CHARSET_REGISTRY");
  std::string found = it == font.properties.end() ? "none" : it->second;
  for (char& c : found) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (found.rfind(registry, 0) != 0)
    fail(path + " has charset " + found + ", expected " + registry);
}

// Places a glyph in a cell of `width` x 16 dots: the font's design box (advance x ascent +
// descent) centred in the cell, the glyph at its bearing and baseline inside that box.
Bytes render_cell(const PcfFont& font, int glyph, int width) {
  constexpr int kHeight = 16;
  const int row_bytes = width / 8;
  Bytes cell(static_cast<std::size_t>(row_bytes * kHeight), 0);
  const Metrics& m = font.metrics[static_cast<std::size_t>(glyph)];
  const Bytes& src = font.rows[static_cast<std::size_t>(glyph)];
  const int src_bytes = (m.right - m.left + 7) / 8;
  const int box_x = (width - m.width) / 2;
  const int box_y = (kHeight - (font.ascent + font.descent)) / 2;
  for (int y = 0; y < m.ascent + m.descent; ++y) {
    const int cy = box_y + font.ascent - m.ascent + y;
    for (int x = 0; x < m.right - m.left; ++x) {
      const int cx = box_x + m.left + x;
      const std::uint8_t byte = src[static_cast<std::size_t>(y * src_bytes + x / 8)];
      if (!(byte & (0x80 >> (x % 8))) || cx < 0 || cx >= width || cy < 0 || cy >= kHeight) continue;
      cell[static_cast<std::size_t>(cy * row_bytes + cx / 8)] |=
          static_cast<std::uint8_t>(0x80 >> (cx % 8));
    }
  }
  return cell;
}

// One two-byte character through iconv to UTF-32; 0 when the converter has no mapping.
std::uint32_t convert_one(iconv_t cd, const char (&bytes)[2]) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in_buffer[2] = {bytes[0], bytes[1]};
  unsigned char out_buffer[8] = {};
  char* in = in_buffer;
  char* out = reinterpret_cast<char*>(out_buffer);
  std::size_t in_left = 2, out_left = sizeof out_buffer;
  if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || in_left != 0 ||
      out_left != 4)
    return 0;
  return out_buffer[0] | out_buffer[1] << 8 | out_buffer[2] << 16 |
         static_cast<std::uint32_t>(out_buffer[3]) << 24;
}

// CP932 first, as it also knows NEC's row 0Dh; EUC-JP for anything it lacks.
std::vector<std::uint16_t> jis_to_unicode_table() {
  iconv_t cp932 = iconv_open("UTF-32LE", "CP932");
  iconv_t euc = iconv_open("UTF-32LE", "EUC-JP");
  if (cp932 == reinterpret_cast<iconv_t>(-1) || euc == reinterpret_cast<iconv_t>(-1))
    fail("the C library lacks the CP932 or EUC-JP converter");
  std::vector<std::uint16_t> table;
  for (int j1 = kJisFirst; j1 < kJisFirst + kJisCount; ++j1)
    for (int j2 = kJisFirst; j2 < kJisFirst + kJisCount; ++j2) {
      const int s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
      const int s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
      const char sjis[2] = {static_cast<char>(s1), static_cast<char>(s2)};
      const char eucjp[2] = {static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
      std::uint32_t u = convert_one(cp932, sjis);
      if (u == 0) u = convert_one(euc, eucjp);
      if (u > 0xFFFF) fail("JIS X 0208 mapped outside the BMP");
      table.push_back(static_cast<std::uint16_t>(u));
    }
  iconv_close(cp932);
  iconv_close(euc);
  return table;
}

template <typename T>
void write_array(std::ofstream& out, const char* declaration, const std::vector<T>& values) {
  out << "const " << declaration << " = {";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out << (i % 16 ? " " : "\n    ") << static_cast<unsigned>(values[i]) << ',';
  }
  out << "\n};\n\n";
}

void set_bit(Bytes& bits, std::size_t index) {
  bits[index / 8] |= static_cast<std::uint8_t>(1 << (index % 8));
}

void write_sources(const PcfFont& half, const PcfFont& full, const std::string& header_path,
                   const std::string& source_path) {
  constexpr std::size_t kFullCodes = kJisCount * kJisCount;
  Bytes half_glyphs, half_present(256 / 8, 0), full_glyphs, full_present((kFullCodes + 7) / 8, 0);
  for (int code = 0; code < 256; ++code) {
    // Shinonome also fills 01h-1Fh with DEC line-drawing glyphs and E0h-FFh with blanks;
    // neither is what a PC-98 shows there, so those codes get the replacement.
    const bool jis_x0201 = (code >= 0x20 && code <= 0x7E) || (code >= 0xA1 && code <= 0xDF);
    const int g = jis_x0201 ? half.glyph(code) : -1;
    const Bytes cell = g < 0 ? Bytes(16, 0) : render_cell(half, g, 8);
    if (g >= 0) set_bit(half_present, static_cast<std::size_t>(code));
    half_glyphs.insert(half_glyphs.end(), cell.begin(), cell.end());
  }
  for (std::size_t i = 0; i < kFullCodes; ++i) {
    const int jis =
        static_cast<int>(((kJisFirst + i / kJisCount) << 8) | (kJisFirst + i % kJisCount));
    const int g = full.glyph(jis);
    const Bytes cell = g < 0 ? Bytes(32, 0) : render_cell(full, g, 16);
    if (g >= 0) set_bit(full_present, i);
    full_glyphs.insert(full_glyphs.end(), cell.begin(), cell.end());
  }

  const std::vector<std::uint16_t> unicode = jis_to_unicode_table();

  std::ofstream header(header_path);
  header << "// Generated by font_convert from the installed xfonts-shinonome. Do not edit.\n"
            "#pragma once\n\n#include <cstdint>\n\nnamespace pc98::font::data {\n\n"
            "inline constexpr int kJisFirst = 0x21;\ninline constexpr int kJisCount = 94;\n\n"
            "// Glyph rows, bit 7 leftmost; a set bit in *_present marks a code the font draws.\n"
            "extern const std::uint8_t half_glyphs[256 * 16];\n"
            "extern const std::uint8_t half_present[256 / 8];\n"
            "extern const std::uint8_t full_glyphs[kJisCount * kJisCount * 32];\n"
            "extern const std::uint8_t full_present[(kJisCount * kJisCount + 7) / 8];\n"
            "extern const std::uint16_t jis_unicode[kJisCount * kJisCount];\n\n"
            "}  // namespace pc98::font::data\n";
  std::ofstream source(source_path);
  source << "// Generated by font_convert from the installed xfonts-shinonome. Do not edit.\n"
            "#include \"font_data.h\"\n\nnamespace pc98::font::data {\n\n";
  write_array(source, "std::uint8_t half_glyphs[256 * 16]", half_glyphs);
  write_array(source, "std::uint8_t half_present[256 / 8]", half_present);
  write_array(source, "std::uint8_t full_glyphs[kJisCount * kJisCount * 32]", full_glyphs);
  write_array(source, "std::uint8_t full_present[(kJisCount * kJisCount + 7) / 8]", full_present);
  write_array(source, "std::uint16_t jis_unicode[kJisCount * kJisCount]", unicode);
  source << "}  // namespace pc98::font::data\n";
  header.flush();
  source.flush();
  if (!header || !source) fail("cannot write " + header_path + " / " + source_path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s HALF.pcf.gz FULL.pcf.gz OUT.h OUT.cpp\n", argv[0]);
    return 2;
  }
  try {
    const PcfFont half = read_pcf(argv[1]);
    require_charset(half, argv[1], "JISX0201");
    const PcfFont full = read_pcf(argv[2]);
    require_charset(full, argv[2], "JISX0208");
    write_sources(half, full, argv[3], argv[4]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "font_convert: %s\n", e.what());
    return 1;
  }
  return 0;
}
