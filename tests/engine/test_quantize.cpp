/*
 * Tests of quantize_pixels with the Pngquant method on a noisy gradient with a transparent corner.
 * Each run carries a Cancel built from a shared GenerationCounter and an expected value. The tests
 * show that the result is superseded once the counter differs from that value, checked as the
 * library reports progress. Other tests check palette size and index bounds, settings outside
 * their range behaving like their limits, minimum-quality failures, and the library's refusal of
 * some image sizes.
 */
#include "engine/methods/quantize.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

using namespace ombrisk;

namespace {

// Smooth gradients with noise and a transparent corner: too many colours for any palette.
Pixels photo(std::uint32_t w, std::uint32_t h) {
  // A linear congruential sequence gives noise from its top four bits minus 8, i.e. -8..7. Alpha
  // is 0 in the top-left eighth (x < 6, y < 5 at 48 by 40), elsewhere 128 plus up to 126.
  Pixels p(std::size_t{w} * h * 4);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      std::uint8_t* px = &p[(std::size_t{y} * w + x) * 4];
      px[0] = static_cast<std::uint8_t>(std::clamp(int(x * 255 / w) + noise, 0, 255));
      px[1] = static_cast<std::uint8_t>(std::clamp(int(y * 255 / h) - noise, 0, 255));
      px[2] = static_cast<std::uint8_t>(std::clamp(int((x + y) * 127 / w) + noise, 0, 255));
      px[3] = (x < w / 8 && y < h / 8) ? 0 : static_cast<std::uint8_t>(128 + (x * 127 / w));
    }
  }
  return p;
}

// Pngquant at full-strength dithering and speed 4; tests change single fields from here.
Settings pngquant(std::uint32_t colors = 256) {
  Settings s;
  s.method = Method::Pngquant;
  s.colors = colors;
  s.dither = true;
  s.dither_level = 1.0f;
  s.speed = 4;
  return s;
}

// Shared so that a Cancel and another thread see the same counter.
std::shared_ptr<GenerationCounter> counter(std::uint64_t value = 0) {
  return std::make_shared<GenerationCounter>(value);
}

Result<QuantizeResult, EncodeError> run(const Pixels& p, std::uint32_t w, std::uint32_t h,
                                        const Settings& s) {
  // The counter starts at 0 and the Cancel expects 0, so nothing here supersedes the run.
  return quantize_pixels({p, w, h}, s, Cancel(counter(), 0));
}

// encode_error_string lives with the whole pipeline; these tests link the quantizer alone.
std::string text(const EncodeError& e) {
  // Other kinds print as their enum number.
  return e.kind == EncodeError::Kind::Message ? e.message : "kind " + std::to_string(int(e.kind));
}

constexpr std::uint32_t W = 48, H = 40;

}  // namespace

TEST(Quantize, PaletteLimitedToClampedColours) {
  const Pixels p = photo(W, H);
  struct Case {
    std::uint32_t colors;
    std::size_t max_palette;
  };
  // Requests of 0 and 1 colours give at most 2 entries, and 1000 gives at most 256.
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{16, 16}, Case{1000, 256}}) {
    SCOPED_TRACE(c.colors);
    auto r = run(p, W, H, pngquant(c.colors));
    ASSERT_TRUE(r.ok()) << text(r.error());
    const auto& img = r->image;
    EXPECT_GE(img.palette.size(), 1u);
    EXPECT_LE(img.palette.size(), c.max_palette);
    ASSERT_EQ(img.indices.size(), std::size_t{W} * H);
    for (std::uint8_t i : img.indices) ASSERT_LT(i, img.palette.size());
    ASSERT_TRUE(r->quality.has_value());
    EXPECT_LE(*r->quality, 100);
  }
}

TEST(Quantize, FewColoursGiveOnlyThePaletteNeeded) {
  const Rgba colours[] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 128}};
  Pixels p;
  // Three colours repeat in runs of 7, one of them half transparent, so a 256-colour request must
  // use exactly 3 entries.
  for (std::uint32_t i = 0; i < W * H; ++i) {
    const Rgba c = colours[(i / 7) % 3];
    p.insert(p.end(), {c.r, c.g, c.b, c.a});
  }
  auto r = run(p, W, H, pngquant(256));
  ASSERT_TRUE(r.ok()) << text(r.error());
  EXPECT_EQ(r->image.palette.size(), 3u);
  // Exactly representable: every pixel maps back to its own colour.
  for (std::uint32_t i = 0; i < W * H; ++i) {
    EXPECT_EQ(r->image.palette[r->image.indices[i]], colours[(i / 7) % 3]) << i;
  }
}

TEST(Quantize, OutOfRangeSettingsBehaveAsTheirLimits) {
  const Pixels p = photo(W, H);
  auto with = [](auto change) {
    Settings s = pngquant(24);
    change(s);
    return s;
  };
  struct Pair {
    const char* name;
    Settings odd, limit;
  };
  // Speed clamps into 1..10, posterize_bits above 4 acts as 4, dither level above 1 acts as 1, and
  // dither off or a negative level equals level 0; each pair must give identical palettes and
  // indices.
  const Pair pairs[] = {
      {"speed 0", with([](Settings& s) { s.speed = 0; }), with([](Settings& s) { s.speed = 1; })},
      {"speed -3", with([](Settings& s) { s.speed = -3; }), with([](Settings& s) { s.speed = 1; })},
      {"speed 99", with([](Settings& s) { s.speed = 99; }),
       with([](Settings& s) { s.speed = 10; })},
      {"posterizeBits 9", with([](Settings& s) { s.posterize_bits = 9; }),
       with([](Settings& s) { s.posterize_bits = 4; })},
      {"ditherLevel 7.5", with([](Settings& s) { s.dither_level = 7.5f; }),
       with([](Settings& s) { s.dither_level = 1.0f; })},
      {"dither off at level 1", with([](Settings& s) { s.dither = false; }),
       with([](Settings& s) { s.dither_level = 0.0f; })},
      {"ditherLevel -1", with([](Settings& s) { s.dither_level = -1.0f; }),
       with([](Settings& s) { s.dither_level = 0.0f; })},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    auto a = run(p, W, H, pair.odd);
    auto b = run(p, W, H, pair.limit);
    ASSERT_TRUE(a.ok()) << text(a.error());
    ASSERT_TRUE(b.ok()) << text(b.error());
    EXPECT_EQ(a->image.palette, b->image.palette);
    EXPECT_EQ(a->image.indices, b->image.indices);
  }
}

TEST(Quantize, DitheringChangesTheIndices) {
  const Pixels p = photo(W, H);
  Settings off = pngquant(8);
  off.dither = false;
  auto plain = run(p, W, H, off);
  auto dithered = run(p, W, H, pngquant(8));
  // With 8 colours on the gradient, error diffusion must move at least one pixel to another index.
  ASSERT_TRUE(plain.ok() && dithered.ok());
  EXPECT_NE(plain->image.indices, dithered->image.indices);
}

TEST(Quantize, PosterizationLimitsPaletteValues) {
  auto distinct_reds = [](std::uint8_t bits) {
    Settings s = pngquant(64);
    s.posterize_bits = bits;
    auto r = run(photo(W, H), W, H, s);
    EXPECT_TRUE(r.ok()) << text(r.error());
    std::set<std::uint8_t> reds;
    if (r.ok()) {
      for (const Rgba& c : r->image.palette) reds.insert(c.r);
    }
    return reds.size();
  };
  // Four bits dropped leave at most 16 values per channel.
  EXPECT_LE(distinct_reds(4), 16u);
  // Without posterization the 64 entries hold more than 16 distinct reds, so the bound above is a
  // real limit.
  EXPECT_GT(distinct_reds(0), 16u);
}

TEST(Quantize, MinimumQuality) {
  const Pixels p = photo(W, H);
  // Sixteen colours cannot reach quality 100 on this image, and values above 100 fail the same
  // way.
  for (std::uint8_t min : {100, 150, 255}) {
    Settings s = pngquant(16);
    s.min_quality = min;
    auto r = run(p, W, H, s);
    ASSERT_FALSE(r.ok()) << int(min);
    EXPECT_EQ(r.error(), EncodeError::quality_too_low());
  }
  // A minimum of 0 accepts even a two-colour palette.
  Settings none = pngquant(2);
  none.min_quality = 0;
  EXPECT_TRUE(run(p, W, H, none).ok());
}

TEST(Quantize, RefusedImagesNameTheLibraryError) {
  const Pixels p = photo(W, H);
  // Sizes the library refuses; the side past its limit is refused before any pixel is read.
  struct Case {
    std::uint32_t w, h;
  };
  // The span length equals w * h * 4, so the view accepts it and the refusal comes from the
  // library under its own error name.
  for (const Case c : {Case{0, H}, Case{W, 0}, Case{0x80000000u, 1}}) {
    SCOPED_TRACE(c.w);
    const PixelSpan claimed(p.data(), std::size_t{c.w} * c.h * 4);
    auto r = quantize_pixels({claimed, c.w, c.h}, pngquant(), Cancel(counter(), 0));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), EncodeError::text("imagequant: VALUE_OUT_OF_RANGE"));
  }
  // A buffer shorter than its size never reaches the library: its view refuses it.
  struct Short {
    std::uint32_t w, h;
    std::size_t bytes;
  };
  // One byte short, one row short, and 0x10000 squared times 4 = 2^34 bytes claimed over 16; each
  // view constructor throws.
  for (const Short c :
       {Short{W, H, p.size() - 1}, Short{W, H + 1, p.size()}, Short{0x10000, 0x10000, 16}}) {
    SCOPED_TRACE(c.bytes);
    const PixelSpan cut(p.data(), c.bytes);
    EXPECT_THROW(ImageView(cut, c.w, c.h), std::invalid_argument);
  }
}

// The counter is 5 while the Cancel expects 4, so the run is stale from the start; superseded is
// reported rather than the quality failure that 100 would cause.
TEST(Quantize, StaleBeforeTheCallIsSupersededEvenWhenQualityCannotBeMet) {
  const Pixels p = photo(W, H);
  Settings s = pngquant(16);
  s.min_quality = 100;
  auto generation = counter(5);
  std::atomic<int> calls{0};
  auto r = quantize_pixels({p, W, H}, s, Cancel(generation, 4), [&](float) { ++calls; });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), EncodeError::superseded());
  EXPECT_GE(calls.load(), 1);  // the library asked, and was told to stop
}

TEST(Quantize, CounterMovedByAnotherThreadDuringQuantizationSupersedes) {
  const Pixels p = photo(160, 120);
  Settings s = pngquant(256);
  // Speed 1 is the slowest setting.
  s.speed = 1;
  auto generation = counter(7);

  // The first progress report hands over to a second thread, which advances the counter; the
  // report returns only once it has, so the library is certainly mid-quantization.
  std::promise<void> started, advanced;
  std::shared_future<void> advanced_future = advanced.get_future().share();
  std::atomic<bool> first{true};
  // Waits for the first progress report, advances the counter, then releases the report.
  std::thread other([&] {
    started.get_future().wait();
    generation->fetch_add(1);
    advanced.set_value();
  });
  auto r = quantize_pixels({p, 160, 120}, s, Cancel(generation, 7), [&](float) {
    // exchange makes only the first report block; later reports pass straight through.
    if (first.exchange(false)) {
      started.set_value();
      advanced_future.wait();
    }
  });
  // Joined after quantize_pixels returns, when the handshake has completed.
  other.join();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), EncodeError::superseded());
}

TEST(Quantize, UnchangedCounterLetsTheLibraryFinish) {
  const Pixels p = photo(W, H);
  auto generation = counter(3);
  std::atomic<int> calls{0};
  auto r = quantize_pixels({p, W, H}, pngquant(), Cancel(generation, 3), [&](float) { ++calls; });
  ASSERT_TRUE(r.ok()) << text(r.error());
  EXPECT_GE(calls.load(), 1);
}

TEST(Quantize, ProgressObjectKeepsTheCounterAlive) {
  auto generation = counter(9);
  // The progress object holds the Cancel and through it the shared counter; keep_going is true
  // while the counter is 9 and false once it becomes 10.
  QuantizeProgress progress{Cancel(generation, 9), {}};
  EXPECT_TRUE(progress.keep_going(50.0f));
  generation->store(10);
  EXPECT_FALSE(progress.keep_going(50.0f));
}
