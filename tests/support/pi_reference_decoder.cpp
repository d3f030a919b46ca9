/*
 * Decodes a Pi file in two stages: the header byte by byte, then the pixel stream bit by bit from
 * where the header stopped. The stream is a series of recorded steps, each a position code
 * followed by a copy length or, when the code repeats the last copy's, by colours spelled out.
 * Colours are looked up in move-to-front tables, one per left neighbour, and pixels form one long
 * line without row breaks. A Failure ends the work, and decode() returns its text with what was
 * recorded so far.
 */
#include "support/pi_reference_decoder.h"

#include <stdexcept>

namespace pi_reference {
namespace {

// Its own type, so that decode() catches only what a bad file causes.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Reader {
 public:
  Reader(const Bytes& file, std::size_t byte) : file_(file), bit_(byte * 8) {}
  unsigned bit() {
    if (bit_ >= file_.size() * 8) throw Failure("read past the end of the file");
    const unsigned b = (file_[bit_ / 8] >> (7 - bit_ % 8)) & 1;
    ++bit_;
    return b;
  }
  // n may be 0, which reads nothing and gives 0; the length code for one unit needs that.
  std::uint64_t bits(unsigned n) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = v << 1 | bit();
    return v;
  }
  std::size_t position() const { return bit_; }

 private:
  const Bytes& file_;
  std::size_t bit_;
};

std::uint8_t byte_at(const Bytes& f, std::size_t& at) {
  if (at >= f.size()) throw Failure("the header ends early");
  return f[at++];
}

unsigned be16_at(const Bytes& f, std::size_t& at) {
  // Two statements, because the order of two calls within one expression is not fixed.
  const unsigned hi = byte_at(f, at);
  return hi << 8 | byte_at(f, at);
}

void read_header(const Bytes& f, Decoded& d, std::size_t& at) {
  if (byte_at(f, at) != 'P' || byte_at(f, at) != 'i') throw Failure("no signature");
  for (std::uint8_t b; (b = byte_at(f, at)) != 0x1A;) d.comment.push_back(b);
  for (std::uint8_t b; (b = byte_at(f, at)) != 0x00;) d.dummy.push_back(b);
  d.mode = byte_at(f, at);
  d.aspect_n = byte_at(f, at);
  d.aspect_m = byte_at(f, at);
  d.planes = byte_at(f, at);
  for (int i = 0; i < 4; ++i) d.saver += static_cast<char>(byte_at(f, at));
  const unsigned length = be16_at(f, at);
  for (unsigned i = 0; i < length; ++i) d.extension.push_back(byte_at(f, at));
  d.width = be16_at(f, at);
  d.height = be16_at(f, at);
  if (d.planes != 4 && d.planes != 8) throw Failure("planes neither 4 nor 8");
  if (d.width == 0 || d.height == 0) throw Failure("empty picture");
  // Checking the planes first bounds the shift: 48 palette bytes for 4 planes, 768 for 8.
  if ((d.mode & 0x80) == 0) {
    for (unsigned i = 0; i < (3u << d.planes); ++i) d.palette.push_back(byte_at(f, at));
  }
}

class Picture {
 public:
  Picture(const Decoded& d) : width_(d.width), total_(std::int64_t{d.width} * d.height) {
    const unsigned n = 1u << d.planes;
    planes_ = d.planes;
    tables_.assign(n, std::vector<unsigned>(n));
    for (unsigned c = 0; c < n; ++c) {
      for (unsigned k = 0; k < n; ++k) tables_[c][k] = (c + n - k) % n;
    }
  }

  // Index code: 1x, or 0, up to planes-2 one-bits (ended by a 0 below the last group), and
  // j+1 bits; then the colour moves to the front of its table.
  unsigned colour(Reader& in, unsigned left) {
    unsigned k = 0;
    if (in.bit() == 1) {
      k = in.bit();
    } else {
      // With 4 planes, the bits 1, 1, 011 after the first 0 give j = 2 and k = 8 + 3 = 11.
      unsigned j = 0;
      while (j < planes_ - 2 && in.bit() == 1) ++j;
      k = (1u << (j + 1)) + static_cast<unsigned>(in.bits(j + 1));
    }
    std::vector<unsigned>& t = tables_[left];
    const unsigned c = t.at(k);
    t.erase(t.begin() + k);
    t.insert(t.begin(), c);
    return c;
  }

  // Pixel p of the long line; before the picture the seeds alternate, c0 at even p.
  unsigned pixel(std::int64_t p) const {
    // An odd negative p leaves a remainder of -1, so the test has to be against 0.
    if (p < 0) return (p % 2 == 0) ? c0 : c1;
    return line_.at(static_cast<std::size_t>(p));
  }
  std::int64_t done() const { return static_cast<std::int64_t>(line_.size()); }
  void put(unsigned c) { line_.push_back(static_cast<std::uint8_t>(c)); }

  std::int64_t width_, total_;
  unsigned planes_ = 4, c0 = 0, c1 = 0;
  std::vector<std::vector<unsigned>> tables_;
  Bytes line_;
};

void read_pixels(Reader& in, Decoded& d) {
  Picture pic(d);
  pic.c0 = pic.colour(in, 0);
  pic.c1 = pic.colour(in, pic.c0);
  int prev = -1;  // the code of the last copy; none after colours
  while (pic.done() < pic.total_) {
    int pos = static_cast<int>(in.bits(2));
    if (pos == 3) pos = 3 + static_cast<int>(in.bit());
    Step step;
    step.position = pos;
    step.at = pic.done();
    // Never so for the first step or straight after literals, where prev is -1.
    if (pos == prev) {
      step.literal = true;
      // The count is tested before the bit, so no continuation bit is read after the last unit.
      do {
        pic.put(pic.colour(in, pic.pixel(pic.done() - 1)));
        pic.put(pic.colour(in, pic.pixel(pic.done() - 1)));
        ++step.units;
      } while (pic.done() < pic.total_ && in.bit() == 1);
      prev = -1;
    } else {
      unsigned j = 0;
      // Bits 110 01 give j = 2 and 4 + 1 = 5 units, or 10 pixels. The limit keeps the shift below
      // 64 bits.
      while (in.bit() == 1) {
        if (++j > 40) throw Failure("length code too long");
      }
      step.units = (std::uint64_t{1} << j) + in.bits(j);
      const std::int64_t w = pic.width_;
      const std::int64_t offsets[5] = {pic.pixel(step.at - 1) == pic.pixel(step.at - 2) ? 2 : 4, w,
                                       2 * w, w - 1, w + 1};
      step.offset = offsets[pos];
      step.from = step.at - step.offset;
      if (step.offset == 0) throw Failure("a copy from the pixel itself");
      // One pixel at a time, since a copy may read what it has just written: offset 2 repeats the
      // last two pixels.
      for (std::uint64_t i = 0; i < 2 * step.units && pic.done() < pic.total_; ++i) {
        pic.put(pic.pixel(pic.done() - step.offset));
      }
      prev = pos;
    }
    d.steps.push_back(step);
  }
  pic.line_.resize(static_cast<std::size_t>(pic.total_));  // the spare pixel of an odd count
  d.pixels = pic.line_;
}

}  // namespace

Decoded decode(const Bytes& file) {
  Decoded d;
  try {
    std::size_t at = 0;
    read_header(file, d, at);
    d.stream_start = at;
    Reader in(file, at);
    read_pixels(in, d);
    // The reader counts from the start of the file, so the header's bits come off.
    d.bits_used = in.position() - at * 8;
    d.bits_after = file.size() * 8 - in.position();
    for (std::size_t b = in.position(); b < file.size() * 8; ++b) {
      if ((file[b / 8] >> (7 - b % 8)) & 1) d.zeros_after = false;
    }
  } catch (const Failure& e) {
    d.error = e.what();
  }
  return d;
}

}  // namespace pi_reference
