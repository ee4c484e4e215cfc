// Writing a resolution into arbitrary bytes: never a crash, never a read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/save/dpi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first 16 bytes, when present, give the two resolutions.
  double dpi[2] = {72.0, 72.0};
  if (size >= 16) {
    std::memcpy(dpi, data, 16);
    data += 16;
    size -= 16;
  }
  const ombrisk::Bytes input(data, data + size);
  const ombrisk::Bytes out = ombrisk::png_with_dpi(std::span(input), dpi[0], dpi[1]);
  // Never more than the input and one new chunk.
  if (out.size() > input.size() + 21) std::abort();
  return 0;
}
