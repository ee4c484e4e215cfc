/*
 * Checks decode_bmp on hand-built files. build() serialises a BmpLayout into a 14-byte file
 * header, an information header of the chosen size, any masks and palette, and then the pixel
 * data, with total size and pixel offset computed from those parts. The tests cover palette depths
 * in both row orders, direct-colour bit-field layouts, the 12-byte core header, RLE8 and RLE4, and
 * malformed files that must fail with a given message prefix. Decoded pixels are compared as Px
 * lists starting from the top row.
 */
#include <gtest/gtest.h>

// Layouts below name only the fields that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <array>

#include "common/decoded_pixels.h"
#include "engine/load/decoders.h"

namespace ombrisk {
namespace {

using test::put16;
using test::put32;
using test::starts_with;

// The defaults are a 40-byte header, 24 bits per pixel and no compression. header_masks are
// written only as far as header_size leaves room, while masks_after are appended as separate bytes
// after the header.
struct BmpLayout {
  std::uint32_t header_size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bpp = 24;
  std::uint32_t compression = 0;
  std::array<std::uint32_t, 4> header_masks{};       // written when the header has room
  std::vector<std::uint32_t> masks_after;            // after a 40-byte header
  std::vector<std::array<std::uint8_t, 3>> palette;  // red, green, blue
  std::uint32_t colors_used = 0;
  Bytes data;
};

// For the 12-byte core header, width and height are written as 16-bit values. Otherwise the
// 40-byte layout is written, followed by up to four masks while they fit inside header_size, and
// then zeros up to that size. Palette entries are stored as blue, green, red, with a fourth zero
// byte except in the core layout. The pixel offset is 14 plus the header, masks and palette bytes.
Bytes build(const BmpLayout& s) {
  Bytes h;
  put32(h, s.header_size);
  if (s.header_size == 12) {
    put16(h, static_cast<unsigned>(s.width));
    put16(h, static_cast<unsigned>(s.height));
    put16(h, 1);
    put16(h, s.bpp);
  } else {
    put32(h, static_cast<std::uint32_t>(s.width));
    put32(h, static_cast<std::uint32_t>(s.height));
    put16(h, 1);
    put16(h, s.bpp);
    put32(h, s.compression);
    put32(h, static_cast<std::uint32_t>(s.data.size()));
    put32(h, 2835);
    put32(h, 2835);
    put32(h, s.colors_used);
    put32(h, 0);
    // With header_size 56, 40 + 4 × 4 = 56, so all four masks are written. With 40, none are.
    for (int i = 0; i < 4 && h.size() + 4 <= s.header_size; ++i) put32(h, s.header_masks[i]);
    h.resize(s.header_size, 0);
  }
  for (auto m : s.masks_after) put32(h, m);
  for (auto c : s.palette) {
    h.insert(h.end(), {c[2], c[1], c[0]});
    if (s.header_size != 12) h.push_back(0);
  }
  Bytes file = {'B', 'M'};
  put32(file, static_cast<std::uint32_t>(14 + h.size() + s.data.size()));
  put32(file, 0);
  put32(file, static_cast<std::uint32_t>(14 + h.size()));
  file.insert(file.end(), h.begin(), h.end());
  file.insert(file.end(), s.data.begin(), s.data.end());
  return file;
}

using test::pixels_of;
using test::Px;

// On failure this records the decoder's error text and returns an empty Decoded, so the later
// comparison fails instead of dereferencing an error.
Decoded decode_ok(const BmpLayout& layout) {
  auto d = decode_bmp(build(layout));
  EXPECT_TRUE(d) << d.error();
  return d ? std::move(*d) : Decoded{};
}

const Px kR = {255, 0, 0, 255}, kG = {0, 255, 0, 255}, kB = {0, 0, 255, 255},
         kW = {255, 255, 255, 255}, kK = {0, 0, 0, 255}, kNone = {0, 0, 0, 0};
const std::vector<std::array<std::uint8_t, 3>> kPalette = {
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// 3 × 2 images, top row R G B, bottom row W K R; rows padded to 4 bytes.
TEST(BmpDecode, PaletteDepthsBottomUpAndTopDown) {
  struct Case {
    std::uint16_t bpp;
    Bytes bottom_row, top_row;
  };
  // Rows are 3 pixels padded to 4 bytes. At 4 bits, 0x01 0x20 gives indices 0 1 2 and 0x35 0x00
  // gives 3 5 0. At 2 bits, 0b00'01'10'00 gives 0 1 2. At 1 bit, 0b010 gives 0 1 0.
  const Case cases[] = {
      // indices: top 0 1 2, bottom 3 (past a 4-entry palette: 5 → black) 0
      {8, {3, 5, 0, 0}, {0, 1, 2, 0}},
      {4, {0x35, 0x00, 0, 0}, {0x01, 0x20, 0, 0}},
      {2, {0b11'00'00'00, 0, 0, 0}, {0b00'01'10'00, 0, 0, 0}},
      {1, {0b010'00000, 0, 0, 0}, {0b010'00000, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bpp);
    BmpLayout layout{.width = 3, .height = 2, .bpp = c.bpp, .palette = kPalette};
    if (c.bpp == 1) layout.palette = {{0, 0, 0}, {255, 255, 255}};
    layout.data = c.bottom_row;
    layout.data.insert(layout.data.end(), c.top_row.begin(), c.top_row.end());
    Decoded up = decode_ok(layout);
    std::vector<Px> expected;
    switch (c.bpp) {
      case 8:
        expected = {kR, kG, kB, kW, kK, kR};
        break;
      case 4:
        expected = {kR, kG, kB, kW, kK, kR};
        break;
      // The 2-bit bottom byte 0b11'00'00'00 reads as indices 3, 0, 0, hence W R R.
      case 2:
        expected = {kR, kG, kB, kW, kR, kR};
        break;
      case 1:
        // Both 1-bit rows read 0 1 0 against the black and white palette.
        expected = {kK, kW, kK, kK, kW, kK};
        break;
    }
    EXPECT_EQ(pixels_of(up), expected);
    // Every pixel is covered by opaque palette colours, so no alpha is reported.
    EXPECT_FALSE(up.has_alpha);

    // The same rows stored top-down.
    layout.height = -2;
    layout.data = c.top_row;
    layout.data.insert(layout.data.end(), c.bottom_row.begin(), c.bottom_row.end());
    EXPECT_EQ(pixels_of(decode_ok(layout)), expected);
  }
}

TEST(BmpDecode, DirectColourLayouts) {
  struct Case {
    const char* name;
    BmpLayout layout;
    std::vector<Px> expected;
    bool alpha;
  };
  // In the 5-5-5 case, 0x7fff sets every field to 31, giving white, and 0x0010 puts 16 of 31 in
  // blue, which scales to 132. Without masks, the 32-bit bytes 1 2 3 are read as blue, green, red.
  // In 5-6-5, 0x07e0 is full green and 0xf81f is red plus blue. In the 4-4-4-4 case, 0x8a5f splits
  // into a, 5, f and 8, each nibble doubled into a byte. The V5 case has an alpha mask, so its
  // second, all-zero pixel is fully transparent.
  const Case cases[] = {
      {"24-bit",
       {.width = 2, .height = 1, .bpp = 24, .data = {0, 0, 255, 255, 0, 0, 0, 0}},
       {kR, kB},
       false},
      {"16-bit 5-5-5 by default",
       {.width = 2, .height = 1, .bpp = 16, .data = {0xff, 0x7f, 0x10, 0x00}},
       {kW, {0, 0, 132, 255}},
       false},
      {"32-bit without masks ignores the fourth byte",
       {.width = 1, .height = 1, .bpp = 32, .data = {1, 2, 3, 4}},
       {{3, 2, 1, 255}},
       false},
      {"16-bit 5-6-5 masks after the header",
       {.width = 2,
        .height = 1,
        .bpp = 16,
        .compression = 3,
        .masks_after = {0xf800, 0x07e0, 0x001f},
        .data = {0xe0, 0x07, 0x1f, 0xf8}},
       {kG, {255, 0, 255, 255}},
       false},
      {"32-bit alpha bit fields after the header",
       {.width = 1,
        .height = 1,
        .bpp = 32,
        .compression = 6,
        .masks_after = {0xff0000, 0xff00, 0xff, 0xff000000},
        .data = {3, 2, 1, 0x80}},
       {{1, 2, 3, 0x80}},
       true},
      {"V3 header with a 4-4-4-4 alpha mask",
       {.header_size = 56,
        .width = 1,
        .height = 1,
        .bpp = 16,
        .compression = 3,
        .header_masks = {0x0f00, 0x00f0, 0x000f, 0xf000},
        .data = {0x5f, 0x8a, 0, 0}},
       {{0xaa, 0x55, 0xff, 0x88}},
       true},
      {"V5 header, top-down",
       {.header_size = 124,
        .width = 1,
        .height = -2,
        .bpp = 32,
        .compression = 3,
        .header_masks = {0xff0000, 0xff00, 0xff, 0xff000000},
        .data = {0, 0, 255, 255, 0, 0, 0, 0}},
       {kR, kNone},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = decode_ok(c.layout);
    EXPECT_EQ(pixels_of(d), c.expected);
    EXPECT_EQ(d.has_alpha, c.alpha);
  }
}

TEST(BmpDecode, Os2CoreHeaderHasThreeBytePaletteEntries) {
  // The core header uses three-byte palette entries. Indices 2 and 1 give blue and green, and the
  // last two bytes pad the row to 4.
  BmpLayout layout{.header_size = 12,
                   .width = 2,
                   .height = 1,
                   .bpp = 8,
                   .palette = kPalette,
                   .data = {2, 1, 0, 0}};
  EXPECT_EQ(pixels_of(decode_ok(layout)), (std::vector<Px>{kB, kG}));
}

TEST(BmpDecode, Rle8RunsLiteralsDeltasAndSkippedPixels) {
  // 4 × 3, bottom-up. Row 0 (bottom): run of 2 × index 1, literal 3 indices (padded), EOL.
  // Row 1: delta (+1, +1) lands on row 2 column 1; run of 1 × index 2; EOF.
  BmpLayout layout{.width = 4,
                   .height = 3,
                   .bpp = 8,
                   .compression = 1,
                   .palette = kPalette,
                   .data = {2, 1, 0, 3, 0, 3, 2, 0, 0, 0, 0, 2, 1, 1, 1, 2, 0, 1}};
  // Bytes 0 3 0 3 2 0 are a literal of three indices, 0 3 2, plus a pad byte. The row is only 4
  // wide, so the literal's index 2 appears nowhere in the output, and the later run of index 2 is
  // what puts blue in the top row.
  Decoded d = decode_ok(layout);
  EXPECT_TRUE(d.has_alpha);  // pixels left out by the data stay transparent
  EXPECT_EQ(pixels_of(d), (std::vector<Px>{kNone, kB, kNone, kNone,     // top
                                           kNone, kNone, kNone, kNone,  // middle
                                           kG, kG, kR, kW}));           // bottom
}

TEST(BmpDecode, Rle4AlternatesNibbles) {
  // 6 × 1: run of 3 alternating 0/1, then a literal of 3 indices 2, 3, 1, EOF.
  BmpLayout layout{.width = 6,
                   .height = 1,
                   .bpp = 4,
                   .compression = 2,
                   .palette = kPalette,
                   .data = {3, 0x01, 0, 3, 0x23, 0x10, 0, 1}};
  // The run byte 0x01 alternates indices 0 and 1 for three pixels, giving R G R. The literal
  // nibbles 2 3 1 give B W G. All six pixels are covered, so there is no alpha.
  Decoded d = decode_ok(layout);
  EXPECT_FALSE(d.has_alpha);
  EXPECT_EQ(pixels_of(d), (std::vector<Px>{kR, kG, kR, kB, kW, kG}));
}

TEST(BmpDecode, BadFilesFailWithoutLargeAllocations) {
  struct Case {
    const char* name;
    Bytes file;
    const char* message_start;
  };
  auto big = [](std::int32_t w, std::int32_t h, std::uint16_t bpp, std::uint32_t comp) {
    return build({.width = w, .height = h, .bpp = bpp, .compression = comp, .data = {0, 0}});
  };
  Bytes cut_header = build({.width = 1, .height = 1, .data = {0, 0, 0, 0}});
  // 30 bytes leave only 16 of the 40 information-header bytes.
  cut_header.resize(30);
  Bytes offset_past_end = build({.width = 1, .height = 1, .data = {0, 0, 0, 0}});
  // Byte 10 is the low byte of the pixel offset. 0xff moves it from 54 to 255, past the 58-byte
  // file.
  offset_past_end[10] = 0xff;
  // The big cases hold only two data bytes. A 1000 × 100000 image at 24 bits claims 300,000,000
  // bytes of rows and is reported as truncated, while 100000 × 100000 hits the memory limit. The
  // 64 × 64 RLE data is a lone end-of-line with no end-of-bitmap.
  const Case cases[] = {
      {"header cut short", cut_header, "The BMP header is truncated"},
      {"unknown header size", build({.header_size = 44, .width = 1, .height = 1}),
       "Unsupported BMP header size 44"},
      {"zero width", build({.width = 0, .height = 1}), "Invalid BMP size"},
      {"most negative height", build({.width = 1, .height = INT32_MIN}), "Invalid BMP size"},
      {"odd depth", build({.width = 1, .height = 1, .bpp = 7}), "Unsupported BMP bit depth 7"},
      {"RLE8 at 4 bits", build({.width = 1, .height = 1, .bpp = 4, .compression = 1}),
       "Invalid BMP bit depth 4 for RLE data"},
      {"embedded JPEG", build({.width = 1, .height = 1, .compression = 4}),
       "BMP files holding JPEG data are not supported"},
      {"lying height", big(1000, 100000, 24, 0), "The BMP pixel data is truncated"},
      {"lying size beyond the limit", big(100000, 100000, 24, 0), "Memory limit exceeded"},
      {"RLE beyond the limit", big(100000, -100000, 8, 1), "Memory limit exceeded"},
      {"RLE without its end", big(64, 64, 8, 1), "The BMP pixel data is truncated"},
      {"pixel offset past the end", offset_past_end, "The BMP file holds no pixel data"},
      {"bit fields cut short",
       build({.width = 1, .height = 1, .bpp = 32, .compression = 3, .masks_after = {0xff}}),
       "The BMP colour masks are truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = decode_bmp(c.file);
    ASSERT_FALSE(d);
    EXPECT_TRUE(starts_with(d.error(), c.message_start)) << d.error();
  }
}

TEST(BmpDecode, LyingPaletteCountUsesTheEntriesPresent) {
  BmpLayout layout{.width = 2,
                   .height = 1,
                   .bpp = 8,
                   .palette = kPalette,
                   .colors_used = 0x7fffffff,
                   .data = {1, 200, 0, 0}};
  // colors_used claims 0x7fffffff entries, but only four follow before the pixel data. Index 1 is
  // green, and index 200, beyond those four, decodes as black.
  EXPECT_EQ(pixels_of(decode_ok(layout)), (std::vector<Px>{kG, kK}));
}

TEST(BmpDecode, LastRowMayLackItsPadding) {
  // The bottom row 0 0 255 is red in BGR order, followed by one pad byte. The top row 255 0 0 is
  // blue and has no pad, for 7 data bytes in all.
  BmpLayout layout{.width = 1, .height = 2, .bpp = 24, .data = {0, 0, 255, 0, 255, 0, 0}};
  EXPECT_EQ(pixels_of(decode_ok(layout)), (std::vector<Px>{kB, kR}));
}

}  // namespace
}  // namespace ombrisk
