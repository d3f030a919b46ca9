// The page CRC that follows the blocks that changed must always equal the CRC run over the
// whole page afresh: after every kind of write the display makes, on either page, through the
// charger in each of its modes, at the page's first and last blocks and past its shown bytes,
// in each way this processor has; and the frame log, which keeps it with its pages'
// generations, must name the page exactly as zlib does.
#include "run/page_crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "run/frame_log.h"
#include "support/machine_reset.h"

namespace host {
namespace {

using pc98::VideoMemory;
using Random = std::mt19937;

std::uint32_t zlib_page_crc(const VideoMemory& video, int page) {
  uLong crc = crc32(0L, nullptr, 0);
  for (int plane = 0; plane < VideoMemory::kPlanes; ++plane) {
    crc = crc32(crc, video.plane_data(page, plane), static_cast<uInt>(VideoMemory::kPlaneShown));
  }
  return static_cast<std::uint32_t>(crc);
}

IncrementalPageCrc::Planes planes_of(const VideoMemory& video, int page) {
  IncrementalPageCrc::Planes planes{};
  for (int plane = 0; plane < VideoMemory::kPlanes; ++plane) {
    planes[static_cast<std::size_t>(plane)] = video.plane_data(page, plane);
  }
  return planes;
}

int below(Random& random, int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
std::uint8_t any_byte(Random& random) { return static_cast<std::uint8_t>(below(random, 256)); }
pc98::Plane any_plane(Random& random) { return static_cast<pc98::Plane>(below(random, 4)); }

// The charger off, or on in either mode with random planes left alone and a random tile.
void any_charger(VideoMemory& video, Random& random) {
  const int mode = below(random, 3);
  if (mode == 0) {
    video.set_grcg_mode(0);
    return;
  }
  video.set_grcg_mode(static_cast<std::uint8_t>(
      VideoMemory::kGrcgOn | (mode == 1 ? VideoMemory::kGrcgRmw : 0) | below(random, 16)));
  for (int p = 0; p < VideoMemory::kPlanes; ++p) video.write_grcg_tile(any_byte(random));
}

std::size_t any_offset(Random& random) {
  return static_cast<std::size_t>(below(random, static_cast<int>(VideoMemory::kPlaneWindow)));
}

struct WriteKind {
  const char* name;
  void (*write)(VideoMemory& video, Random& random);
};

const WriteKind kWriteKinds[] = {
    {"Byte",
     [](VideoMemory& v, Random& r) {
       any_charger(v, r);
       v.write8(any_plane(r), any_offset(r), any_byte(r));
     }},
    {"Fill",
     [](VideoMemory& v, Random& r) {
       any_charger(v, r);
       v.fill(any_plane(r), any_offset(r), static_cast<std::size_t>(below(r, 40000)), any_byte(r));
     }},
    {"Span",
     [](VideoMemory& v, Random& r) {
       any_charger(v, r);
       v.write_span(any_plane(r), any_offset(r), static_cast<std::size_t>(1 + below(r, 80)),
                    any_byte(r), any_byte(r));
     }},
    {"Column",
     [](VideoMemory& v, Random& r) {
       any_charger(v, r);
       v.write_column(any_plane(r), any_offset(r), static_cast<std::size_t>(1 + below(r, 400)),
                      any_byte(r));
     }},
    // The first and last 16-byte blocks of each plane; the page's very last block is the one
    // the sums take apart.
    {"PlaneEnds",
     [](VideoMemory& v, Random& r) {
       any_charger(v, r);
       const auto at = static_cast<std::size_t>(below(r, 16));
       v.write8(any_plane(r), below(r, 2) ? at : VideoMemory::kPlaneShown - 1 - at, any_byte(r));
     }},
    // Bytes the CPU can write but the display never shows: the CRC stays as it was.
    {"PastTheShownBytes",
     [](VideoMemory& v, Random& r) {
       any_charger(v, r);
       v.write8(any_plane(r),
                VideoMemory::kPlaneShown +
                    static_cast<std::size_t>(below(
                        r, static_cast<int>(VideoMemory::kPlaneWindow - VideoMemory::kPlaneShown))),
                any_byte(r));
     }},
    // A play frame: the page cleared through the charger, its border and a few discs' rows.
    {"ClearAndRedraw",
     [](VideoMemory& v, Random& r) {
       v.set_grcg_mode(VideoMemory::kGrcgOn | VideoMemory::kGrcgRmw);
       for (int p = 0; p < VideoMemory::kPlanes; ++p) v.write_grcg_tile(0);
       v.fill(pc98::kBlue, 0, VideoMemory::kPlaneShown, 0xFF);
       for (int p = 0; p < VideoMemory::kPlanes; ++p) v.write_grcg_tile(p % 2 ? 0 : 0xFF);
       v.write_column(pc98::kBlue, 0, 400, 0x80);
       v.write_column(pc98::kBlue, 79, 400, 0x01);
       for (int disc = 0; disc < 6; ++disc) {
         const int colour = 1 + below(r, 15);
         for (int p = 0; p < VideoMemory::kPlanes; ++p) {
           v.write_grcg_tile(colour & (1 << p) ? 0xFF : 0);
         }
         const std::size_t centre = any_offset(r);
         for (std::size_t row = 0; row < 16; ++row) {
           v.write_span(pc98::kBlue, centre + row * VideoMemory::kRowBytes, 3, 0x0F, 0xF0);
         }
       }
     }},
    {"PowerOn", [](VideoMemory& v, Random&) { v.power(); }},
};

void PrintTo(const WriteKind& kind, std::ostream* out) { *out << kind.name; }

// Which kind of write, and which way of following them.
using Case = std::tuple<WriteKind, PageCrcWay>;

class PageCrcAfterWrites : public testing::TestWithParam<Case> {};

// Rounds of 0 to 7 writes of the kind, each on a random page, then one page read: by the
// tracker, which has seen the other page and the rounds before, and afresh.
TEST_P(PageCrcAfterWrites, EqualsTheCrcOfTheWholePage) {
  const auto& [kind, way] = GetParam();
  Random random(20270104);
  VideoMemory video;
  IncrementalPageCrc crc(way);
  // The first reading, of a page with content, starts the tracker.
  for (int i = 0; i < 50; ++i) kWriteKinds[1].write(video, random);
  ASSERT_EQ(crc.crc(planes_of(video, 0)), zlib_page_crc(video, 0));
  for (int round = 0; round < 400; ++round) {
    for (int writes = below(random, 8); writes > 0; --writes) {
      video.set_draw_page(static_cast<std::uint8_t>(below(random, 2)));
      kind.write(video, random);
    }
    const int page = below(random, 2);
    ASSERT_EQ(crc.crc(planes_of(video, page)), zlib_page_crc(video, page))
        << kind.name << ", round " << round << ", page " << page;
  }
}

const char* way_name(PageCrcWay way) {
  static const char* const kWays[] = {"Tables", "Folding128", "Folding256", "Folding512"};
  return kWays[static_cast<int>(way)];
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
  return std::string(std::get<0>(info.param).name) + "By" + way_name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryWriteAndWay, PageCrcAfterWrites,
                         testing::Combine(testing::ValuesIn(kWriteKinds),
                                          testing::ValuesIn(page_crc_ways_here())),
                         case_name);

// A page that is zero but for one byte, in every 16-byte block of the page (a byte at each
// place within a block in turn, and each plane's first and last byte), has the CRC that zlib
// gives by combining the runs before and after it: no block is moved from the wrong place.
TEST(PageCrc, EveryBlockOfThePageCounts) {
  constexpr std::size_t kPage = VideoMemory::kPlanes * VideoMemory::kPlaneShown;
  std::vector<uLong> zeros(kPage + 1);  // zlib's CRC of n zero bytes
  zeros[0] = crc32(0L, nullptr, 0);
  const Bytef zero = 0;
  for (std::size_t n = 0; n < kPage; ++n) zeros[n + 1] = crc32(zeros[n], &zero, 1);
  std::vector<std::size_t> places;
  for (std::size_t block = 0; block < kPage / 16; ++block)
    places.push_back(block * 16 + block % 16);
  for (std::size_t plane = 0; plane < VideoMemory::kPlanes; ++plane) {
    places.push_back(plane * VideoMemory::kPlaneShown);
    places.push_back((plane + 1) * VideoMemory::kPlaneShown - 1);
  }
  for (const PageCrcWay way : page_crc_ways_here()) {
    VideoMemory video;
    IncrementalPageCrc crc(way);
    ASSERT_EQ(crc.crc(planes_of(video, 0)), zeros[kPage]);
    for (const std::size_t place : places) {
      const auto plane = static_cast<pc98::Plane>(place / VideoMemory::kPlaneShown);
      const std::size_t at = place % VideoMemory::kPlaneShown;
      const auto value = static_cast<Bytef>(place % 255 + 1);
      video.write8(plane, at, value);
      const std::size_t after = kPage - place - 1;
      const uLong expected = crc32_combine(crc32_combine(zeros[place], crc32(0L, &value, 1), 1),
                                           zeros[after], static_cast<z_off_t>(after));
      ASSERT_EQ(crc.crc(planes_of(video, 0)), static_cast<std::uint32_t>(expected))
          << way_name(way) << ", plane " << plane << ", byte " << at;
      video.write8(plane, at, 0);
    }
  }
}

// The frame log's "crc" follows both pages through their generations: a page written since
// its last line is read again, one left alone keeps its CRC.
TEST(PageCrc, TheFrameLogNamesEachPageAsZlibDoes) {
  pc98::reset_machine();
  pc98::Machine& machine = pc98::machine();
  Random random(7);
  FrameLog log;
  for (int blank = 0; blank < 300; ++blank) {
    for (int writes = below(random, 4); writes > 0; --writes) {
      machine.video.set_draw_page(static_cast<std::uint8_t>(below(random, 2)));
      const WriteKind& kind = kWriteKinds[static_cast<std::size_t>(
          below(random, static_cast<int>(std::size(kWriteKinds))))];
      kind.write(machine.video, random);
    }
    machine.video.set_display_page(static_cast<std::uint8_t>(below(random, 2)));
    char crc[24];
    std::snprintf(crc, sizeof crc, "\"crc\":\"%08x\"",
                  zlib_page_crc(machine.video, machine.video.display_page()));
    ASSERT_NE(log.line(machine).find(crc), std::string::npos) << "blank " << blank;
    machine.clock.advance();
  }
}

}  // namespace
}  // namespace host
