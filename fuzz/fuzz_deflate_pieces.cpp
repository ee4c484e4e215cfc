// Deflates fuzzed bytes in pieces and aborts unless the joined stream inflates back to them and
// is the same on one thread and on three. The block walker also reads the raw input as a deflate
// stream, where it must end cleanly whatever it finds.
//
// Input: level (byte 0, modulo 13), piece size (byte 1, × 64 + 64), then the data.
#include <libdeflate.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/png/deflate.h"
#include "engine/png/deflate_join.h"

using namespace ombrisk;
using namespace ombrisk::png;

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto walked = find_last_block({data, size})) {
    if (walked->end_bit > size * 8 || walked->header_bit >= walked->end_bit) die("walk past end");
  }
  if (size < 2) return 0;
  const int level = data[0] % 13;
  const std::size_t piece = std::size_t{data[1]} * 64 + 64;
  const std::span<const std::uint8_t> in(data + 2, size - 2);

  const auto one = zlib_libdeflate_pieces(level, in, SIZE_MAX, 1, piece);
  const auto three = zlib_libdeflate_pieces(level, in, SIZE_MAX, 3, piece);
  if (!one || !three) die("no stream");
  if (*one != *three) die("bytes depend on the thread count");

  Bytes back(in.size());
  std::size_t got = 0;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  const auto r =
      libdeflate_zlib_decompress(d, one->data(), one->size(), back.data(), back.size(), &got);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS || got != in.size()) die("stream does not inflate");
  if (!std::equal(back.begin(), back.end(), in.begin())) die("stream inflates to other bytes");
  return 0;
}
