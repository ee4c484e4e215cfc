/*
 * Builds one-frame GIFs in memory with giflib's encoder and checks what decode_gif makes of them:
 * a transparent palette index becomes clear pixels, a frame reaching past the logical screen
 * enlarges the canvas, and an oversized screen is refused with a memory-limit error. make_gif
 * sends the encoder's output through write_to into a Bytes buffer, which each test decodes
 * directly.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <memory>

#include "common/decoded_pixels.h"
#include "engine/load/decoders.h"

namespace ombrisk {
namespace {

// giflib output callback: appends each chunk to the Bytes given to EGifOpen as user data;
// returning length reports the whole chunk as written.
int write_to(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// One frame of `indices` placed at (left, top) on a screen of the given size; index 1 is
// transparent when `transparent` is set.
Bytes make_gif(int screen_w, int screen_h, int left, int top, int w, int h,
               const std::vector<GifPixelType>& indices, bool transparent) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write_to, &error);
  EXPECT_TRUE(gif);
  // Index 0 is red and index 1 is blue, matching kR and kB below.
  GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  EXPECT_EQ(EGifPutScreenDesc(gif, screen_w, screen_h, 1, 0, map), GIF_OK);
  if (transparent) {
    // The two zero bytes between the flag and the index are the frame delay.
    GifByteType gce[4] = {1, 0, 0, 1};  // transparent flag, index 1
    EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce), GIF_OK);
  }
  EXPECT_EQ(EGifPutImageDesc(gif, left, top, w, h, false, nullptr), GIF_OK);
  std::vector<GifPixelType> row;
  for (int y = 0; y < h; ++y) {
    // indices is read row-major, so it must hold at least w * h entries.
    row.assign(indices.begin() + y * w, indices.begin() + (y + 1) * w);
    EXPECT_EQ(EGifPutLine(gif, row.data(), w), GIF_OK);
  }
  // Closing writes the trailer into out, so the buffer is complete only after this call.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

using test::pixels_of;
using test::Px;

const Px kR = {255, 0, 0, 255}, kB = {0, 0, 255, 255}, kNone = {0, 0, 0, 0};

TEST(GifDecode, TransparentIndexBecomesClearPixels) {
  auto d = decode_gif(make_gif(2, 1, 0, 0, 2, 1, {0, 1}, true));
  ASSERT_TRUE(d) << d.error();
  EXPECT_TRUE(d->has_alpha);
  EXPECT_EQ(pixels_of(*d), (std::vector<Px>{kR, kNone}));
}

TEST(GifDecode, OpaqueFrameCoveringTheScreenHasNoAlpha) {
  auto d = decode_gif(make_gif(2, 1, 0, 0, 2, 1, {0, 1}, false));
  ASSERT_TRUE(d) << d.error();
  EXPECT_FALSE(d->has_alpha);
  EXPECT_EQ(pixels_of(*d), (std::vector<Px>{kR, kB}));
}

TEST(GifDecode, ScreenGrowsToHoldAFrameReachingPastIt) {
  // A 2 × 2 frame at (1, 1) on a 2 × 1 screen: the image is 3 × 3.
  auto d = decode_gif(make_gif(2, 1, 1, 1, 2, 2, {0, 1, 1, 0}, false));
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->width, 3u);
  EXPECT_EQ(d->height, 3u);
  // The canvas grows to max(2, 1 + 2) by max(1, 1 + 2), so 3 x 3; cells the frame doesn't cover
  // stay clear, giving alpha even though the frame is opaque.
  EXPECT_TRUE(d->has_alpha);
  EXPECT_EQ(pixels_of(*d), (std::vector<Px>{kNone, kNone, kNone,  //
                                            kNone, kR, kB,        //
                                            kNone, kB, kR}));
}

TEST(GifDecode, HugeScreenHitsTheLimitBeforeAllocation) {
  // 65535 x 65535 RGBA would be about 17 GB, so the error must come before any canvas of that size
  // is allocated.
  auto d = decode_gif(make_gif(65535, 65535, 0, 0, 1, 1, {0}, false));
  ASSERT_FALSE(d);
  EXPECT_TRUE(test::starts_with(d.error(), "Memory limit exceeded")) << d.error();
}

}  // namespace
}  // namespace ombrisk
