#include "engine/load/heif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/load/heif_probe_samples.h"

namespace ombrisk {
namespace {

Bytes read_fixture(const std::string& name) {
  std::ifstream f(std::filesystem::path(OMBRISK_TEST_DATA) / "heif" / name, std::ios::binary);
  EXPECT_TRUE(f) << name;
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The 16 x 8 pattern every fixture was made from (see tests/data/heif/README.md).
Rgba pattern(std::uint32_t x, std::uint32_t y, bool with_alpha) {
  static constexpr Rgba kBands[4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  Rgba c = kBands[x / 4];
  if (!with_alpha) return c;
  if (y < 4 && x >= 8) c.a = 128;
  if (x == 15 && y == 7) c = {0, 0, 0, 0};
  return c;
}

Rgba at(const OsDecoded& d, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &d.rgba[(std::size_t{y} * d.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Where the upright pixel (x, y) of the decoded image came from in the 16 x 8 pattern.
using SourceOf =
    std::function<std::pair<std::uint32_t, std::uint32_t>(std::uint32_t, std::uint32_t)>;

struct FixtureCase {
  const char* file;
  std::uint32_t width, height;
  bool alpha;
  int tolerance;
  SourceOf source;
};

TEST(OsDecoderProbe, ReportsBothDecodersOnThisSystem) {
  ensure_os_decoder_probe();
  const OsDecoderSupport s = os_decoder_support();
  EXPECT_TRUE(s.heic);
  EXPECT_TRUE(s.avif);
}

TEST(OsDecoderProbe, ConcurrentFirstCallersAllSeeTheResult) {
  std::vector<std::thread> threads;
  std::vector<int> seen(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&seen, i] {
      ensure_os_decoder_probe();
      const OsDecoderSupport s = os_decoder_support();
      seen[i] = s.heic && s.avif;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 8);
}

TEST(OsDecode, ProbeSamplesAreEightByEight) {
  for (auto sample : {heic_probe_sample(), avif_probe_sample()}) {
    auto r = os_decode(sample);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->width, 8u);
    EXPECT_EQ(r->height, 8u);
    EXPECT_EQ(r->rgba.size(), 8u * 8u * 4u);
  }
}

TEST(OsDecode, FixturesComeOutUprightWithTheirPixels) {
  const SourceOf same = [](std::uint32_t x, std::uint32_t y) { return std::pair{x, y}; };
  const FixtureCase cases[] = {
      {"rgba16x8_lossless.heic", 16, 8, true, 2, same},
      {"rgba16x8_lossless.avif", 16, 8, true, 0, same},
      {"rgb16x8.avif", 16, 8, false, 0, same},
      {"rgba16x8_10bit.avif", 16, 8, true, 2, same},
      // A clockwise quarter turn: the pattern's left column becomes the top row.
      {"rot90cw_rgba16x8.heic", 8, 16, true, 2,
       [](std::uint32_t x, std::uint32_t y) {
         return std::pair{y, 7 - x};
       }},
      // An anticlockwise quarter turn: the pattern's right column becomes the top row.
      {"rot90ccw_rgb16x8.avif", 8, 16, false, 0,
       [](std::uint32_t x, std::uint32_t y) {
         return std::pair{15 - y, x};
       }},
      // Orientation comes from the file's transformations only; an Exif orientation is a note.
      {"exif_orientation6_rgba16x8.heic", 16, 8, true, 2, same},
      {"mirror_rgba16x8.heic", 16, 8, true, 2,
       [](std::uint32_t x, std::uint32_t y) {
         return std::pair{15 - x, y};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = os_decode(read_fixture(c.file));
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->width, c.width);
    ASSERT_EQ(r->height, c.height);
    ASSERT_EQ(r->rgba.size(), std::size_t{c.width} * c.height * 4);
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        const auto [sx, sy] = c.source(x, y);
        const Rgba want = pattern(sx, sy, c.alpha);
        const Rgba got = at(*r, x, y);
        EXPECT_EQ(got.a, want.a) << x << "," << y;
        if (want.a == 0) continue;  // colour under full transparency is free
        EXPECT_NEAR(got.r, want.r, c.tolerance) << x << "," << y;
        EXPECT_NEAR(got.g, want.g, c.tolerance) << x << "," << y;
        EXPECT_NEAR(got.b, want.b, c.tolerance) << x << "," << y;
      }
    }
  }
}

TEST(OsDecode, ThreadsDecodeAtTheSameTime) {
  const Bytes heic = read_fixture("rgba16x8_lossless.heic");
  const Bytes avif = read_fixture("rgba16x8_lossless.avif");
  const auto heic_alone = os_decode(heic);
  const auto avif_alone = os_decode(avif);
  ASSERT_TRUE(heic_alone.ok() && avif_alone.ok());
  std::vector<std::thread> threads;
  std::vector<int> same(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      const bool use_heic = i % 2 == 0;
      const auto r = os_decode(use_heic ? heic : avif);
      same[i] = r.ok() && r->rgba == (use_heic ? heic_alone : avif_alone)->rgba;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(same.begin(), same.end(), 1), 8);
}

TEST(OsDecode, PremultipliedAlphaComesOutStraight) {
  auto r = os_decode(read_fixture("premultiplied8x8.avif"));
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->rgba.size(), 8u * 8u * 4u);
  for (std::uint32_t i = 0; i < 64; ++i) {
    const Rgba got = at(*r, i % 8, i / 8);
    EXPECT_EQ(got.a, 128);
    EXPECT_NEAR(got.r, 64, 1);
    EXPECT_NEAR(got.g, 100, 1);
    EXPECT_NEAR(got.b, 32, 1);
  }
}

TEST(OsDecode, SeveralImagesGiveThePrimaryOnly) {
  auto r = os_decode(read_fixture("two_images.heic"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->width, 16u);
  EXPECT_EQ(r->height, 8u);
}

void expect_system_message(const Result<OsDecoded>& r, std::string_view step) {
  ASSERT_FALSE(r.ok());
  const std::string prefix = "The system couldn't " + std::string(step) + ": ";
  EXPECT_EQ(r.error().rfind(prefix, 0), 0u) << r.error();
  EXPECT_GT(r.error().size(), prefix.size()) << "the library's message is missing";
  EXPECT_FALSE(std::isspace(static_cast<unsigned char>(r.error().back()))) << r.error();
}

TEST(OsDecode, BrokenFilesFailWithTheSystemMessage) {
  const Bytes avif = read_fixture("rgba16x8_lossless.avif");
  const Bytes heic = read_fixture("rgba16x8_lossless.heic");

  expect_system_message(os_decode({}), "decode the image");
  expect_system_message(
      os_decode(Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}),
      "decode the image");
  // Cut inside the coded data: the container reads, the codec cannot finish.
  expect_system_message(os_decode(std::span(avif).first(avif.size() - 40)), "decode the image");
  expect_system_message(os_decode(std::span(heic).first(heic.size() / 2)), "decode the image");

  // Garbage in the coded data of the colour item.
  Bytes damaged = avif;
  for (std::size_t i = damaged.size() - 120; i < damaged.size(); ++i) damaged[i] ^= 0x5A;
  auto r = os_decode(damaged);
  if (!r.ok()) expect_system_message(r, "decode the image");
}

// Every prefix of a valid file must end in a clean answer, never a crash (run under ASan).
TEST(OsDecode, EveryTruncationIsHandled) {
  const Bytes avif = read_fixture("rgba16x8_lossless.avif");
  for (std::size_t n = 0; n < avif.size(); n += 7) {
    auto r = os_decode(std::span(avif).first(n));
    if (!r.ok()) {
      EXPECT_EQ(r.error().rfind("The system couldn't ", 0), 0u) << r.error();
    }
  }
}

// Rewrites every ispe (image spatial extents) property to the given size.
Bytes with_extents(Bytes file, std::uint32_t w, std::uint32_t h) {
  const std::string_view tag = "ispe";
  for (std::size_t i = 0; i + 16 <= file.size(); ++i) {
    if (std::equal(tag.begin(), tag.end(), file.begin() + static_cast<std::ptrdiff_t>(i))) {
      // box type, 4 bytes version and flags, then width and height big-endian
      for (int k = 0; k < 4; ++k) {
        file[i + 8 + k] = static_cast<std::uint8_t>(w >> (24 - 8 * k));
        file[i + 12 + k] = static_cast<std::uint8_t>(h >> (24 - 8 * k));
      }
    }
  }
  return file;
}

TEST(OsDecode, HugeStatedSizeIsRefusedBeforeDecoding) {
  // 20000 x 20000 RGBA is 1.6 GB: well past the buffer limit, inside libheif's own limits.
  auto r = os_decode(with_extents(read_fixture("rgba16x8_lossless.avif"), 20000, 20000));
  expect_system_message(r, "decode the image");
  EXPECT_NE(r.error().find("too large"), std::string::npos) << r.error();
}

TEST(OsDecode, GridCanvasLargerThanTheStatedSizeIsRefused) {
  // The HEIC sample is a one-tile grid; its description sits in the idat box as version, flags,
  // rows - 1, columns - 1, then 16-bit width and height. Claim 26985 x 28262 there while the
  // extents still say 8 x 8: libheif would allocate gigabytes for that canvas.
  Bytes file(heic_probe_sample().begin(), heic_probe_sample().end());
  const std::string_view tag = "idat";
  auto it = std::search(file.begin(), file.end(), tag.begin(), tag.end());
  ASSERT_NE(it, file.end());
  const std::size_t grid = static_cast<std::size_t>(it - file.begin()) + 4;
  ASSERT_EQ(file[grid], 0);      // version 0
  ASSERT_EQ(file[grid + 1], 0);  // 16-bit sizes
  file[grid + 4] = 0x69, file[grid + 5] = 0x69, file[grid + 6] = 0x6E, file[grid + 7] = 0x66;
  expect_system_message(os_decode(file), "decode the image");
}

}  // namespace
}  // namespace ombrisk
