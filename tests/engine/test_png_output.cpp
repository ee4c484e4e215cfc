/*
 * Round-trip tests for the PNG encoder. RGBA fixtures are built in code and the PngSuite images
 * are loaded from the test data directory. Each image is encoded with encode_png_rgba or
 * encode_png_indexed at the Compression presets, decoded again with png::decode_rgba, and compared
 * with fully transparent pixels' colours zeroed on both sides. chunks_of splits a written file so
 * tests can check which chunk kinds appear, the IHDR colour type and depth, and the PLTE and tRNS
 * sizes. Further tests cover format choice, byte-identical output, error texts and the options
 * each preset maps to.
 */
#include "engine/save/png.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "engine/png/decode_rgba.h"

using namespace ombrisk;

namespace {

// A named RGBA image; rgba holds width * height * 4 bytes in row order, filled that way by make.
struct Image {
  std::string name;
  std::uint32_t width = 0, height = 0;
  Pixels rgba;
};

struct Chunk {
  std::string type;
  Bytes data;
};

// Skips the 8-byte signature, then reads each chunk as a 4-byte big-endian length, a 4-byte type,
// the data and a 4-byte CRC, hence 12 bytes beyond the data; the CRC is not checked. For example,
// an IHDR of length 13 at offset 8 moves at to 8 + 12 + 13 = 33. The loop stops once fewer than 12
// bytes remain.
std::vector<Chunk> chunks_of(const Bytes& png) {
  std::vector<Chunk> out;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t n = png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    out.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                   Bytes(png.begin() + at + 8, png.begin() + at + 8 + n)});
    at += 12 + n;
  }
  return out;
}

// Returns the first chunk of that type, or nullptr; the pointer refers into chunks and lives only
// as long as that vector.
const Chunk* find_chunk(const std::vector<Chunk>& chunks, const std::string& type) {
  for (const auto& c : chunks) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

// IHDR colour type and bit depth.
std::pair<int, int> format_of(const Bytes& png) {
  // IHDR must be the first chunk, and at() throws if there is none; its data holds width and
  // height in bytes 0 to 7, bit depth at 8 and colour type at 9, returned as (colour type, depth).
  const auto ihdr = chunks_of(png).at(0);
  return {ihdr.data.at(9), ihdr.data.at(8)};
}

// Works on a copy: every pixel with alpha 0 gets RGB 0, so two images that differ only behind
// invisible pixels compare equal. Starting at 3 in steps of 4 visits the alpha bytes, and i - 3 is
// that pixel's red.
Pixels zero_transparent(Pixels p) {
  for (std::size_t i = 3; i < p.size(); i += 4) {
    if (p[i] == 0) std::memset(&p[i - 3], 0, 3);
  }
  return p;
}

// Besides size and pixels, only IHDR, PLTE, tRNS, IDAT and IEND may appear, so any other chunk
// fails. A failed ASSERT returns from this helper only, not from the calling test.
void expect_round_trip(const Image& img, const Bytes& png) {
  auto decoded = png::decode_rgba(png);
  ASSERT_TRUE(decoded) << img.name << ": " << decoded.error();
  EXPECT_EQ(decoded->width, img.width) << img.name;
  EXPECT_EQ(decoded->height, img.height) << img.name;
  EXPECT_TRUE(zero_transparent(decoded->rgba) == zero_transparent(img.rgba)) << img.name;
  for (const Chunk& c : chunks_of(png)) {
    EXPECT_TRUE(c.type == "IHDR" || c.type == "PLTE" || c.type == "tRNS" || c.type == "IDAT" ||
                c.type == "IEND")
        << img.name << " wrote " << c.type;
  }
}

// f is called once per pixel in row-major order, so fixtures whose lambdas draw from a shared
// generator get the same values on every call of fixtures().
Image make(std::string name, std::uint32_t w, std::uint32_t h,
           const std::function<Rgba(std::uint32_t, std::uint32_t)>& f) {
  Image img{std::move(name), w, h, Pixels(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgba c = f(x, y);
      std::memcpy(&img.rgba[(std::size_t{y} * w + x) * 4], &c, 4);
    }
  }
  return img;
}

// Keeps the low eight bits, e.g. u8(20 * 13) = u8(260) = 4.
std::uint8_t u8(unsigned v) { return static_cast<std::uint8_t>(v); }

// Small images that reach every reduction: truecolour with and without alpha, key colours,
// grey at every depth, palettes at every depth, and the 256/257-colour boundary.
std::vector<Image> fixtures() {
  // One generator with a fixed seed, shared by the lambdas in push order, so every call of
  // fixtures() returns identical pixels.
  std::mt19937 rng(7);
  std::vector<Image> v;
  v.push_back(make("photo", 61, 37, [&](auto x, auto y) {
    return Rgba{u8(x * 4 + rng() % 3), u8(y * 6 + rng() % 5), u8((x + y) * 2), 255};
  }));
  v.push_back(make("photo_alpha", 33, 29, [&](auto x, auto y) {
    return Rgba{u8(x * 7), u8(y * 8 + rng() % 9), u8(x * y), u8(x * 8 + y)};
  }));
  const Rgba art[] = {
      {255, 0, 0, 255}, {0, 128, 255, 255}, {20, 20, 20, 128}, {0, 0, 0, 0}, {250, 240, 10, 200}};
  v.push_back(make("art_alpha", 37, 23, [&](auto x, auto y) { return art[(x / 5 + y / 4) % 5]; }));
  // Two thirds of the pixels are transparent with varied colours, so zero_transparent changes this
  // image.
  v.push_back(make("transparent_colours_differ", 19, 11, [&](auto x, auto y) {
    return (x + y) % 3 ? Rgba{u8(x * 13), u8(y * 21), 77, 0} : Rgba{u8(x), 200, 30, 255};
  }));
  v.push_back(make("grey", 45, 17, [&](auto x, auto y) {
    const auto g = u8(x * 5 + y);
    return Rgba{g, g, g, 255};
  }));
  v.push_back(make("grey_alpha", 23, 13, [&](auto x, auto y) {
    const auto g = u8(x * 11);
    return Rgba{g, g, g, u8(y * 19)};
  }));
  for (unsigned depth : {1u, 2u, 4u}) {
    // Levels spaced evenly over 0..255: at depth 2, levels = 4 and scale = 85, giving the greys 0,
    // 85, 170 and 255, each exact at two bits.
    const unsigned levels = 1u << depth, scale = 255 / (levels - 1);
    v.push_back(make("grey" + std::to_string(depth) + "bit", 13, 7, [=](auto x, auto y) {
      const auto g = u8(((x * 3 + y) % levels) * scale);
      return Rgba{g, g, g, 255};
    }));
  }
  // Greys 0 and 255 plus transparent black on the diagonal; the expected result is grey at depth 2
  // with a two-byte tRNS key, since depth 1 has no grey value left over for the key.
  v.push_back(make("grey_key", 21, 9, [](auto x, auto y) {
    const auto g = u8((x + y) % 2 ? 0 : 255);
    return x == y ? Rgba{0, 0, 0, 0} : Rgba{g, g, g, 255};
  }));
  // All 256 greys are opaque somewhere, so no grey value is free to serve as a key; the expected
  // format is grey with alpha and no tRNS.
  v.push_back(make("grey_key_all_levels_used", 256, 2, [](auto x, auto y) {
    const auto g = u8(x);
    return y == 1 && x % 7 == 0 ? Rgba{9, 9, 9, 0} : Rgba{g, g, g, 255};
  }));
  v.push_back(make("rgb_key", 40, 20, [&](auto x, auto y) {
    return (x * y) % 11 == 3 ? Rgba{0, 0, 0, 0} : Rgba{u8(x * 6), u8(y * 12), u8(rng()), 255};
  }));
  // Column 0 is opaque black (x * y is 0 there, never 3 mod 11), so black cannot be the key, yet
  // the expected result is still RGB with a six-byte tRNS.
  v.push_back(make("rgb_key_black_in_use", 40, 20, [&](auto x, auto y) {
    if ((x * y) % 11 == 3) return Rgba{0, 0, 0, 0};
    if (x == 0) return Rgba{0, 0, 0, 255};
    return Rgba{u8(x * 6), u8(y * 12), u8(rng()), 255};
  }));
  v.push_back(make("one_colour", 9, 5, [](auto, auto) { return Rgba{12, 34, 56, 255}; }));
  v.push_back(make("one_transparent", 4, 4, [](auto, auto) { return Rgba{1, 2, 3, 0}; }));
  v.push_back(make("1x1", 1, 1, [](auto, auto) { return Rgba{200, 100, 50, 99}; }));
  // Entry 1 is transparent. Widths 1, 5, 7 and 9 make rows end mid-byte at 1, 2 and 4 bits:
  // pal2_w9 packs 9 pixels into 2 bytes with 7 padding bits.
  for (unsigned colours : {2u, 3u, 16u}) {
    for (unsigned width : {1u, 5u, 7u, 9u}) {
      v.push_back(make("pal" + std::to_string(colours) + "_w" + std::to_string(width), width, 6,
                       [=](auto x, auto y) {
                         const unsigned k = (x + 2 * y) % colours;
                         return Rgba{u8(k * 40), u8(255 - k * 9), 7, u8(k == 1 ? 0 : 255)};
                       }));
    }
  }
  // 16 reds times 16 greens with fixed blue gives exactly 256 colours, the most a palette can
  // hold.
  v.push_back(make("colours256", 32, 16, [](auto x, auto y) {
    return Rgba{u8(x % 16 * 16), u8(y * 16), 99, 255};
  }));
  // Pixel (0, 0) becomes (1, 1, 1), but its old colour (0, 0, 99) still occurs at (16, 0), so the
  // image has 257 colours and the expected format is RGB.
  v.push_back(make("colours257", 32, 16, [](auto x, auto y) {
    return x + y == 0 ? Rgba{1, 1, 1, 255} : Rgba{u8(x % 16 * 16), u8(y * 16), 99, 255};
  }));
  return v;
}

// Sorting by name fixes the order, since directory_iterator gives none, so the sampling steps pick
// the same files on every run.
std::vector<Image> pngsuite() {
  std::vector<Image> v;
  const auto dir = std::filesystem::path(OMBRISK_TEST_DATA) / "pngsuite" / "png";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    auto decoded = png::decode_rgba(file);
    if (!decoded) continue;  // the suite's broken files
    v.push_back({entry.path().filename().string(), decoded->width, decoded->height,
                 std::move(decoded->rgba)});
  }
  std::sort(v.begin(), v.end(), [](const Image& a, const Image& b) { return a.name < b.name; });
  return v;
}

std::string preset_name(Compression c) {
  return c == Compression::Fast ? "Fast" : c == Compression::Better ? "Better" : "Best";
}

class PngRoundTrip : public testing::TestWithParam<Compression> {};

// Zopfli and the brute-force filter are slow under sanitizers, and "best" shares every
// reduction with "better", so it runs on a sample.
std::size_t sample_step(Compression c, std::size_t better, std::size_t best) {
  return c == Compression::Fast ? 1 : c == Compression::Better ? better : best;
}

TEST_P(PngRoundTrip, EveryFixture) {
  const auto all = fixtures();
  for (std::size_t i = 0; i < all.size(); i += sample_step(GetParam(), 1, 4)) {
    const Image& img = all[i];
    auto png = encode_png_rgba({img.rgba, img.width, img.height}, GetParam());
    ASSERT_TRUE(png) << img.name << ": " << png.error();
    expect_round_trip(img, *png);
  }
}

TEST_P(PngRoundTrip, PngSuite) {
  const auto suite = pngsuite();
  // Fails loudly if the suite directory is missing or nearly empty, instead of passing with
  // nothing checked.
  ASSERT_GT(suite.size(), 100u);
  for (std::size_t i = 0; i < suite.size(); i += sample_step(GetParam(), 3, 59)) {
    const Image& img = suite[i];
    auto png = encode_png_rgba({img.rgba, img.width, img.height}, GetParam());
    ASSERT_TRUE(png) << img.name << ": " << png.error();
    expect_round_trip(img, *png);
  }
}

// The name function gives the instances readable suffixes such as
// Presets/PngRoundTrip.EveryFixture/Best.
INSTANTIATE_TEST_SUITE_P(Presets, PngRoundTrip,
                         testing::Values(Compression::Fast, Compression::Better, Compression::Best),
                         [](const auto& info) { return preset_name(info.param); });

// Colour types are the PNG codes: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA. In
// art_alpha's five colours the tRNS length 3 counts the translucent entries placed first; trailing
// opaque entries are left out.
TEST(PngOutput, ChoosesTheSmallestLosslessFormat) {
  struct Case {
    const char* name;
    int color_type, bit_depth;
    std::size_t trns;  // tRNS length, 0 for none
  };
  const Case cases[] = {
      {"grey", 0, 8, 0},        {"grey1bit", 0, 1, 0},   {"grey2bit", 0, 2, 0},
      {"grey4bit", 0, 4, 0},    {"grey_key", 0, 2, 2},   {"grey_key_all_levels_used", 4, 8, 0},
      {"photo", 2, 8, 0},       {"rgb_key", 2, 8, 6},    {"rgb_key_black_in_use", 2, 8, 6},
      {"art_alpha", 3, 4, 3},   {"pal2_w9", 3, 1, 1},    {"pal16_w7", 3, 4, 1},
      {"one_colour", 3, 1, 0},  {"colours256", 3, 8, 0}, {"colours257", 2, 8, 0},
      {"photo_alpha", 6, 8, 0},
  };
  const auto all = fixtures();
  for (const Case& c : cases) {
    // Dereferences without a check, so every name in cases must exist in fixtures().
    const auto& img =
        *std::find_if(all.begin(), all.end(), [&](const Image& i) { return i.name == c.name; });
    auto png = encode_png_rgba({img.rgba, img.width, img.height}, Compression::Fast);
    ASSERT_TRUE(png) << c.name;
    EXPECT_EQ(format_of(*png), std::make_pair(c.color_type, c.bit_depth)) << c.name;
    const auto chunks = chunks_of(*png);
    const Chunk* trns = find_chunk(chunks, "tRNS");
    EXPECT_EQ(trns ? trns->data.size() : 0, c.trns) << c.name;
  }
}

// Only fixtures that zero_transparent changes are encoded twice, once as given and once zeroed,
// and the two files must be byte for byte the same.
TEST(PngOutput, TransparentColoursDoNotChangeTheFile) {
  const auto all = fixtures();
  for (const Image& img : all) {
    const Pixels zeroed = zero_transparent(img.rgba);
    if (zeroed == img.rgba) continue;
    for (Compression c : {Compression::Fast, Compression::Better}) {
      auto a = encode_png_rgba({img.rgba, img.width, img.height}, c);
      auto b = encode_png_rgba({zeroed, img.width, img.height}, c);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(*a, *b) << img.name;
    }
  }
}

TEST(PngOutput, IsDeterministic) {
  // Element 0 of fixtures() is "photo".
  const auto img = fixtures().at(0);
  auto first = encode_png_rgba({img.rgba, img.width, img.height}, Compression::Better);
  for (int i = 0; i < 5; ++i) {
    auto again = encode_png_rgba({img.rgba, img.width, img.height}, Compression::Better);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(*first, *again);
  }
}

// Five entries are used: 0 and 3 are the same opaque (1, 1, 1), and 4 and 6 are transparent with
// different colours, which leaves three colours, three PLTE entries of 3 bytes and a depth of 2
// bits.
TEST(PngOutput, IndexedPathDropsMergesAndPacks) {
  // Eight entries: two unused, two duplicates, two transparent ones of different colours.
  const std::vector<Rgba> palette = {{1, 1, 1, 255},  {9, 9, 9, 255}, {200, 0, 0, 255},
                                     {1, 1, 1, 255},  {5, 6, 7, 0},   {0, 0, 255, 255},
                                     {70, 80, 90, 0}, {3, 3, 3, 255}};
  const std::uint32_t w = 11, h = 5;
  std::vector<std::uint8_t> indices(w * h);
  const std::uint8_t used[] = {0, 2, 3, 4, 6};
  // The first nine pixels already take used[0, 2, 4, 2, 4, 1, 4, 1, 3], so all five used entries
  // occur, and 1, 5 and 7 never do.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = used[(i * 7 + i / 3) % 5];
  Image expected{"indexed", w, h, Pixels(w * h * 4)};
  for (std::size_t i = 0; i < indices.size(); ++i) {
    std::memcpy(&expected.rgba[4 * i], &palette[indices[i]], 4);
  }
  for (Compression c : {Compression::Fast, Compression::Better, Compression::Best}) {
    auto png = encode_png_indexed(w, h, palette, indices, c);
    ASSERT_TRUE(png) << png.error();
    expect_round_trip(expected, *png);
    EXPECT_EQ(format_of(*png), std::make_pair(3, 2));  // three colours left
    const auto chunks = chunks_of(*png);
    EXPECT_EQ(find_chunk(chunks, "PLTE")->data.size(), 9u);
    const Chunk* trns = find_chunk(chunks, "tRNS");
    ASSERT_NE(trns, nullptr);
    EXPECT_EQ(trns->data, Bytes{0});  // the transparent entry comes first
  }
}

TEST(PngOutput, IndexedOneColourAndFullPalette) {
  // A one-entry palette with every index 0 must still decode to the single colour.
  auto one = encode_png_indexed(3, 2, {{10, 20, 30, 255}}, Bytes(6, 0), Compression::Fast);
  ASSERT_TRUE(one);
  expect_round_trip(make("one", 3, 2, [](auto, auto) { return Rgba{10, 20, 30, 255}; }), *one);

  std::vector<Rgba> palette(256);
  // 256 different entries, whose alphas i | 1 are odd and therefore never 0, so zero_transparent
  // leaves the expected pixels unchanged.
  for (unsigned i = 0; i < 256; ++i) palette[i] = {u8(i), u8(255 - i), u8(i * 3), u8(i | 1)};
  Bytes indices(40 * 20);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = u8(i * 37 / 3);
  Image expected{"full", 40, 20, Pixels(indices.size() * 4)};
  for (std::size_t i = 0; i < indices.size(); ++i) {
    std::memcpy(&expected.rgba[4 * i], &palette[indices[i]], 4);
  }
  auto full = encode_png_indexed(40, 20, palette, indices, Compression::Better);
  ASSERT_TRUE(full) << full.error();
  expect_round_trip(expected, *full);
}

TEST(PngOutput, RefusesBadInputWithPngErrors) {
  struct Case {
    Result<Bytes> result;
    const char* text;
  };
  const std::vector<Rgba> two = {{0, 0, 0, 255}, {1, 1, 1, 255}};
  // Each message begins with "png:"; size errors name both the given and the expected byte counts,
  // e.g. 15 for 2 * 2 * 4 = 16.
  Case cases[] = {
      {encode_png_rgba({Pixels(15), 2, 2}, Compression::Fast),
       "png: pixel data is 15 bytes, expected 16"},
      {encode_png_rgba({Pixels{}, 0, 5}, Compression::Fast), "png: image has no pixels"},
      {encode_png_indexed(2, 1, two, Bytes{0, 2}, Compression::Fast),
       "png: index 2 is outside the palette of 2 entries"},
      {encode_png_indexed(2, 1, {}, Bytes{0, 0}, Compression::Fast), "png: palette is empty"},
      {encode_png_indexed(1, 1, std::vector<Rgba>(257), Bytes{0}, Compression::Fast),
       "png: palette has more than 256 entries"},
      {encode_png_indexed(2, 2, two, Bytes{0, 1, 1}, Compression::Fast),
       "png: pixel data is 3 bytes, expected 4"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error(), c.text);
  }
}

// Only Best adds zopfli, with 8 iterations and up to 15 block splits; all three presets optimise
// alpha and strip at the Safe level.
TEST(PngOutput, OptionsFollowTheCompression) {
  const auto fast = png_options(Compression::Fast);
  const auto better = png_options(Compression::Better);
  const auto best = png_options(Compression::Best);
  EXPECT_EQ(fast.preset, 1);
  EXPECT_EQ(better.preset, 3);
  EXPECT_EQ(best.preset, 5);
  EXPECT_FALSE(fast.zopfli || better.zopfli);
  ASSERT_TRUE(best.zopfli);
  EXPECT_EQ(best.zopfli->iterations, 8);
  EXPECT_EQ(best.zopfli->max_block_splits, 15);
  for (const auto& o : {fast, better, best}) {
    EXPECT_TRUE(o.optimize_alpha);
    EXPECT_EQ(o.strip, png::StripLevel::Safe);
  }
}

}  // namespace
