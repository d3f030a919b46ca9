// PCF reading: gzip, the table of contents, and the properties, accelerator, metrics,
// bitmap and encoding tables.
#include "pcf_font.h"

#include <zlib.h>

#include <cstddef>
#include <stdexcept>
#include <utility>

namespace pcf {

// Parse errors leave by this throw, so read_pcf never returns a half-filled font; font_convert's
// main prints the message and exits 1.
void fail(const std::string& message) { throw std::runtime_error(message); }

namespace {

Bytes read_gzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) fail("cannot open " + path);
  Bytes data;
  std::uint8_t chunk[65536];
  int n = 0;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
  // gzread returns 0 at the end of the data and a negative number on an error, so the last n tells
  // the two apart. The handle is closed before fail can throw.
  const bool ok = n == 0;
  gzclose(file);
  if (!ok) fail("cannot decompress " + path);
  return data;
}

// Bounds-checked reads of one PCF table; the byte order is the table's own.
class Reader {
 public:
  // Keeps a reference, not a copy, so the bytes must outlive the Reader. The start position is not
  // checked here but by the first read or skip.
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
  // Goes through int16_t to extend the sign: FFFFh gives -1 here but 65535 from u16.
  std::int32_t i16() { return static_cast<std::int16_t>(number(2)); }
  std::uint32_t u16() { return number(2); }
  std::int32_t i32() { return static_cast<std::int32_t>(number(4)); }

 private:
  void need(std::size_t n) const {
    // The position is tested first because the unsigned subtraction would wrap if it lay past the
    // end. Subtracting, instead of adding n to pos_, keeps a huge n from overflowing; a negative
    // size cast to size_t is such an n and fails here.
    if (pos_ > data_.size() || data_.size() - pos_ < n) fail("PCF table runs past the file");
  }
  std::uint32_t number(int size) {
    need(static_cast<std::size_t>(size));
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint32_t byte = data_[pos_ + static_cast<std::size_t>(i)];
      // Bytes 12h 34h give 1234h when big-endian (shifts 8, 0) and 3412h when little-endian
      // (shifts 0, 8).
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

// Every table starts with its format word, always little-endian; the rest follows its byte bit.
Reader open_table(const Bytes& file, std::size_t offset, std::uint32_t& format) {
  Reader in(file, offset);
  format = static_cast<std::uint32_t>(in.i32());
  in.set_big_endian(format & kFormatByteMsb);
  return in;
}

// Names and string values are offsets into a pool that follows the records, so the records are
// held raw until the pool's position is known.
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
  // A record takes 9 bytes, so the records are padded to a multiple of 4: 5 of them take 45 bytes
  // and 3 more are skipped.
  if (count & 3) in.skip(static_cast<std::size_t>(4 - (count & 3)));
  const std::int32_t pool_size = in.i32();
  const std::size_t pool = in.pos();
  // Makes sure the pool ends inside the file, since text reads file[p] without the Reader's check.
  in.skip(static_cast<std::size_t>(pool_size));
  // A string ends at its zero byte or at the pool's end; an offset past the pool gives an empty
  // one.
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
  // The compressed form also has a shorter count, 16 bits instead of 32.
  const std::int32_t count = compressed ? in.i16() : in.i32();
  for (std::int32_t i = 0; i < count; ++i) {
    Metrics m;
    if (compressed) {  // unsigned bytes biased by 80h
      // 80h stands for 0, 88h for 8 and 7Eh for -2. The braces below evaluate left to right, so
      // the five reads follow the file's order.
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
  // Swaps the nibbles, then pairs of bits, then neighbouring bits: 01h becomes 10h, 40h and at
  // last 80h.
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Needs font.metrics filled already: the bitmap table gives only where each glyph starts, and its
// width and height come from the metrics entry of the same index.
void read_bitmaps(const Bytes& file, std::size_t offset, PcfFont& font) {
  std::uint32_t format = 0;
  Reader in = open_table(file, offset, format);
  const std::int32_t count = in.i32();
  if (count < 0 || static_cast<std::size_t>(count) != font.metrics.size())
    fail("bitmap and metrics tables disagree on the glyph count");
  std::vector<std::size_t> starts;
  for (std::int32_t i = 0; i < count; ++i) starts.push_back(static_cast<std::size_t>(in.i32()));
  // One total size for each possible row padding; the format's low two bits pick the one that
  // applies to the stored data.
  std::int32_t sizes[4];
  for (auto& s : sizes) s = in.i32();
  // Rows are padded to a multiple of 1, 2, 4 or 8 bytes; the scan unit below has the same choice
  // of sizes.
  const int pad = 1 << (format & 3);
  const int unit = 1 << ((format >> 4) & 3);
  Bytes data(static_cast<std::size_t>(sizes[format & 3]));
  for (auto& b : data) b = in.u8();

  // Bring the data to bit 7 leftmost, first byte leftmost: reverse the bits of each byte when
  // stored LSB first, and swap each scan unit when byte and bit order differ.
  const bool bit_msb = format & kFormatBitMsb, byte_msb = format & kFormatByteMsb;
  if (!bit_msb)
    for (auto& b : data) b = reverse_bits(b);
  // With a unit of 4, bytes 0 1 2 3 become 3 2 1 0; an incomplete unit at the end stays as it is.
  if (bit_msb != byte_msb && unit > 1)
    for (std::size_t i = 0; i + static_cast<std::size_t>(unit) <= data.size();
         i += static_cast<std::size_t>(unit))
      for (int a = 0, z = unit - 1; a < z; ++a, --z)
        std::swap(data[i + static_cast<std::size_t>(a)], data[i + static_cast<std::size_t>(z)]);

  for (std::size_t g = 0; g < starts.size(); ++g) {
    const Metrics& m = font.metrics[g];
    const int row_bytes = (m.right - m.left + 7) / 8;
    // A glyph 13 dots wide needs 2 bytes a row, and with a padding of 4 its rows lie 4 apart. Only
    // the 2 are kept, which is the row size render_cell reckons with.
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
  // Columns and rows both running from 21h to 7Eh give 94 * 94 = 8836 codes.
  const int codes = (font.last_col - font.first_col + 1) * (font.last_row - font.first_row + 1);
  if (codes <= 0) fail("empty encoding table");
  for (int i = 0; i < codes; ++i)
    font.glyph_of_code.push_back(static_cast<std::uint16_t>(in.u16()));
}

}  // namespace

// Takes the row from the high byte and the column from the low one; -1 means no glyph. With both
// ranges starting at 21h and 94 columns, 2422h is entry 3 * 94 + 1 = 283.
int PcfFont::glyph(int code) const {
  const int row = code >> 8, col = code & 0xFF;
  if (row < first_row || row > last_row || col < first_col || col > last_col) return -1;
  const auto index =
      static_cast<std::size_t>((row - first_row) * (last_col - first_col + 1) + (col - first_col));
  const std::uint16_t g = glyph_of_code[index];
  // The range test keeps a bad index in the file from reaching metrics and rows, which callers
  // index with the result.
  return g == kNoGlyph || g >= metrics.size() ? -1 : g;
}

PcfFont read_pcf(const std::string& path) {
  const Bytes file = read_gzip(path);
  Reader toc(file, 0);
  if (toc.i32() != 0x70636601) fail(path + " is not a PCF font");  // "\1fcp"
  const std::int32_t tables = toc.i32();
  // Offsets are gathered first because the tables are read in a fixed order, whatever theirs in
  // the file. If a type is listed twice, the later entry wins.
  std::map<std::uint32_t, std::size_t> offset_of;
  for (std::int32_t i = 0; i < tables; ++i) {
    const auto type = static_cast<std::uint32_t>(toc.i32());
    toc.skip(8);  // format (repeated in the table) and size
    offset_of[type] = static_cast<std::size_t>(toc.i32());
  }
  // Checked before the lookups below, as operator[] would add a missing type with offset 0.
  for (std::uint32_t type : {kPcfProperties, kPcfMetrics, kPcfBitmaps, kPcfBdfEncodings})
    if (!offset_of.count(type)) fail(path + " lacks a required PCF table");
  if (!offset_of.count(kPcfBdfAccelerators) && !offset_of.count(kPcfAccelerators))
    fail(path + " has no accelerator table, so no font ascent and descent");
  PcfFont font;
  read_properties(file, offset_of[kPcfProperties], font);
  const auto accel = offset_of.count(kPcfBdfAccelerators) ? offset_of[kPcfBdfAccelerators]
                                                          : offset_of[kPcfAccelerators];
  read_accelerators(file, accel, font);
  // Must come before read_bitmaps, which sizes the glyphs by these metrics.
  read_metrics(file, offset_of[kPcfMetrics], font);
  read_bitmaps(file, offset_of[kPcfBitmaps], font);
  read_encodings(file, offset_of[kPcfBdfEncodings], font);
  return font;
}

}  // namespace pcf
