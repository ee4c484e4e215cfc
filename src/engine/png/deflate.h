#pragma once
// zlib streams for IDAT: libdeflate at a level, or Zopfli.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/image.h"
#include "engine/png/optimizer.h"

struct libdeflate_compressor;

namespace ombrisk::png {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const;
};
using CompressorPtr = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// Throws std::bad_alloc when libdeflate cannot allocate.
CompressorPtr make_compressor(int level);

// The zlib stream, or nothing when it would be longer than `limit` bytes.
std::optional<Bytes> zlib_libdeflate(libdeflate_compressor* c, std::span<const std::uint8_t> in,
                                     std::size_t limit);

// libdeflate at `level` in up to 8 pieces of at least `min_piece` bytes, each deflated on its own
// (no history across a cut) on up to `threads` threads and joined into one stream. The cuts
// depend only on the size, so the bytes are the same whatever the thread count. Nothing when the
// stream would be longer than `limit` bytes.
std::optional<Bytes> zlib_libdeflate_pieces(int level, std::span<const std::uint8_t> in,
                                            std::size_t limit, unsigned threads,
                                            std::size_t min_piece = 64 * 1024);

// Zopfli on up to `threads` threads: the input is cut into up to 8 consecutive parts of about
// equal cost (more when they would exceed a megabyte; never depending on `threads`), each deflated
// with the data before it as history (as Zopfli itself does for inputs over a megabyte), with the
// block-split limit applying to each part. Parts are at least `min_part` bytes: smaller ones lose
// more to block headers than they save in time.
Bytes zlib_zopfli(std::span<const std::uint8_t> in, const ZopfliSettings& settings,
                  unsigned threads, std::size_t min_part = 32 * 1024);

}  // namespace ombrisk::png
