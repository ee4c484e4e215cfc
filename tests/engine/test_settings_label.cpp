/*
 * Tests how the amounts for posterize, blurize and lossy come from the colour count or from
 * explicit levels and tolerance, how two_decimals rounds a float, and what settings_label prints.
 * The label is used as a cache key. Its tests check that two settings give equal labels exactly
 * when their output would be the same, so fields that a format or method ignores leave the label
 * unchanged. Each derived amount is clamped to its range before it is printed, except speed.
 */
#include "engine/settings_label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ombrisk;

namespace {

// A default Settings with only the colour count replaced.
Settings with_colors(std::uint32_t c) {
  Settings s;
  s.colors = c;
  return s;
}

TEST(DerivedAmounts, TableByColours) {
  struct Row {
    std::uint32_t c, levels, threshold, tolerance;
  };
  // Each row gives a colour count and the expected levels, blurize threshold and lossy tolerance.
  // More colours give more levels (17 up to 255) and a lower threshold (24 down to 2) and
  // tolerance (14 down to 0). Counts of 0 and 1 act as 2, and counts above 256 act as 256.
  const Row rows[] = {{2, 17, 24, 14},
                      {8, 23, 18, 10},
                      {16, 30, 15, 8},
                      {24, 38, 13, 7},
                      {32, 45, 12, 6},
                      {64, 75, 8, 4},
                      {100, 109, 6, 3},
                      {128, 135, 5, 2},
                      {200, 203, 3, 1},
                      {256, 255, 2, 0},
                      // colours are limited to 2..256 first
                      {0, 17, 24, 14},
                      {1, 17, 24, 14},
                      {300, 255, 2, 0},
                      {4294967295u, 255, 2, 0}};
  for (const auto& r : rows) {
    const Settings s = with_colors(r.c);
    EXPECT_EQ(posterize_levels(s), r.levels) << r.c;
    EXPECT_EQ(blurize_amounts(s).levels, r.levels) << r.c;
    EXPECT_EQ(blurize_amounts(s).threshold, r.threshold) << r.c;
    EXPECT_EQ(lossy_tolerance(s), r.tolerance) << r.c;
  }
}

// An explicit levels value replaces the one derived from colours, for both posterize and blurize,
// and the blurize threshold then follows it.
TEST(DerivedAmounts, ExplicitLevelsAndTolerance) {
  Settings s = with_colors(2);
  s.levels = 40;
  EXPECT_EQ(posterize_levels(s), 40u);
  EXPECT_EQ(blurize_amounts(s).levels, 40u);
  EXPECT_EQ(blurize_amounts(s).threshold, 12);  // base amount 27
  s.tolerance = 5;                              // no part in the threshold
  EXPECT_EQ(blurize_amounts(s).threshold, 12);

  // levels limited to 2..256; below 15 the base amount goes negative and is limited to 2.
  const std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint8_t>> levels[] = {
      {0, {2, 24}},    {2, {2, 24}},    {17, {17, 24}},
      {255, {255, 2}}, {256, {256, 2}}, {9999, {256, 2}}};
  // Levels are clamped to 2..256: 0 gives 2 and 9999 gives 256. The threshold is 24 at the low end
  // and 2 at the high end.
  for (auto [given, expected] : levels) {
    s.levels = given;
    EXPECT_EQ(posterize_levels(s), expected.first) << given;
    EXPECT_EQ(blurize_amounts(s).threshold, expected.second) << given;
  }

  // An explicit tolerance is capped at 32, so 33 and 255 both give 32, while the derived
  // tolerances never exceed 14.
  const std::pair<std::uint8_t, std::uint8_t> tolerances[] = {
      {0, 0}, {7, 7}, {32, 32}, {33, 32}, {255, 32}};
  for (auto [given, expected] : tolerances) {
    s.tolerance = given;
    EXPECT_EQ(lossy_tolerance(s), expected) << int{given};
  }
}

// two_decimals rounds the exact binary value of the float, not its decimal spelling. For example,
// 0.015f is 0.014999999664…, so it gives "0.01", although multiplying by 100 in float gives
// exactly 1.5, which would round to 2. Only exact binary ties go to the even digit. The largest
// float is printed with all its digits, -0.001 keeps its sign as "-0.00", and infinities and NaN
// are spelled out.
TEST(TwoDecimals, CorrectlyRoundedFromTheFloat) {
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1.00"},
      {0.5f, "0.50"},
      {0.0f, "0.00"},
      {0.501f, "0.50"},
      {0.502f, "0.50"},
      {0.999f, "1.00"},
      // exact ties go to the even digit
      {0.125f, "0.12"},
      {0.375f, "0.38"},
      {0.625f, "0.62"},
      {0.875f, "0.88"},
      {2.125f, "2.12"},
      {1023.625f, "1023.62"},
      // decimal ties that are not ties in binary: the float's exact value decides
      {0.005f, "0.00"},  // 0.004999999888…
      {0.015f, "0.01"},  // 0.014999999664…, though ×100 in float gives exactly 1.5
      {0.025f, "0.03"},  // 0.025000000372…
      {0.995f, "1.00"},  // 0.995000004768…
      {1.005f, "1.00"},  // 1.004999995231…
      {7.5f, "7.50"},
      {1e10f, "10000000000.00"},
      {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.00"},
      {std::numeric_limits<float>::denorm_min(), "0.00"},
      {-0.5f, "-0.50"},
      {-0.001f, "-0.00"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::nanf(""), "NaN"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(two_decimals(value), text) << value;
}

Settings make(Method m, Format f, Compression c) {
  Settings s;
  s.method = m;
  s.format = f;
  s.compression = c;
  return s;
}

// The label starts with "full" or "trim", plus "@WxH" whenever resize is set, then "|" and the
// format. For Pngquant the fields after that are colors, dither, dither level, speed, minimum
// quality, posterize bits and compression. Posterize and Blurize print their amounts as L and T,
// other methods print zeros for the quantizer fields, Original prints only "orig", and Avif prints
// "lossy", the quality and the compression whatever the method.
TEST(SettingsLabel, Examples) {
  Settings pngquant = make(Method::Pngquant, Format::Png, Compression::Fast);
  EXPECT_EQ(settings_label(pngquant), "full|Png:Pngquant:256:true:1.00:4:0:0:Fast");

  Settings posterize = make(Method::Posterize, Format::Png, Compression::Better);
  posterize.colors = 64;
  posterize.dither = false;
  // With dither off, the dither level prints as 0.00 whatever is stored.
  EXPECT_EQ(settings_label(posterize), "full|Png:Posterize:L75:false:0.00:0:0:0:Better");

  Settings blurize = make(Method::Blurize, Format::Webp, Compression::Best);
  blurize.levels = 40;
  blurize.dither_level = 0.5f;
  EXPECT_EQ(settings_label(blurize), "full|Webp:Blurize:L40T12:true:0.50:0:0:0:Best");

  Settings lossy = make(Method::Lossy, Format::Png, Compression::Fast);
  lossy.colors = 100;
  // Lossy prints dither as false with 0.00, even though dither is on by default, as the Pngquant
  // label shows.
  EXPECT_EQ(settings_label(lossy), "full|Png:Lossy:T3:false:0.00:0:0:0:Fast");

  Settings original = make(Method::Original, Format::Png, Compression::Better);
  original.trim = true;
  EXPECT_EQ(settings_label(original), "trim|Png:orig:Better");

  Settings avif = make(Method::Posterize, Format::Avif, Compression::Best);
  EXPECT_EQ(settings_label(avif), "full|Avif:lossy:80:Best");

  pngquant.resize = {{800, 600}};
  EXPECT_EQ(settings_label(pngquant), "full@800x600|Png:Pngquant:256:true:1.00:4:0:0:Fast");
  pngquant.trim = true;
  // A 0x0 resize is printed as given, so it differs from having no resize.
  pngquant.resize = {{0, 0}};
  EXPECT_EQ(settings_label(pngquant), "trim@0x0|Png:Pngquant:256:true:1.00:4:0:0:Fast");
}

// Colours 0 prints as 2, minimum quality 255 as 100, posterize bits 200 as 4, and speed -3 stays
// negative.
TEST(SettingsLabel, QuantizerAmountsAreLimitedExceptSpeed) {
  Settings s;
  s.colors = 0;
  s.speed = -3;
  s.min_quality = 255;
  s.posterize_bits = 200;
  s.dither_level = 7.5f;
  EXPECT_EQ(settings_label(s), "full|Png:Pngquant:2:true:7.50:-3:100:4:Fast");
  s.min_quality = 60;
  s.posterize_bits = 3;
  EXPECT_EQ(settings_label(s), "full|Png:Pngquant:2:true:7.50:-3:60:3:Fast");
  // Other methods print zeros for speed, minimum quality and bits.
  s.method = Method::Posterize;
  // Posterize takes its levels from colours 0, clamped to 2, which gives L17. The dither level is
  // still printed because dither is on.
  EXPECT_EQ(settings_label(s), "full|Png:Posterize:L17:true:7.50:0:0:0:Fast");
  s.method = Method::Lossy;
  s.tolerance = 99;
  // A tolerance of 99 prints as T32.
  EXPECT_EQ(settings_label(s), "full|Png:Lossy:T32:false:0.00:0:0:0:Fast");
}

// Pairs of settings that must share a cache entry, and pairs that must not.
TEST(SettingsLabel, EqualExactlyWhenTheOutputIs) {
  using Change = void (*)(Settings&);
  // base is applied to a, then b is a copy of a with change applied on top. same states whether
  // the two labels must be equal.
  struct Case {
    const char* what;
    Change base;
    Change change;
    bool same;
  };
  const Case cases[] = {
      {"keepDpi", [](Settings&) {}, [](Settings& s) { s.keep_dpi = false; }, true},
      {"avif ignores the method", [](Settings& s) { s.format = Format::Avif; },
       [](Settings& s) { s.method = Method::Blurize; }, true},
      {"avif ignores colours", [](Settings& s) { s.format = Format::Avif; },
       [](Settings& s) { s.colors = 16; }, true},
      {"avif ignores dither", [](Settings& s) { s.format = Format::Avif; },
       [](Settings& s) { s.dither = false; }, true},
      {"avif ignores lossy", [](Settings& s) { s.format = Format::Avif; },
       [](Settings& s) { s.lossy = true; }, true},
      {"avif quality 0 and 1",
       [](Settings& s) {
         s.format = Format::Avif;
         s.quality = 0;
       },
       [](Settings& s) { s.quality = 1; }, false},
      {"avif quality above 100",
       [](Settings& s) {
         s.format = Format::Avif;
         s.quality = 100;
       },
       [](Settings& s) { s.quality = 255; }, true},
      {"lossy webp ignores the method",
       [](Settings& s) {
         s.format = Format::Webp;
         s.lossy = true;
       },
       [](Settings& s) { s.method = Method::Original; }, true},
      {"lossless webp follows the method", [](Settings& s) { s.format = Format::Webp; },
       [](Settings& s) { s.method = Method::Posterize; }, false},
      {"dither level 0.501 and 0.502", [](Settings& s) { s.dither_level = 0.501f; },
       [](Settings& s) { s.dither_level = 0.502f; }, true},
      {"dither level without dither", [](Settings& s) { s.dither = false; },
       [](Settings& s) { s.dither_level = 0.3f; }, true},
      {"colours 0 and 2", [](Settings& s) { s.colors = 0; }, [](Settings& s) { s.colors = 2; },
       true},
      {"speed 0 and 1", [](Settings& s) { s.speed = 0; }, [](Settings& s) { s.speed = 1; }, false},
      {"resize 0x0 and 1x1",
       [](Settings& s) {
         s.resize = {{0, 0}};
       },
       [](Settings& s) {
         s.resize = {{1, 1}};
       },
       false},
      {"trim", [](Settings&) {}, [](Settings& s) { s.trim = true; }, false},
      {"compression", [](Settings&) {}, [](Settings& s) { s.compression = Compression::Best; },
       false},
      {"original ignores amounts", [](Settings& s) { s.method = Method::Original; },
       [](Settings& s) {
         s.colors = 3;
         s.dither = false;
         s.speed = 9;
       },
       true},
      {"lossy ignores dither", [](Settings& s) { s.method = Method::Lossy; },
       [](Settings& s) {
         s.dither = false;
         s.dither_level = 0.2f;
       },
       true},
      {"posterize ignores speed", [](Settings& s) { s.method = Method::Posterize; },
       [](Settings& s) {
         s.speed = 9;
         s.min_quality = 50;
         s.posterize_bits = 2;
       },
       true},
      {"posterize levels", [](Settings& s) { s.method = Method::Posterize; },
       [](Settings& s) { s.levels = 40; }, false},
  };
  for (const auto& c : cases) {
    Settings a;
    c.base(a);
    Settings b = a;
    c.change(b);
    EXPECT_EQ(settings_label(a) == settings_label(b), c.same)
        << c.what << ": " << settings_label(a) << " / " << settings_label(b);
  }

  // The default colour count of 256 gives L255. Dither stays on, so "true" is printed with the
  // level 0.00.
  Settings s;
  s.method = Method::Posterize;
  s.dither_level = 0.0f;
  EXPECT_EQ(settings_label(s), "full|Png:Posterize:L255:true:0.00:0:0:0:Fast");
}

}  // namespace
