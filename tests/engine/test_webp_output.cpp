/*
 * Tests for encode_webp that decode its output again with libwebp's WebPDecodeRGBA and compare the
 * pixels. random_image builds seeded RGBA noise with many alphas forced to 0 or 255.
 * zero_transparent gives the pixels a lossless encode is expected to return. decode turns encoder
 * bytes into a width, a height and an RGBA buffer. The tests cover lossless round trips at each
 * Compression, exact alpha in lossy mode, quality clamping, colours under zero alpha having no
 * effect, dimension errors and the lossless effort mapping.
 */
#include "engine/save/webp.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <memory>
#include <random>

using namespace ombrisk;

namespace {

// A fixed seed makes mt19937 give the same image on every run; each byte is the low 8 bits of one
// draw, so 37 by 23 takes 3404 draws.
Pixels random_image(std::uint32_t w, std::uint32_t h, unsigned seed) {
  std::mt19937 rng(seed);
  Pixels p(std::size_t{w} * h * 4);
  for (auto& v : p) v = static_cast<std::uint8_t>(rng());
  // A fair share of fully transparent and fully opaque pixels.
  for (std::size_t i = 3; i < p.size(); i += 4) {
    // Alphas 0 to 63 become 0 and 193 to 255 become 255, so about a quarter of the pixels fall
    // each way and the middle half stays partly transparent.
    if (p[i] < 64)
      p[i] = 0;
    else if (p[i] > 192)
      p[i] = 255;
  }
  return p;
}

// Taken by value so the caller's pixels stay untouched; colour is zeroed only where alpha is
// exactly 0.
Pixels zero_transparent(Pixels p) {
  for (std::size_t i = 0; i < p.size(); i += 4)
    if (p[i + 3] == 0) p[i] = p[i + 1] = p[i + 2] = 0;
  return p;
}

struct Decoded {
  int width = 0, height = 0;
  Pixels rgba;
};

Decoded decode(const Bytes& webp) {
  Decoded d;
  // The WebPFree deleter frees the decoder's buffer on every path; a null result leaves rgba
  // empty.
  std::unique_ptr<std::uint8_t, decltype(&WebPFree)> data(
      WebPDecodeRGBA(webp.data(), webp.size(), &d.width, &d.height), &WebPFree);
  // The cast to size_t comes before the multiply, so width times height times 4 is done in size_t.
  if (data) d.rgba.assign(data.get(), data.get() + std::size_t(d.width) * d.height * 4);
  return d;
}

}  // namespace

TEST(EncodeWebp, LosslessDecodesToTheZeroedInput) {
  const Pixels in = random_image(37, 23, 1);
  for (Compression c : {Compression::Fast, Compression::Better, Compression::Best}) {
    const auto out = encode_webp({in, 37, 23}, true, 100, c);
    ASSERT_TRUE(out.ok()) << out.error();
    const Decoded d = decode(*out);
    EXPECT_EQ(d.width, 37);
    EXPECT_EQ(d.height, 23);
    // Matching the zeroed copy rather than the input means lossless output must carry 0 colour
    // under every fully transparent pixel.
    EXPECT_EQ(d.rgba, zero_transparent(in)) << "compression " << static_cast<int>(c);
  }
}

TEST(EncodeWebp, LossyKeepsSizeAndExactAlpha) {
  const Pixels in = random_image(40, 30, 2);
  // Quality 0, 80 and 100 cover both ends and a middle value; colour is lossy, so only alpha is
  // compared.
  for (int quality : {0, 80, 100}) {
    const auto out =
        encode_webp({in, 40, 30}, false, static_cast<std::uint8_t>(quality), Compression::Fast);
    ASSERT_TRUE(out.ok()) << out.error();
    const Decoded d = decode(*out);
    ASSERT_EQ(d.width, 40);
    ASSERT_EQ(d.height, 30);
    // Alpha quality 100 keeps alpha lossless.
    for (std::size_t i = 3; i < in.size(); i += 4) ASSERT_EQ(d.rgba[i], in[i]) << i / 4;
  }
}

// 255 must give the same bytes as 100, and a lossless encode at quality 3 the same as at 100, so
// quality has no effect when lossless.
TEST(EncodeWebp, QualityAbove100IsClampedAndQualityIgnoredWhenLossless) {
  const Pixels in = random_image(16, 16, 3);
  EXPECT_EQ(*encode_webp({in, 16, 16}, false, 255, Compression::Fast),
            *encode_webp({in, 16, 16}, false, 100, Compression::Fast));
  EXPECT_EQ(*encode_webp({in, 16, 16}, true, 3, Compression::Better),
            *encode_webp({in, 16, 16}, true, 100, Compression::Better));
}

TEST(EncodeWebp, TransparentColoursDoNotMatter) {
  Pixels a = random_image(20, 20, 4);
  Pixels b = a;
  // Only pixels with alpha 0 get new colours; the ASSERT_NE that follows makes sure the image has
  // some.
  for (std::size_t i = 0; i < b.size(); i += 4)
    if (b[i + 3] == 0) b[i] ^= 0x5a, b[i + 1] ^= 0x33, b[i + 2] ^= 0x99;
  ASSERT_NE(a, b);
  for (bool lossless : {true, false})
    EXPECT_EQ(*encode_webp({a, 20, 20}, lossless, 70, Compression::Fast),
              *encode_webp({b, 20, 20}, lossless, 70, Compression::Fast));
}

TEST(EncodeWebp, BadDimensionsAreReported) {
  // A width of 20000 is past libwebp's 16383 limit, so the encoder itself refuses it.
  const Pixels wide(std::size_t{20000} * 4, 255);
  const auto too_wide = encode_webp({wide, 20000, 1}, true, 100, Compression::Fast);
  ASSERT_FALSE(too_wide.ok());
  EXPECT_EQ(too_wide.error(), "webp: VP8_ENC_ERROR_BAD_DIMENSION");

  const auto empty = encode_webp(ImageView{}, false, 80, Compression::Fast);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "webp: VP8_ENC_ERROR_BAD_DIMENSION");
}

// Fast, Better and Best map to lossless efforts of 25, 75 and 100.
TEST(EncodeWebp, LosslessEffortByCompression) {
  EXPECT_EQ(webp_lossless_effort(Compression::Fast), 25);
  EXPECT_EQ(webp_lossless_effort(Compression::Better), 75);
  EXPECT_EQ(webp_lossless_effort(Compression::Best), 100);
}
