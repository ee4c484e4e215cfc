/*
 * Tests the AVIF writer in three areas: the quality-to-quantizer curve and the speed table, the
 * shape of encoded files as read back through libavif, and cancellation. For cancellation, a
 * Cancel ticket is built from a shared GenerationCounter and a generation number, and it must stop
 * a stale request before it waits on the global encode lock or while it waits. The local decode
 * helper turns encoded bytes into dimensions, bit depth, alpha presence, matrix coefficients and
 * 8-bit RGBA. Error cases check that failures carry messages starting with "avif: ".
 */
#include "engine/save/avif.h"

#include <avif/avif.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

using namespace ombrisk;
using namespace std::chrono_literals;

namespace {

// Builds an opaque w × h RGBA image. Red steps by 8 per column, green by 8 per row and blue by 4
// per step of x + y, each wrapping modulo 256. For example, pixel (3, 2) is {24, 16, 20, 255}.
Pixels gradient(std::uint32_t w, std::uint32_t h) {
  Pixels p(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* px = &p[(std::size_t{y} * w + x) * 4];
      px[0] = static_cast<std::uint8_t>(x * 8);
      px[1] = static_cast<std::uint8_t>(y * 8);
      px[2] = static_cast<std::uint8_t>((x + y) * 4);
      px[3] = 255;
    }
  return p;
}

struct DecodedInfo {
  bool ok = false;
  std::uint32_t width = 0, height = 0, depth = 0;
  bool alpha = false;
  avifMatrixCoefficients matrix = AVIF_MATRIX_COEFFICIENTS_UNSPECIFIED;
  Pixels rgba;
};

// Returns ok false when libavif cannot parse the bytes. Otherwise it records the header facts,
// then converts YUV to 8-bit RGBA with packed rows of width × 4 bytes, and clears ok again if that
// conversion fails. The unique_ptr deleters free the decoder and the image on every return path.
DecodedInfo decode(const Bytes& avif) {
  DecodedInfo info;
  std::unique_ptr<avifDecoder, decltype(&avifDecoderDestroy)> decoder(avifDecoderCreate(),
                                                                      &avifDecoderDestroy);
  std::unique_ptr<avifImage, decltype(&avifImageDestroy)> image(avifImageCreateEmpty(),
                                                                &avifImageDestroy);
  if (avifDecoderReadMemory(decoder.get(), image.get(), avif.data(), avif.size()) != AVIF_RESULT_OK)
    return info;
  info.ok = true;
  info.width = image->width;
  info.height = image->height;
  info.depth = image->depth;
  info.alpha = image->alphaPlane != nullptr;
  info.matrix = image->matrixCoefficients;
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.depth = 8;
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  info.rgba.resize(std::size_t{image->width} * image->height * 4);
  rgb.pixels = info.rgba.data();
  rgb.rowBytes = image->width * 4;
  if (avifImageYUVToRGB(image.get(), &rgb) != AVIF_RESULT_OK) info.ok = false;
  return info;
}

Settings avif_settings(std::uint8_t quality, Compression compression = Compression::Fast) {
  Settings s;
  s.format = Format::Avif;
  s.quality = quality;
  s.compression = compression;
  return s;
}

}  // namespace

TEST(AvifQuantizer, FollowsTheQualityCurve) {
  // Pairs of quality and expected quantizer. Qualities 0 and 1 both give 252, and 100 and 255 both
  // give 0, so the curve saturates at both ends. Qualities 25 and 26 differ by exactly one step.
  const std::pair<int, int> samples[] = {{0, 252}, {1, 252}, {50, 159}, {80, 121}, {82, 119},
                                         {90, 66}, {100, 0}, {255, 0},  {25, 191}, {26, 190}};
  for (auto [quality, quantizer] : samples)
    EXPECT_EQ(avif_quantizer(static_cast<std::uint8_t>(quality)), quantizer) << quality;
  EXPECT_EQ(avif_speed(Compression::Fast), 10);
  EXPECT_EQ(avif_speed(Compression::Better), 8);
  EXPECT_EQ(avif_speed(Compression::Best), 5);
}

TEST(EncodeAvif, OpaqueImageHasNoAlphaPlane) {
  auto generation = std::make_shared<GenerationCounter>(0);
  const Pixels in = gradient(24, 16);
  const auto out = encode_avif({in, 24, 16}, avif_settings(80), Cancel(generation, 0));
  ASSERT_TRUE(out.ok()) << out.error().message;
  const DecodedInfo d = decode(*out);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 24u);
  EXPECT_EQ(d.height, 16u);
  // The input has 8-bit samples, yet the file is read back as 10-bit with BT.601 matrix
  // coefficients.
  EXPECT_EQ(d.depth, 10u);
  EXPECT_EQ(d.matrix, AVIF_MATRIX_COEFFICIENTS_BT601);
  EXPECT_FALSE(d.alpha);
}

TEST(EncodeAvif, OnePartlyTransparentPixelAddsAlpha) {
  auto generation = std::make_shared<GenerationCounter>(7);
  Pixels in = gradient(24, 16);
  // Alpha of pixel 5 drops to 254. A single value below 255 is enough for an alpha plane to
  // appear.
  in[5 * 4 + 3] = 254;
  const auto out =
      encode_avif({in, 24, 16}, avif_settings(0, Compression::Better), Cancel(generation, 7));
  ASSERT_TRUE(out.ok()) << out.error().message;
  const DecodedInfo d = decode(*out);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d.alpha);
}

TEST(EncodeAvif, TopQualityIsNearlyExactAndTransparentColoursDoNotMatter) {
  auto generation = std::make_shared<GenerationCounter>(0);
  Pixels a = gradient(16, 16);
  // The first 40 pixels become fully transparent, and b then inverts only their red channel.
  // Byte-identical outputs therefore show that colour under alpha 0 does not reach the file.
  for (std::size_t i = 0; i < 40; ++i) a[i * 4 + 3] = 0;
  Pixels b = a;
  for (std::size_t i = 0; i < 40; ++i) b[i * 4] = static_cast<std::uint8_t>(255 - b[i * 4]);
  const auto ea = encode_avif({a, 16, 16}, avif_settings(255), Cancel(generation, 0));
  const auto eb = encode_avif({b, 16, 16}, avif_settings(255), Cancel(generation, 0));
  ASSERT_TRUE(ea.ok() && eb.ok());
  EXPECT_EQ(*ea, *eb);

  // Quantizer 0 on both planes: alpha exact, colour within the 10-bit YCbCr round trip.
  const DecodedInfo d = decode(*ea);
  ASSERT_TRUE(d.ok);
  ASSERT_TRUE(d.alpha);
  for (std::size_t i = 0; i < a.size(); i += 4) {
    ASSERT_EQ(d.rgba[i + 3], a[i + 3]) << i / 4;
    // Transparent pixels skip the colour check, since their colour is not expected to survive.
    if (a[i + 3] == 0) continue;
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(d.rgba[i + c], a[i + c], 2) << i / 4;
  }
}

TEST(EncodeAvif, StaleTicketIsSupersededWithoutEncodingAndReleasesTheLock) {
  auto generation = std::make_shared<GenerationCounter>(5);
  // An image that could not be encoded: a stale request must not even look at it.
  const auto out = encode_avif(ImageView{}, avif_settings(80), Cancel(generation, 4));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), EncodeError::superseded());
  // try_lock succeeding shows the stale path left the global encode lock free.
  EXPECT_TRUE(avif_encode_lock().try_lock());
  avif_encode_lock().unlock();
}

TEST(EncodeAvif, RequestThatGoesStaleWhileWaitingForTheLockIsSuperseded) {
  auto generation = std::make_shared<GenerationCounter>(1);
  // Holding the lock makes the async encode block, and after 50 ms it must still be pending.
  // Raising the counter to 2 before unlocking makes the generation-1 ticket stale by the time the
  // waiting request gets the lock.
  std::unique_lock held(avif_encode_lock());
  auto waiting = std::async(std::launch::async, [&] {
    return encode_avif({gradient(8, 8), 8, 8}, avif_settings(80), Cancel(generation, 1));
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(waiting.wait_for(0ms), std::future_status::timeout);
  generation->store(2);
  held.unlock();
  const auto out = waiting.get();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), EncodeError::superseded());
}

TEST(EncodeAvif, BadSizesAreAvifErrors) {
  auto generation = std::make_shared<GenerationCounter>(0);
  // A short buffer never reaches the writer: the view refuses it where it is made.
  EXPECT_THROW(ImageView(Pixels(12, 0), 2, 2), std::invalid_argument);
  const auto out = encode_avif(ImageView{}, avif_settings(80), Cancel(generation, 0));
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().kind, EncodeError::Kind::Message);
  EXPECT_EQ(out.error().message.rfind("avif: ", 0), 0u) << out.error().message;

  // The buffer exactly fits 70000 × 1 × 4 bytes, so the view accepts it and the rejection comes
  // from inside encode_avif.
  const Pixels row(70000 * 4, 255);
  const auto wide = encode_avif({row, 70000, 1}, avif_settings(80), Cancel(generation, 0));
  ASSERT_FALSE(wide.ok());
  EXPECT_EQ(wide.error().message.rfind("avif: ", 0), 0u) << wide.error().message;
}
