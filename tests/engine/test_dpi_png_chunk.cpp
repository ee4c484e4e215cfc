/*
 * Tests png_with_dpi, which rewrites a PNG so that one pHYs chunk with the requested resolution
 * sits right after IHDR and all other chunks keep their order. Inputs come from libpng's
 * simplified writer, with extra chunks spliced in. A strict libpng reader, which quits on any CRC
 * fault, confirms the output parses, keeps its pixels and reports the new resolution. Further
 * cases cover the dots-per-inch to pixels-per-metre conversion, repeated application, non-PNG
 * input copied as is, and truncated or lying chunk lengths.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/load/dpi.h"
#include "engine/save/dpi.h"

namespace ombrisk {
namespace {

// 33 = 8 signature bytes + 4 length + 4 type + 13 IHDR data + 4 CRC.
constexpr std::size_t kHead = 33;  // signature and IHDR

std::uint32_t be32(const Bytes& b, std::size_t p) {
  return std::uint32_t{b[p]} << 24 | std::uint32_t{b[p + 1]} << 16 | std::uint32_t{b[p + 2]} << 8 |
         b[p + 3];
}

// Writes the length big-endian, then the type and data, then a CRC-32 over the type and data,
// which are the 4 + data.size() bytes after the length.
Bytes chunk(std::string_view type, const Bytes& data) {
  Bytes c(4);
  for (int k = 0; k < 4; ++k) c[k] = static_cast<std::uint8_t>(data.size() >> (24 - 8 * k));
  c.insert(c.end(), type.begin(), type.end());
  c.insert(c.end(), data.begin(), data.end());
  const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, c.data() + 4, 4 + data.size()));
  for (int k = 0; k < 4; ++k) c.push_back(static_cast<std::uint8_t>(crc >> (24 - 8 * k)));
  return c;
}

// A real 5 x 3 RGBA PNG from libpng, optionally with extra chunks spliced in after IHDR and
// before IEND.
Bytes real_png(const Bytes& after_ihdr = {}, const Bytes& before_iend = {}) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 5;
  image.height = 3;
  image.format = PNG_FORMAT_RGBA;
  Bytes pixels(5 * 3 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 17);
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only stores the needed size. The second call fills a
  // buffer of that size.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  // IEND is the last 12 bytes, so inserting at end − 12 puts the extra chunks just before it.
  out.insert(out.end() - 12, before_iend.begin(), before_iend.end());
  out.insert(out.begin() + kHead, after_ihdr.begin(), after_ihdr.end());
  return out;
}

struct Decoded {
  Bytes rgba;
  std::optional<std::array<std::uint32_t, 3>> phys;  // x, y, unit
};

// Decodes with libpng, treating any CRC fault (ancillary chunks included) as an error.
std::optional<Decoded> decode(const Bytes& file) {
  struct Reader {
    const Bytes* file;
    std::size_t pos = 8;
  } reader{&file};
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Decoded d;
  // libpng reports errors by longjmp back here, where the structures are freed and nullopt is
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  // CRC faults in both critical and ancillary chunks abort the read, so a bad CRC on a written
  // pHYs would not pass unnoticed.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    // Comparing the remaining size with n avoids forming pos + n.
    if (r->file->size() - r->pos < n) png_error(p, "read past end");
    std::memcpy(out, r->file->data() + r->pos, n);
    r->pos += n;
  });
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit)) d.phys = {x, y, static_cast<std::uint32_t>(unit)};
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const std::size_t rowbytes = png_get_rowbytes(png, info);
  d.rgba.resize(rowbytes * h);
  for (png_uint_32 row = 0; row < h; ++row)
    png_read_row(png, d.rgba.data() + rowbytes * row, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  (void)w;
  return d;
}

// Walks the chunks after the head by their length fields, copying all but pHYs, until fewer than
// 12 bytes remain.
Bytes without_phys(const Bytes& png_bytes) {
  Bytes out(png_bytes.begin(), png_bytes.begin() + kHead);
  for (std::size_t p = kHead; p + 12 <= png_bytes.size();) {
    const std::size_t end = p + be32(png_bytes, p) + 12;
    if (std::memcmp(&png_bytes[p + 4], "pHYs", 4) != 0)
      out.insert(out.end(), &png_bytes[p], &png_bytes[end]);
    p = end;
  }
  return out;
}

Bytes phys_data(std::uint32_t x, std::uint32_t y, std::uint8_t unit) {
  Bytes d;
  for (std::uint32_t v : {x, y}) {
    for (int k = 0; k < 4; ++k) d.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * k)));
  }
  d.push_back(unit);
  return d;
}

TEST(PngWithDpi, RoundTripReplacesEveryPhysAndKeepsTheRest) {
  const Bytes text = chunk("tEXt", Bytes{'k', 0, 'v'});
  // The input carries one pHYs right after IHDR and a second one, behind a tEXt chunk, just before
  // IEND.
  const Bytes input = real_png(chunk("pHYs", phys_data(1, 2, 0)), [&] {
    Bytes b = text;
    const Bytes late = chunk("pHYs", phys_data(3, 4, 1));
    b.insert(b.end(), late.begin(), late.end());
    return b;
  }());
  const Bytes before = input;
  const Bytes out = png_with_dpi(input, 72, 300);
  EXPECT_EQ(input, before);

  // Layout: head, the new pHYs, then every other chunk in order.
  const Bytes plain = without_phys(input);
  // 21 = 12 bytes of length, type and CRC plus 9 bytes of pHYs data. Both old pHYs chunks are gone
  // and one new one is added.
  ASSERT_EQ(out.size(), plain.size() + 21);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + kHead, out.begin()));
  EXPECT_TRUE(std::equal(plain.begin() + kHead, plain.end(), out.begin() + kHead + 21));
  EXPECT_EQ(be32(out, kHead), 9u);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&out[kHead + 4]), 4), "pHYs");

  // libpng accepts it (CRCs checked), the pixels are untouched and the resolution reads back.
  const auto original = decode(plain);
  const auto decoded = decode(out);
  ASSERT_TRUE(original && decoded);
  EXPECT_EQ(decoded->rgba, original->rgba);
  ASSERT_TRUE(decoded->phys);
  // 72 / 0.0254 = 2834.6, stored as 2835, and 300 gives 11811.02, stored as 11811. Reading back,
  // 2835 × 0.0254 = 72.009.
  EXPECT_EQ((*decoded->phys)[0], 2835u);
  EXPECT_EQ((*decoded->phys)[1], 11811u);
  EXPECT_EQ((*decoded->phys)[2], 1u);
  const auto back = png_dpi(out);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->x, 72.009, 1e-9);
  EXPECT_NEAR(back->y, 299.9994, 1e-9);
}

TEST(PngWithDpi, PixelsPerMetre) {
  struct Case {
    double dpi;
    std::uint32_t ppm;
  };
  // 0.0127 dpi is exactly 0.5 per metre. Zero, negative and NaN give 0, and values beyond 32 bits
  // saturate at 4294967295.
  const Case cases[] = {
      {72, 2835},
      {300, 11811},
      {96, 3780},
      {0, 0},
      {-5, 0},
      {0.0127, 1},  // 0.5 rounds away from zero
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e12, 4294967295u},
      {std::numeric_limits<double>::infinity(), 4294967295u},
  };
  const Bytes input = real_png();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    const Bytes out = png_with_dpi(input, c.dpi, 72);
    // The pHYs data starts after its length and type, so x is at kHead + 8 and y at kHead + 12.
    EXPECT_EQ(be32(out, kHead + 8), c.ppm);
    EXPECT_EQ(be32(out, kHead + 12), 2835u);
    EXPECT_TRUE(decode(out).has_value());
  }
}

TEST(PngWithDpi, ApplyingTwiceEqualsApplyingOnceWithTheSecond) {
  const Bytes input = real_png(chunk("pHYs", phys_data(9, 9, 1)));
  EXPECT_EQ(png_with_dpi(png_with_dpi(input, 72, 72), 300, 150), png_with_dpi(input, 300, 150));
}

TEST(PngWithDpi, NotAPngIsCopied) {
  // Empty input gives empty output.
  EXPECT_TRUE(png_with_dpi({}, 72, 72).empty());
  Bytes webp = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'};
  webp.resize(48, 0x11);
  EXPECT_EQ(png_with_dpi(webp, 72, 72), webp);
  const Bytes full = real_png();
  // 32 bytes is one short of the head, so nothing is inserted.
  const Bytes short32(full.begin(), full.begin() + 32);
  EXPECT_EQ(png_with_dpi(short32, 72, 72), short32);
}

TEST(PngWithDpi, CutAndLyingChunks) {
  const Bytes full = real_png();
  // Exactly the head: head plus the new chunk.
  const Bytes head(full.begin(), full.begin() + kHead);
  EXPECT_EQ(png_with_dpi(head, 72, 72).size(), kHead + 21);

  // Fewer than 12 trailing bytes are dropped.
  Bytes tail = full;
  tail.insert(tail.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  EXPECT_EQ(png_with_dpi(tail, 72, 72), png_with_dpi(full, 72, 72));

  // A chunk whose length runs past the end is copied up to the end; one near 2^32 likewise.
  for (std::uint32_t claimed : {1000u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
    Bytes lying = full;
    for (int k = 0; k < 4; ++k)
      lying[kHead + k] = static_cast<std::uint8_t>(claimed >> (24 - 8 * k));
    const Bytes out = png_with_dpi(lying, 72, 72);
    ASSERT_EQ(out.size(), lying.size() + 21);
    EXPECT_TRUE(std::equal(lying.begin() + kHead, lying.end(), out.begin() + kHead + 21));
  }

  // Every prefix is handled (ASan sees any overread).
  for (std::size_t n = 0; n <= full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    const Bytes out = png_with_dpi(cut, 72, 72);
    // Whatever the cut, the output grows by at most one 21-byte chunk.
    EXPECT_LE(out.size(), cut.size() + 21);
  }
}

}  // namespace
}  // namespace ombrisk
