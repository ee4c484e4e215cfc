/*
 * Tests the resolution readers for PNG, JPEG, Exif/TIFF and BMP, and source_dpi, which picks a
 * reader by exact format name and also drops out-of-range results. Small builders write each
 * structure by hand: PNG chunks with dummy CRCs, a one-directory TIFF whose rationals follow the
 * directory, JPEG segments closed by a start-of-scan, and a bare 54-byte BMP header. Each reader
 * is checked against a table of expected Dpi values or nullopt. It must also answer every
 * truncated prefix of a valid file without reading past the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/load/dpi.h"

namespace ombrisk {
namespace {

// Little builders for hand-made file structures.
void put8(Bytes& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
// Writes big-endian unless little is set. put32 joins two put16 halves, so 0x12345678 in
// little-endian becomes 78 56 34 12.
void put16(Bytes& b, std::uint32_t v, bool little = false) {
  if (little) {
    put8(b, v), put8(b, v >> 8);
  } else {
    put8(b, v >> 8), put8(b, v);
  }
}
void put32(Bytes& b, std::uint32_t v, bool little = false) {
  if (little) {
    put16(b, v & 0xFFFF, true), put16(b, v >> 16, true);
  } else {
    put16(b, v >> 16), put16(b, v & 0xFFFF);
  }
}
void put_text(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// PNG: signature, then chunks; CRCs are dummies (the reader does not check them).
Bytes png_chunk(std::string_view type, const Bytes& data) {
  Bytes c;
  put32(c, static_cast<std::uint32_t>(data.size()));
  put_text(c, type);
  append(c, data);
  put32(c, 0xDEADBEEF);
  return c;
}
Bytes phys(std::uint32_t x, std::uint32_t y, std::uint8_t unit) {
  Bytes d;
  put32(d, x), put32(d, y), put8(d, unit);
  return png_chunk("pHYs", d);
}
// Writes the signature, an IHDR whose 13 data bytes are all 1, the given chunks in order, and an
// empty IEND.
Bytes png(std::initializer_list<Bytes> chunks_after_ihdr) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  append(b, png_chunk("IHDR", Bytes(13, 1)));
  for (const auto& c : chunks_after_ihdr) append(b, c);
  append(b, png_chunk("IEND", {}));
  return b;
}
const Bytes kIdat = png_chunk("IDAT", Bytes(20, 0x55));

// TIFF: header and one directory; the rationals sit after the directory.
struct Entry {
  std::uint16_t tag;
  std::uint32_t num = 0, den = 0;  // rationals
  std::uint16_t unit = 0;          // ResolutionUnit
};
// Writes the byte order, 42, first-directory offset 8, the entry count and 12-byte entries. Tag
// 296 is a SHORT with count 1 and an inline value. Every other tag becomes a single RATIONAL whose
// 8 bytes go in the data area after the directory. data_start = 8 + 2 + 12 × count + 4, so with
// two rational entries the values sit at 38 and 46.
Bytes tiff(bool little, const std::vector<Entry>& entries) {
  Bytes b;
  put_text(b, little ? "II" : "MM");
  put16(b, 42, little);
  put32(b, 8, little);
  put16(b, static_cast<std::uint32_t>(entries.size()), little);
  const std::uint32_t data_start = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  Bytes data;
  for (const auto& e : entries) {
    put16(b, e.tag, little);
    if (e.tag == 296) {
      // A SHORT occupies the first two bytes of the 4-byte value field, followed by zero.
      put16(b, 3, little), put32(b, 1, little), put16(b, e.unit, little), put16(b, 0, little);
    } else {
      put16(b, 5, little), put32(b, 1, little);
      put32(b, data_start + static_cast<std::uint32_t>(data.size()), little);
      put32(data, e.num, little), put32(data, e.den, little);
    }
  }
  put32(b, 0, little);  // no next directory
  append(b, data);
  return b;
}
Entry xres(std::uint32_t n, std::uint32_t d = 1) { return {282, n, d}; }
Entry yres(std::uint32_t n, std::uint32_t d = 1) { return {283, n, d}; }
Entry unit(std::uint16_t u) { return {296, 0, 0, u}; }

// JPEG: SOI, segments, SOS, a little scan data, EOI.
Bytes segment(std::uint8_t marker, const Bytes& payload) {
  Bytes s = {0xFF, marker};
  put16(s, static_cast<std::uint32_t>(payload.size() + 2));
  append(s, payload);
  return s;
}
// The payload is the identifier, version bytes 1 and 2, the unit, 16-bit X and Y densities, and a
// zero-size thumbnail, 14 bytes in all.
Bytes jfif(std::uint8_t units, std::uint16_t x, std::uint16_t y) {
  Bytes p;
  put_text(p, std::string_view("JFIF\0", 5));
  put8(p, 1), put8(p, 2), put8(p, units);
  put16(p, x), put16(p, y);
  put8(p, 0), put8(p, 0);
  return segment(0xE0, p);
}
Bytes exif(const Bytes& tiff_bytes) {
  Bytes p;
  put_text(p, std::string_view("Exif\0\0", 6));
  append(p, tiff_bytes);
  return segment(0xE1, p);
}
// Adds SOI, the segments, an SOS with a 10-byte payload, two scan bytes and EOI.
Bytes jpeg(std::initializer_list<Bytes> segments) {
  Bytes b = {0xFF, 0xD8};
  for (const auto& s : segments) append(b, s);
  append(b, segment(0xDA, Bytes(10, 0)));
  append(b, Bytes{0x12, 0x34, 0xFF, 0xD9});
  return b;
}

// BMP: 14-byte file header and a 40-byte information header.
Bytes bmp(std::int32_t ppm_x, std::int32_t ppm_y) {
  Bytes b(54, 0);
  b[0] = 'B', b[1] = 'M';
  for (int k = 0; k < 4; ++k) {
    b[38 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(ppm_x) >> (8 * k));
    b[42 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(ppm_y) >> (8 * k));
  }
  return b;
}

// ASSERT_EQ returns only from this helper, so after a presence mismatch the calling loop goes on
// to the next case.
void expect_dpi(const std::optional<Dpi>& got, std::optional<Dpi> want) {
  ASSERT_EQ(got.has_value(), want.has_value());
  if (!want) return;
  EXPECT_NEAR(got->x, want->x, 1e-9);
  EXPECT_NEAR(got->y, want->y, 1e-9);
}

// Every shorter copy of the input must be answered without reading past its end: each cut is
// its own allocation, so ASan sees any overread.
template <class Reader>
void expect_prefixes_safe(const Bytes& full, Reader reader) {
  // n stops below full.size(), so only strictly shorter prefixes are tried.
  for (std::size_t n = 0; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    (void)reader(cut);
  }
}

struct Case {
  const char* name;
  Bytes bytes;
  std::optional<Dpi> want;
};

TEST(PngDpi, Table) {
  Bytes phys_with_length_10 = png_chunk("pHYs", Bytes(10, 0x10));
  // 2835 per metre gives 72.009 dpi, 3780 gives 96.012 and 11811 gives 299.9994. Only a pHYs
  // before IDAT is read. Unit 0 ends the search even if a unit-1 pHYs follows. A pHYs with 10 data
  // bytes is passed over, so the next one, at 3937, gives 99.9998.
  const Case cases[] = {
      {"72 dpi", png({phys(2835, 2835, 1), kIdat}), Dpi{72.009, 72.009}},
      {"different axes", png({phys(3780, 11811, 1), kIdat}), Dpi{96.012, 299.9994}},
      {"after another chunk", png({png_chunk("gAMA", Bytes(4, 0)), phys(2835, 2835, 1), kIdat}),
       Dpi{72.009, 72.009}},
      {"unit 0 is aspect ratio only", png({phys(2835, 2835, 0), kIdat}), std::nullopt},
      {"after IDAT is not seen", png({kIdat, phys(2835, 2835, 1)}), std::nullopt},
      {"no pHYs", png({kIdat}), std::nullopt},
      {"unit 0 ends the scan", png({phys(1, 1, 0), phys(2835, 2835, 1)}), std::nullopt},
      {"length other than 9 is passed over", png({phys_with_length_10, phys(3937, 3937, 1), kIdat}),
       Dpi{99.9998, 99.9998}},
      {"too short", Bytes(19, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_dpi(png_dpi(c.bytes), c.want);
  }
}

TEST(PngDpi, BrokenLengthsAndTruncation) {
  Bytes file = png({phys(2835, 2835, 1), kIdat});
  expect_prefixes_safe(file, [](const Bytes& b) { return png_dpi(b); });

  // A chunk before pHYs claiming more bytes than the file has.
  Bytes lying = png({png_chunk("tEXt", Bytes(8, 'a')), phys(2835, 2835, 1)});
  // This makes the tEXt length 0xFF000008, so the pHYs behind it cannot be reached.
  lying[33] = 0xFF;  // length of the tEXt chunk, high byte
  EXPECT_FALSE(png_dpi(lying));
  // A length near 2^32 must not wrap the position back into the file.
  lying[33] = 0xFF, lying[34] = 0xFF, lying[35] = 0xFF, lying[36] = 0xF4;
  EXPECT_FALSE(png_dpi(lying));
}

TEST(JpegDpi, Table) {
  const Bytes exif300 = exif(tiff(false, {xres(300), yres(300), unit(2)}));
  const Bytes exif300_unit1 = exif(tiff(false, {xres(300), yres(300), unit(1)}));
  Bytes beyond_end = segment(0xE2, Bytes(4, 0));
  // Byte 3 is the high byte of the length, which becomes 0xF006 where the segment holds only 6
  // bytes.
  beyond_end[3] = 0xF0;  // claims far more than the file holds
  // 118 per centimetre × 2.54 = 299.72. Exif with unit 2 overrides JFIF whichever comes first,
  // while unit 1 leaves the JFIF value standing. Among JFIF segments the last one decides, and
  // units 0 clears it. A segment length beyond the end, or below 2, gives nothing at all. A JFIF
  // payload of 9 bytes is too short to be read.
  const Case cases[] = {
      {"JFIF inches", jpeg({jfif(1, 300, 300)}), Dpi{300, 300}},
      {"JFIF centimetres", jpeg({jfif(2, 118, 118)}), Dpi{299.72, 299.72}},
      {"JFIF aspect only", jpeg({jfif(0, 1, 1)}), std::nullopt},
      {"Exif wins over earlier JFIF", jpeg({jfif(1, 72, 72), exif300}), Dpi{300, 300}},
      {"Exif wins over later JFIF", jpeg({exif300, jfif(1, 72, 72)}), Dpi{300, 300}},
      {"Exif without an absolute unit leaves JFIF", jpeg({jfif(1, 72, 72), exif300_unit1}),
       Dpi{72, 72}},
      {"last JFIF decides", jpeg({jfif(1, 72, 72), jfif(1, 96, 120)}), Dpi{96, 120}},
      {"JFIF units 0 clears the candidate", jpeg({jfif(1, 72, 72), jfif(0, 1, 1)}), std::nullopt},
      {"length beyond the end discards the candidate", jpeg({jfif(1, 300, 300), beyond_end}),
       std::nullopt},
      {"segment length below 2", jpeg({jfif(1, 300, 300), Bytes{0xFF, 0xE3, 0x00, 0x01}}),
       std::nullopt},
      {"stops at the start of scan",
       [&] {
         Bytes b = jpeg({jfif(1, 72, 72)});
         append(b, jfif(1, 300, 300));  // after SOS and EOI: never reached
         return b;
       }(),
       Dpi{72, 72}},
      {"stops at a byte that is no marker",
       [&] {
         Bytes b = {0xFF, 0xD8};
         append(b, jfif(1, 72, 72));
         append(b, Bytes{0x00, 0x00, 0x00, 0x00});
         append(b, jfif(1, 300, 300));
         return b;
       }(),
       Dpi{72, 72}},
      {"short JFIF payload is ignored",
       jpeg({segment(0xE0, Bytes{'J', 'F', 'I', 'F', 0, 1, 2, 1, 1})}), std::nullopt},
      {"too short", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_dpi(jpeg_dpi(c.bytes), c.want);
  }
}

TEST(JpegDpi, Truncation) {
  const Bytes jfif72 = jfif(1, 72, 72);
  const Bytes exif300 = exif(tiff(true, {xres(300), unit(2)}));
  const Bytes file = jpeg({jfif72, exif300});
  expect_dpi(jpeg_dpi(file), Dpi{300, 300});
  // The JFIF segment is 4 + 14 = 18 bytes, so the Exif segment starts at byte 20.
  const std::size_t exif_start = 2 + jfif72.size();
  const std::size_t exif_end = exif_start + exif300.size();
  // Too little left for another segment header: the JFIF candidate stands.
  expect_dpi(jpeg_dpi(std::span(file).first(exif_start + 3)), Dpi{72, 72});
  // Cut inside the Exif segment: its length runs past the end, so nothing at all.
  for (std::size_t n = exif_start + 4; n < exif_end; ++n) {
    EXPECT_FALSE(jpeg_dpi(std::span(file).first(n))) << n;
  }
  expect_dpi(jpeg_dpi(std::span(file).first(exif_end)), Dpi{300, 300});
  expect_prefixes_safe(file, [](const Bytes& b) { return jpeg_dpi(b); });
}

TEST(ExifDpi, Table) {
  struct ExifCase {
    const char* name;
    std::vector<Entry> entries;
    std::optional<Dpi> want;
  };
  // 7201 / 100 = 72.01. Without a ResolutionUnit the values are taken as dots per inch, and units
  // 1 and 4 give nothing. Y alone gives nothing, a Y with zero denominator falls back to X, and a
  // later X replaces an earlier one, even when the later one fails.
  const ExifCase cases[] = {
      {"X only, no unit", {xres(300)}, Dpi{300, 300}},
      {"both axes, inches", {xres(300), yres(150), unit(2)}, Dpi{300, 150}},
      {"centimetres", {xres(118), yres(118), unit(3)}, Dpi{299.72, 299.72}},
      {"no absolute unit", {xres(300), unit(1)}, std::nullopt},
      {"unknown unit", {xres(300), unit(4)}, std::nullopt},
      {"zero denominator", {xres(300, 0)}, std::nullopt},
      {"fraction", {xres(7201, 100)}, Dpi{72.01, 72.01}},
      {"Y only", {yres(300)}, std::nullopt},
      {"Y with zero denominator takes X", {xres(300), yres(1, 0)}, Dpi{300, 300}},
      {"later entry replaces", {xres(72), xres(300)}, Dpi{300, 300}},
      {"failed later entry unsets", {xres(300), xres(5, 0)}, std::nullopt},
      {"other tags are skipped", {{256, 0, 0, 0}, xres(300), {257, 0, 0, 0}}, Dpi{300, 300}},
  };
  for (const auto& c : cases) {
    for (bool little : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (little ? " II" : " MM"));
      expect_dpi(exif_dpi(tiff(little, c.entries)), c.want);
    }
  }
}

TEST(ExifDpi, OnlyTheFirst512EntriesCount) {
  for (bool little : {true, false}) {
    // 600 entries of tag 256 are written. An X resolution at index 550 lies past the 512-entry cap
    // and is ignored, while one at index 511, the last counted, is read.
    std::vector<Entry> entries(600, Entry{256});
    entries[550] = xres(300);
    EXPECT_FALSE(exif_dpi(tiff(little, entries)));
    entries[511] = xres(300);
    expect_dpi(exif_dpi(tiff(little, entries)), Dpi{300, 300});
  }
}

TEST(ExifDpi, MalformedStructures) {
  const Bytes good = tiff(true, {xres(300), yres(300), unit(2)});
  ASSERT_TRUE(exif_dpi(good));

  Bytes bad_order = good;
  // 'I' followed by 'M' matches neither byte order.
  bad_order[0] = 'I', bad_order[1] = 'M';
  EXPECT_FALSE(exif_dpi(bad_order));

  Bytes ifd_outside = good;
  // In this little-endian file, offset 4 holds the low byte of the directory offset. 0xF0 makes it
  // 240, past the 66-byte file.
  ifd_outside[4] = 0xF0;
  EXPECT_FALSE(exif_dpi(ifd_outside));
  ifd_outside[4] = 0xFF, ifd_outside[5] = 0xFF, ifd_outside[6] = 0xFF, ifd_outside[7] = 0xFF;
  EXPECT_FALSE(exif_dpi(ifd_outside));  // ifd + 2 must not wrap

  EXPECT_FALSE(exif_dpi(tiff(true, {})));  // count 0

  Bytes rational_outside = tiff(false, {xres(300)});
  // Byte 18 is the high byte of the first entry's big-endian value offset: 8 header bytes + 2
  // count bytes + 8 bytes into the entry.
  rational_outside[8 + 2 + 8] = 0x7F;  // value offset far beyond the end
  EXPECT_FALSE(exif_dpi(rational_outside));
  rational_outside[8 + 2 + 8] = 0xFF, rational_outside[8 + 2 + 9] = 0xFF;
  rational_outside[8 + 2 + 10] = 0xFF, rational_outside[8 + 2 + 11] = 0xFC;  // v + 8 wraps 32 bits
  EXPECT_FALSE(exif_dpi(rational_outside));

  // The directory claims more entries than the data holds: a tag that does not fit ends everything.
  Bytes short_dir = tiff(true, {xres(300)});
  // The little-endian count becomes 40, asking for 480 bytes of entries in a 34-byte file.
  short_dir[8] = 40;
  EXPECT_FALSE(exif_dpi(short_dir));

  expect_prefixes_safe(good, [](const Bytes& b) { return exif_dpi(b); });
  expect_prefixes_safe(tiff(false, {xres(300), yres(300), unit(3)}),
                       [](const Bytes& b) { return exif_dpi(b); });
}

TEST(ExifDpi, EntryThatDoesNotFitEndsTheScan) {
  // The file ends inside the last entry: the tag fits but not the value field.
  Bytes b;
  // Two entries are declared. The first is a complete SHORT entry for tag 256.
  put_text(b, "MM"), put16(b, 42), put32(b, 8), put16(b, 2);
  put16(b, 256), put16(b, 3), put32(b, 1), put32(b, 0);
  put16(b, 282), put16(b, 5), put32(b, 1);  // 8 of 12 bytes
  EXPECT_FALSE(exif_dpi(b));
  // This leaves only the two tag bytes of the second entry, so neither its type nor its value
  // fits.
  b.resize(b.size() - 6);  // the second tag itself is cut
  EXPECT_FALSE(exif_dpi(b));
}

TEST(BmpDpi, Table) {
  // 3780 × 0.0254 = 96.012, and a negative field comes back negative. The Y field spans bytes 42
  // to 45, so 46 bytes hold it and 45 cut it.
  const Bytes b96 = bmp(3780, 3780);
  const Case cases[] = {
      {"96 dpi", bmp(3780, 3780), Dpi{96.012, 96.012}},
      {"negative", bmp(-3780, 3780), Dpi{-96.012, 96.012}},
      {"45 bytes", Bytes(b96.begin(), b96.begin() + 45), std::nullopt},
      {"46 bytes", Bytes(b96.begin(), b96.begin() + 46), Dpi{96.012, 96.012}},
      {"no BM",
       [] {
         Bytes b = bmp(3780, 3780);
         b[1] = 'A';
         return b;
       }(),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_dpi(bmp_dpi(c.bytes), c.want);
  }
}

TEST(SourceDpi, PicksTheReaderByFormat) {
  const Bytes png_file = png({phys(2835, 2835, 1), kIdat});
  const Bytes jpeg_file = jpeg({jfif(1, 300, 300)});
  const Bytes tiff_file = tiff(true, {xres(150)});
  const Bytes bmp_file = bmp(3780, 3780);
  expect_dpi(source_dpi("PNG", png_file), Dpi{72.009, 72.009});
  expect_dpi(source_dpi("JPEG", jpeg_file), Dpi{300, 300});
  expect_dpi(source_dpi("TIFF", tiff_file), Dpi{150, 150});
  expect_dpi(source_dpi("BMP", bmp_file), Dpi{96.012, 96.012});
  // Names are matched exactly, so lower-case "png" and the formats without a reader give nothing.
  for (const char* format : {"GIF", "WEBP", "AVIF", "HEIC", "png", ""}) {
    SCOPED_TRACE(format);
    EXPECT_FALSE(source_dpi(format, png_file));
    EXPECT_FALSE(source_dpi(format, jpeg_file));
  }
  // The PNG reader finds no PNG signature in JPEG bytes.
  EXPECT_FALSE(source_dpi("PNG", jpeg_file));
}

TEST(SourceDpi, RangeTestOnBothAxes) {
  struct RangeCase {
    std::uint32_t xn, xd, yn, yd;
    bool kept;
  };
  // Each axis must lie between 10 and 10000 dpi inclusive. 9.99 fails on either axis, as do
  // 10000.01 and 10000.5, while 1000000 / 100000 is exactly 10 and is kept.
  const RangeCase cases[] = {
      {10, 1, 10, 1, true},           {10000, 1, 10000, 1, true},    {999, 100, 300, 1, false},
      {300, 1, 999, 100, false},      {1000001, 100, 300, 1, false}, {300, 1, 20001, 2, false},
      {1000000, 100000, 72, 1, true},  // exactly 10 from a fraction
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.xn) + "/" + std::to_string(c.xd) + " " + std::to_string(c.yn) +
                 "/" + std::to_string(c.yd));
    const auto dpi = source_dpi("TIFF", tiff(false, {xres(c.xn, c.xd), yres(c.yn, c.yd)}));
    EXPECT_EQ(dpi.has_value(), c.kept);
  }
  // Negative pixels per metre and 200 per metre (5.08 dpi) both fail.
  EXPECT_FALSE(source_dpi("BMP", bmp(-3780, 3780)));
  EXPECT_FALSE(source_dpi("PNG", png({phys(200, 200, 1), kIdat})));
  // png_dpi itself still reports 5.08 dpi, so the range check belongs to source_dpi alone.
  EXPECT_TRUE(png_dpi(png({phys(200, 200, 1), kIdat})));
}

}  // namespace
}  // namespace ombrisk
