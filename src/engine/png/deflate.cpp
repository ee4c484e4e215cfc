#include "engine/png/deflate.h"

#include "engine/png/deflate_join.h"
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
  out.shrink_to_fit();  // the buffer was sized for the worst case
  return out;
}

namespace {

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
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

// Part boundaries that give each part about the same work. Zopfli's time follows mostly the
// symbols it has to code (a flat background costs it little), so a quick deflate of each slice
// estimates it, plus a small share for the bytes themselves.
std::vector<std::size_t> part_starts(std::span<const std::uint8_t> in, std::size_t min_part) {
  // A fixed count, not the thread count, so the bytes are the same on every machine.
  constexpr std::size_t kParts = 8;
  constexpr std::size_t kMaxPart = 1000000;  // Zopfli's own master block, bounding memory
  const std::size_t probe_size =
      std::min<std::size_t>(16 * 1024, std::max<std::size_t>(1024, min_part / 4));
  const std::size_t wanted =
      std::min<std::size_t>(kParts, in.size() / std::max<std::size_t>(1, min_part));
  std::vector<std::size_t> starts = {0};
  if (wanted <= 1 && in.size() <= kMaxPart) return starts;
  CompressorPtr probe = make_compressor(1);
  std::vector<std::size_t> cost;
  Bytes scratch(libdeflate_deflate_compress_bound(probe.get(), probe_size));
  for (std::size_t at = 0; at < in.size(); at += probe_size) {
    const std::size_t n = std::min(probe_size, in.size() - at);
    cost.push_back(n / 128 + libdeflate_deflate_compress(probe.get(), in.data() + at, n,
                                                         scratch.data(), scratch.size()));
  }
  std::size_t total = 0;
  for (std::size_t c : cost) total += c;
  const std::size_t target = total / std::max<std::size_t>(1, wanted) + 1;
  std::size_t acc = 0;
  for (std::size_t i = 0; i < cost.size(); ++i) {
    const std::size_t end = std::min(in.size(), (i + 1) * probe_size);
    acc += cost[i];
    const bool full = end - starts.back() + probe_size > kMaxPart;
    if ((acc >= target || full) && end < in.size()) {
      starts.push_back(end);
      acc = 0;
    }
  }
  return starts;
}

// Where the pieces of a libdeflate stream start: a count that depends only on the size.
std::vector<std::size_t> piece_starts(std::size_t size, std::size_t min_piece) {
  constexpr std::size_t kMaxPieces = 8;
  const std::size_t pieces =
      std::clamp<std::size_t>(size / std::max<std::size_t>(1, min_piece), 1, kMaxPieces);
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < pieces; ++i) starts.push_back(size * i / pieces);
  return starts;
}

Bytes zlib_wrap(std::span<const std::uint8_t> in, const std::vector<BitPart>& parts) {
  Bytes out = {0x78, 0xda};
  out.reserve(2 + 4 + [&] {
    std::size_t n = 0;
    for (const BitPart& p : parts) n += p.bytes.size();
    return n;
  }());
  std::size_t out_bits = 16;
  for (const BitPart& p : parts) append_bits(out, out_bits, p);
  const std::uint32_t adler = libdeflate_adler32(1, in.data(), in.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

}  // namespace

std::optional<Bytes> zlib_libdeflate_pieces(int level, std::span<const std::uint8_t> in,
                                            std::size_t limit, unsigned threads,
                                            std::size_t min_piece) {
  const std::vector<std::size_t> starts = piece_starts(in.size(), min_piece);
  const std::size_t pieces = starts.size();
  if (pieces == 1) {
    CompressorPtr c = make_compressor(level);
    return zlib_libdeflate(c.get(), in, limit);
  }
  // libdeflate's slowest levels take about 9 MB per compressor: on a large image, compressors on
  // every core would cost more memory than the image itself.
  constexpr std::size_t kLargeInput = 4 * 1024 * 1024;
  constexpr unsigned kLargeInputWorkers = 4;
  if (level >= 10 && in.size() >= kLargeInput) threads = std::min(threads, kLargeInputWorkers);
  std::vector<std::optional<BitPart>> parts(pieces);
  std::vector<CompressorPtr> compressors(std::max(1u, threads));
  parallel_for(pieces, threads, [&](std::size_t i, unsigned worker) {
    if (!compressors[worker]) compressors[worker] = make_compressor(level);
    libdeflate_compressor* c = compressors[worker].get();
    const std::size_t end = i + 1 < pieces ? starts[i + 1] : in.size();
    const std::size_t n = end - starts[i];
    Bytes out(libdeflate_deflate_compress_bound(c, n));
    out.resize(libdeflate_deflate_compress(c, in.data() + starts[i], n, out.data(), out.size()));
    out.shrink_to_fit();
    if (i + 1 < pieces) {
      parts[i] = as_inner_part(std::move(out));
    } else if (const auto last = find_last_block(out)) {
      parts[i] = BitPart{std::move(out), last->end_bit, last->has_stored};
    }
  });
  std::vector<BitPart> joined;
  for (auto& p : parts) {
    // A stream that cannot be walked is libdeflate's own fault: do it in one piece instead.
    if (!p) {
      CompressorPtr c = make_compressor(level);
      return zlib_libdeflate(c.get(), in, limit);
    }
    joined.push_back(std::move(*p));
  }
  Bytes z = zlib_wrap(in, joined);
  if (z.size() > limit) return std::nullopt;
  return z;
}

Bytes zlib_zopfli(std::span<const std::uint8_t> in, const ZopfliSettings& settings,
                  unsigned threads, std::size_t min_part) {
  const std::vector<std::size_t> starts = part_starts(in, min_part);
  const std::size_t parts = starts.size();
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = std::max(1, settings.iterations);
  options.blocksplitting = 1;
  options.blocksplittingmax = std::max(0, settings.max_block_splits);
  std::vector<BitPart> bits(parts);
  parallel_for(parts, threads, [&](std::size_t i, unsigned) {
    const std::size_t end = i + 1 < parts ? starts[i + 1] : in.size();
    bits[i] = zopfli_part(options, in, starts[i], end, i + 1 == parts);
  });
  return zlib_wrap(in, bits);
}

}  // namespace ombrisk::png
