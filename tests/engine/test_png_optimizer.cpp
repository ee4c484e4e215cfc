// The optimiser's parts that the end-to-end PNG tests reach only by chance.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>

#include "engine/png/deflate.h"
#include "engine/png/deflate_join.h"
#include "engine/png/filters.h"
#include "engine/png/reduce.h"

using namespace ombrisk;
using namespace ombrisk::png;

namespace {

Bytes inflate_zlib(const Bytes& z, std::size_t size) {
  Bytes out(size);
  std::size_t got = 0;
  auto* d = libdeflate_alloc_decompressor();
  const auto r = libdeflate_zlib_decompress(d, z.data(), z.size(), out.data(), out.size(), &got);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(r, LIBDEFLATE_SUCCESS);
  out.resize(got);
  return out;
}

// Several parts joined at odd bit offsets must still make one valid stream, including matches
// that reach back across a part boundary. The cut never depends on the thread count.
TEST(PngOptimizer, ZopfliPartsJoinIntoOneStream) {
  std::mt19937 rng(3);
  Bytes data(40 * 1024);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i % 251 < 200 ? i / 97 : rng() % 64);
  }
  Bytes first;
  for (unsigned threads : {1u, 3u, 8u}) {
    const Bytes z = zlib_zopfli(data, {.iterations = 1, .max_block_splits = 15}, threads, 8192);
    EXPECT_EQ(inflate_zlib(z, data.size()), data) << threads << " threads";
    if (first.empty()) first = z;
    EXPECT_EQ(z, first) << threads << " threads";
  }
}

// Pieces deflated on their own and joined bit by bit make one valid stream whatever the block
// kinds inside (stored at level 0, fixed or dynamic codes), with the same bytes on any number of
// threads.
TEST(PngOptimizer, LibdeflatePiecesJoinIntoOneStream) {
  std::mt19937 rng(7);
  Bytes data(300 * 1024);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i % 1000 < 600 ? (i / 333) % 7 : rng());
  }
  Bytes tiny = {1, 2, 3};
  for (int level : {0, 1, 6, 10}) {
    Bytes first;
    for (unsigned threads : {1u, 3u, 8u}) {
      const auto z = zlib_libdeflate_pieces(level, data, SIZE_MAX, threads, 16 * 1024);
      ASSERT_TRUE(z) << level;
      EXPECT_EQ(inflate_zlib(*z, data.size()), data) << "level " << level << ", " << threads;
      if (first.empty()) first = *z;
      EXPECT_EQ(*z, first) << "level " << level << ", " << threads << " threads";
    }
    const auto small = zlib_libdeflate_pieces(level, tiny, SIZE_MAX, 4, 1);
    ASSERT_TRUE(small);
    EXPECT_EQ(inflate_zlib(*small, tiny.size()), tiny);
  }
  EXPECT_FALSE(zlib_libdeflate_pieces(6, data, 1000, 4, 16 * 1024));
}

// The walk finds the last block and the end of the stream, and refuses a cut or broken one.
TEST(PngOptimizer, LastBlockOfAStream) {
  Bytes data(70000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * i >> 7);
  for (int level : {0, 1, 12}) {
    auto c = make_compressor(level);
    Bytes raw(libdeflate_deflate_compress_bound(c.get(), data.size()));
    raw.resize(
        libdeflate_deflate_compress(c.get(), data.data(), data.size(), raw.data(), raw.size()));
    const auto last = find_last_block(raw);
    ASSERT_TRUE(last) << level;
    EXPECT_EQ((last->end_bit + 7) / 8, raw.size()) << level;
    EXPECT_EQ((raw[last->header_bit / 8] >> (last->header_bit % 8)) & 1, 1) << level;
    EXPECT_FALSE(find_last_block(std::span(raw).first(raw.size() / 2))) << level;
  }
  EXPECT_FALSE(find_last_block(Bytes{}));
  EXPECT_FALSE(find_last_block(Bytes{0x07}));  // block type 3 does not exist
}

TEST(PngOptimizer, LibdeflateGivesUpPastTheLimit) {
  Bytes data(4096);
  std::mt19937 rng(5);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  auto c = make_compressor(6);
  EXPECT_FALSE(zlib_libdeflate(c.get(), data, 100));
  auto all = zlib_libdeflate(c.get(), data, SIZE_MAX);
  ASSERT_TRUE(all);
  EXPECT_EQ(inflate_zlib(*all, data.size()), data);
}

// Every strategy writes rows that the standard unfilter turns back into the image.
TEST(PngOptimizer, EveryFilterStrategyUnfilters) {
  Encoding e;
  e.width = 23;
  e.height = 9;
  e.color_type = kRgb;
  std::mt19937 rng(9);
  e.rows.resize(e.stride() * e.height);
  for (std::size_t i = 0; i < e.rows.size(); ++i) {
    e.rows[i] = static_cast<std::uint8_t>(i % 3 ? i / 7 : rng());
  }
  auto brute = make_compressor(1);
  using enum FilterStrategy;
  for (FilterStrategy s : {None, Sub, Up, Average, Paeth, MinSum, Entropy, Bigrams, Brute}) {
    const Bytes f = filter_image(e, s, brute.get());
    const std::size_t stride = e.stride(), bpp = 3;
    Bytes out(e.rows.size());
    for (std::size_t y = 0; y < e.height; ++y) {
      const std::uint8_t type = f[y * (stride + 1)];
      ASSERT_LE(type, 4);
      for (std::size_t x = 0; x < stride; ++x) {
        const int a = x >= bpp ? out[y * stride + x - bpp] : 0;
        const int b = y ? out[(y - 1) * stride + x] : 0;
        const int c = x >= bpp && y ? out[(y - 1) * stride + x - bpp] : 0;
        int pred = 0;
        if (type == 1) pred = a;
        if (type == 2) pred = b;
        if (type == 3) pred = (a + b) / 2;
        if (type == 4) {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        out[y * stride + x] = static_cast<std::uint8_t>(f[y * (stride + 1) + 1 + x] + pred);
      }
    }
    EXPECT_EQ(out, e.rows) << static_cast<int>(s);
  }
}

TEST(PngOptimizer, PaletteOrdersPutTranslucentEntriesFirst) {
  ColorTable t;
  t.colors = {{9, 9, 9, 255}, {200, 0, 0, 0}, {1, 1, 1, 255}, {5, 5, 5, 128}, {255, 255, 255, 255}};
  t.counts = {5, 1, 50, 2, 7};
  using enum PaletteOrder;
  EXPECT_EQ(palette_order(t, Popularity), (std::vector<std::uint8_t>{3, 1, 2, 4, 0}));
  EXPECT_EQ(palette_order(t, Luminance), (std::vector<std::uint8_t>{1, 3, 2, 0, 4}));
  EXPECT_EQ(palette_order(t, Original), (std::vector<std::uint8_t>{1, 3, 0, 2, 4}));
}

}  // namespace
