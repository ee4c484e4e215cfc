#include "engine/png/deflate.h"

#include "engine/png/trials.h"

#include <libdeflate.h>
#include <zopfli/deflate.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace ombrisk::png {

void CompressorDeleter::operator()(libdeflate_compressor* c) const {
  libdeflate_free_compressor(c);
}

CompressorPtr make_compressor(int level) {
  CompressorPtr c(libdeflate_alloc_compressor(std::clamp(level, 0, 12)));
  if (!c) throw std::bad_alloc();
  return c;
}

std::optional<Bytes> zlib_libdeflate(libdeflate_compressor* c, std::span<const std::uint8_t> in,
                                     std::size_t limit) {
  Bytes out(std::min(limit, libdeflate_zlib_compress_bound(c, in.size())));
  const std::size_t n = libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size());
  if (n == 0) return std::nullopt;
  out.resize(n);
  return out;
}

namespace {

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};

// A deflate bit stream as Zopfli leaves it: bytes, and the bits used in the last one (0: all).
struct BitPart {
  Bytes bytes;
  std::size_t bits = 0;
};

BitPart zopfli_part(const ZopfliOptions& options, std::span<const std::uint8_t> in,
                    std::size_t start, std::size_t end, bool last) {
  unsigned char* data = nullptr;
  std::size_t size = 0;
  unsigned char bp = 0;
  ZopfliDeflatePart(&options, 2, last, in.data(), start, end, &bp, &data, &size);
  std::unique_ptr<unsigned char, FreeDeleter> owned(data);
  if (!data) throw std::bad_alloc();
  return {Bytes(data, data + size), size * 8 - (bp ? 8 - bp : 0)};
}

void append_bits(Bytes& out, std::size_t& out_bits, const BitPart& part) {
  const unsigned shift = out_bits % 8;
  if (shift == 0) {
    out.insert(out.end(), part.bytes.begin(), part.bytes.end());
  } else {
    for (std::uint8_t b : part.bytes) {
      out.back() |= static_cast<std::uint8_t>(b << shift);
      out.push_back(static_cast<std::uint8_t>(b >> (8 - shift)));
    }
  }
  out_bits += part.bits;
  out.resize((out_bits + 7) / 8);
}

}  // namespace

Bytes zlib_zopfli(std::span<const std::uint8_t> in, const ZopfliSettings& settings,
                  unsigned threads) {
  // Parts below this size lose more to their own block headers than they gain in time.
  constexpr std::size_t kMinPart = 64 * 1024;
  constexpr std::size_t kMaxPart = 1000000;  // Zopfli's own master block
  std::size_t parts =
      std::max<std::size_t>(1, std::min<std::size_t>(threads, in.size() / kMinPart));
  parts = std::max(parts, (in.size() + kMaxPart - 1) / kMaxPart);
  const std::size_t part_size = (in.size() + parts - 1) / parts;
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = std::max(1, settings.iterations);
  options.blocksplitting = 1;
  options.blocksplittingmax =
      settings.max_block_splits <= 0
          ? 0
          : std::max<int>(1, settings.max_block_splits / static_cast<int>(std::min<std::size_t>(
                                                             parts, settings.max_block_splits)));
  std::vector<BitPart> bits(parts);
  parallel_for(parts, threads, [&](std::size_t i, unsigned) {
    const std::size_t start = i * part_size;
    const std::size_t end = std::min(in.size(), start + part_size);
    bits[i] = zopfli_part(options, in, start, end, i + 1 == parts);
  });
  Bytes out = {0x78, 0xda};
  std::size_t out_bits = 16;
  for (const BitPart& p : bits) append_bits(out, out_bits, p);
  const std::uint32_t adler = libdeflate_adler32(1, in.data(), in.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

}  // namespace ombrisk::png
