#include "engine/transform/transform.h"

#include "engine/transform/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

using namespace ombrisk;

namespace {

struct Image {
  std::uint32_t width, height;
  Pixels pixels;
  Image(std::uint32_t w, std::uint32_t h, Rgba fill = {0, 0, 0, 0})
      : width(w), height(h), pixels(std::size_t{w} * h * 4) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) set(i / 4 % w, i / 4 / w, fill);
  }
  void set(std::size_t x, std::size_t y, Rgba c) {
    auto* p = &pixels[(y * width + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  Rgba at(std::size_t x, std::size_t y) const {
    const auto* p = &pixels[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// A deterministic image with colour and alpha varying over it, some of it fully transparent.
Image pattern(std::uint32_t w, std::uint32_t h) {
  Image img(w, h);
  std::uint32_t state = 12345;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      state = state * 1103515245u + 12345u;
      const auto noise = static_cast<std::uint8_t>(state >> 24);
      const auto alpha =
          static_cast<std::uint8_t>((x * 7 + y * 3) % 300 > 255 ? 0 : (x * 7 + y * 3) % 300);
      img.set(x, y,
              {noise, static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 11), alpha});
    }
  return img;
}

Settings resize_to(std::uint32_t w, std::uint32_t h, bool trim = false) {
  Settings s;
  s.resize = {{w, h}};
  s.trim = trim;
  return s;
}

TEST(TrimBox, FindsTheVisibleBox) {
  Image clear(12, 10);
  EXPECT_EQ(trim_box({clear.pixels, 12, 10}), (Box{0, 0, 12, 10}));  // nothing visible: whole image

  Image one = clear;
  one.set(5, 7, {0, 0, 0, 1});
  EXPECT_EQ(trim_box({one.pixels, 12, 10}), (Box{5, 7, 1, 1}));

  Image spread = clear;
  spread.set(3, 2, {0, 0, 0, 255});
  spread.set(9, 4, {0, 0, 0, 9});
  spread.set(6, 8, {255, 255, 255, 40});
  spread.set(1, 9, {255, 255, 255, 0});  // colour without alpha does not count
  EXPECT_EQ(trim_box({spread.pixels, 12, 10}), (Box{3, 2, 7, 7}));

  Image corners = clear;
  corners.set(0, 0, {0, 0, 0, 1});
  corners.set(11, 9, {0, 0, 0, 1});
  EXPECT_EQ(trim_box({corners.pixels, 12, 10}), (Box{0, 0, 12, 10}));

  EXPECT_EQ(trim_box(ImageView{}), (Box{0, 0, 0, 0}));
  // A short buffer is refused where its view is made, before any stage sees it.
  EXPECT_THROW(ImageView(Pixels(12 * 10 * 4 - 1), 12, 10), std::invalid_argument);
}

TEST(TransformImage, UnchangedInputIsNotCopied) {
  const Pixels source = pattern(6, 4).pixels;
  const Settings cases[] = {Settings{}, resize_to(6, 4), resize_to(6, 4, true)};
  for (const auto& s : cases) {
    // The pattern has a visible pixel in every corner row and column, so trimming keeps it all.
    EXPECT_FALSE(transform_if_needed({source, 6, 4}, s)) << "the caller keeps its own buffer";
    const auto out = transform_image({source, 6, 4}, s);
    EXPECT_EQ(out.rgba, source);
    EXPECT_EQ(out.width, 6u);
    EXPECT_EQ(out.height, 4u);
  }
}

TEST(TransformImage, TrimsBeforeResizing) {
  Image img(10, 8);
  for (std::uint32_t y = 2; y < 5; ++y)
    for (std::uint32_t x = 1; x < 5; ++x)
      img.set(x, y, {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 30), 7, 200});

  // Resizing to the trimmed size leaves the trimmed pixels exactly as they are.
  Settings trim_only;
  trim_only.trim = true;
  for (const auto& s : {trim_only, resize_to(4, 3, true)}) {
    const auto out = transform_image({img.pixels, 10, 8}, s);
    ASSERT_EQ(out.width, 4u);
    ASSERT_EQ(out.height, 3u);
    for (std::uint32_t y = 0; y < 3; ++y)
      for (std::uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ((Rgba{out.rgba[(y * 4 + x) * 4], out.rgba[(y * 4 + x) * 4 + 1],
                        out.rgba[(y * 4 + x) * 4 + 2], out.rgba[(y * 4 + x) * 4 + 3]}),
                  img.at(x + 1, y + 2));
  }
  // The target refers to the trimmed image: 4 × 3 up to 8 × 6, not the whole 10 × 8.
  const auto grown = transform_image({img.pixels, 10, 8}, resize_to(8, 6, true));
  EXPECT_EQ(grown.width, 8u);
  EXPECT_EQ(grown.height, 6u);
  EXPECT_EQ(grown.rgba.size(), 8u * 6 * 4);
  EXPECT_NE(grown.rgba[3], 0);  // the box's corner is visible, so is the result's
}

TEST(TransformImage, TargetSidesAreLimited) {
  const Image img = pattern(10, 10);
  struct Case {
    std::uint32_t w, h, out_w, out_h;
  };
  for (auto c : {Case{0, 0, 1, 1}, Case{20000, 2, 16384, 2}, Case{2, 4294967295u, 2, 16384},
                 Case{3, 0, 3, 1}}) {
    const auto out = transform_image({img.pixels, 10, 10}, resize_to(c.w, c.h));
    EXPECT_EQ(out.width, c.out_w);
    EXPECT_EQ(out.height, c.out_h);
    EXPECT_EQ(out.rgba.size(), std::size_t{c.out_w} * c.out_h * 4);
  }
  // An empty image resizes to a transparent one.
  const auto out = transform_image({Pixels{}, 0, 0}, resize_to(2, 3));
  EXPECT_EQ(out.rgba, Pixels(2 * 3 * 4, 0));
}

TEST(Resize, KeepsFlatColourAndUndarkenedEdges) {
  struct Case {
    std::uint32_t w, h, to_w, to_h;
  };
  for (auto c : {Case{7, 5, 3, 11}, Case{40, 30, 9, 7}, Case{3, 3, 20, 17}, Case{1, 1, 5, 5},
                 Case{64, 1, 1, 1}}) {
    const Rgba colour{10, 200, 30, 255};
    const Image flat(c.w, c.h, colour);
    const auto out = transform_image({flat.pixels, c.w, c.h}, resize_to(c.to_w, c.to_h));
    for (std::size_t i = 0; i < out.rgba.size(); i += 4)
      ASSERT_EQ((Rgba{out.rgba[i], out.rgba[i + 1], out.rgba[i + 2], out.rgba[i + 3]}), colour)
          << c.w << "x" << c.h << " to " << c.to_w << "x" << c.to_h << " at " << i / 4;
  }

  // Magenta at half alpha next to transparent black: premultiplied filtering keeps the colour of
  // every visible pixel, where a straight-alpha filter would pull it towards black.
  Image edge(16, 16);
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) edge.set(x, y, {255, 0, 255, 128});
  const auto out = transform_image({edge.pixels, 16, 16}, resize_to(5, 6));
  int partial = 0;
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    if (out.rgba[i + 3] == 0) continue;
    EXPECT_EQ(out.rgba[i], 255);
    EXPECT_EQ(out.rgba[i + 1], 0);
    EXPECT_EQ(out.rgba[i + 2], 255);
    partial += out.rgba[i + 3] < 128;
  }
  EXPECT_GT(partial, 0);
}

TEST(Resize, NearlyTransparentResultsBecomeTransparentBlack) {
  Image faint(8, 8);
  faint.set(3, 4, {255, 255, 255, 1});  // spread over 64 pixels: far below half a step
  EXPECT_EQ(transform_image({faint.pixels, 8, 8}, resize_to(1, 1)).rgba, Pixels(4, 0));

  const Image even(2, 2, {90, 60, 30, 1});  // one step everywhere stays one step
  EXPECT_EQ(transform_image({even.pixels, 2, 2}, resize_to(1, 1)).rgba, (Pixels{90, 60, 30, 1}));
}

// The filter written out plainly: whole float images, one pass after the other.
Pixels reference_resize(const Image& img, std::uint32_t nw, std::uint32_t nh) {
  auto kernel = [](float x) {
    auto sinc = [](float v) {
      if (v == 0.0f) return 1.0f;
      const float a = v * std::numbers::pi_v<float>;
      return std::sin(a) / a;
    };
    return std::fabs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f;
  };
  // The taps of one axis of length n → m, handed to `index` which applies them.
  auto pass = [&](std::uint32_t n, std::uint32_t m, auto&& index) -> std::vector<float> {
    std::vector<std::pair<std::uint32_t, std::vector<float>>> taps(m);
    const float ratio = float(n) / float(m), scale = std::max(ratio, 1.0f), support = 3 * scale;
    for (std::uint32_t i = 0; i < m; ++i) {
      const float centre = (float(i) + 0.5f) * ratio;
      const auto left =
          std::clamp<std::int64_t>(std::int64_t(std::floor(centre - support)), 0, n - 1);
      const auto right =
          std::clamp<std::int64_t>(std::int64_t(std::ceil(centre + support)), left + 1, n);
      float sum = 0;
      std::vector<float> w;
      for (auto j = left; j < right; ++j)
        sum += w.emplace_back(kernel((float(j) - (centre - 0.5f)) / scale));
      for (auto& v : w) v /= sum;
      taps[i] = {std::uint32_t(left), w};
    }
    return index(taps);
  };
  std::vector<float> src(img.pixels.size());
  for (std::size_t i = 0; i < src.size(); i += 4) {
    const float a = float(img.pixels[i + 3]) / 255.0f;
    for (int c = 0; c < 3; ++c) src[i + c] = float(img.pixels[i + c]) / 255.0f * a;
    src[i + 3] = a;
  }
  const std::uint32_t w = img.width;
  auto mid = pass(img.height, nh, [&](auto& taps) {
    std::vector<float> out(std::size_t{w} * nh * 4);
    for (std::uint32_t y = 0; y < nh; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          float t = 0;
          for (std::size_t j = 0; j < taps[y].second.size(); ++j)
            t += src[((taps[y].first + j) * w + x) * 4 + c] * taps[y].second[j];
          out[(std::size_t{y} * w + x) * 4 + c] = t;
        }
    return out;
  });
  auto fin = pass(w, nw, [&](auto& taps) {
    std::vector<float> out(std::size_t{nw} * nh * 4);
    for (std::uint32_t y = 0; y < nh; ++y)
      for (std::uint32_t x = 0; x < nw; ++x)
        for (int c = 0; c < 4; ++c) {
          float t = 0;
          for (std::size_t j = 0; j < taps[x].second.size(); ++j)
            t += mid[(std::size_t{y} * w + taps[x].first + j) * 4 + c] * taps[x].second[j];
          out[(std::size_t{y} * nw + x) * 4 + c] = std::clamp(t, 0.0f, 1.0f);
        }
    return out;
  });
  Pixels out(fin.size());
  for (std::size_t i = 0; i < fin.size(); i += 4) {
    const float a = fin[i + 3];
    if (a <= 0.0019607844f) continue;
    for (int c = 0; c < 3; ++c)
      out[i + c] = std::uint8_t(std::round(std::clamp(fin[i + c] / a, 0.0f, 1.0f) * 255.0f));
    out[i + 3] = std::uint8_t(std::round(a * 255.0f));
  }
  return out;
}

TEST(Resize, MatchesThePlainTwoPassFilterExactly) {
  struct Case {
    std::uint32_t w, h, to_w, to_h;
  };
  // Threads, and a ring too small for a window of source rows, must not change a bit.
  const ResampleOptions ways[] = {{.threads = 1}, {.threads = 3}, {.threads = 2, .ring_bytes = 1}};
  for (auto c : {Case{13, 11, 5, 4}, Case{9, 7, 23, 31}, Case{30, 2, 7, 9}, Case{50, 40, 50, 13},
                 Case{120, 90, 37, 41}, Case{1, 9, 3, 2}}) {
    const Image img = pattern(c.w, c.h);
    const auto expected = reference_resize(img, c.to_w, c.to_h);
    for (const auto& way : ways) {
      const auto out = resample_lanczos3({img.pixels, c.w, c.h}, c.to_w, c.to_h, way);
      ASSERT_EQ(out.size(), expected.size());
      std::size_t differing = 0;
      for (std::size_t i = 0; i < expected.size(); ++i) differing += out[i] != expected[i];
      EXPECT_EQ(differing, 0u) << c.w << "x" << c.h << " to " << c.to_w << "x" << c.to_h << " on "
                               << way.threads << " threads";
    }
  }
  // transform_image resamples the same way, on as many threads as it likes.
  const Image big = pattern(600, 440);
  EXPECT_EQ(transform_image({big.pixels, 600, 440}, resize_to(197, 149)).rgba,
            resample_lanczos3({big.pixels, 600, 440}, 197, 149, {.threads = 1}));
}

}  // namespace
