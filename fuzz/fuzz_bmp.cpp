// The BMP decoder alone, with and without the "BM" signature forced in front.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode_limit.h"
#include "engine/load/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (bytes.size() >= 2) bytes[0] = 'B', bytes[1] = 'M';
  auto image = ombrisk::decode_bmp(bytes, kFuzzDecodeLimit);
  if (image && image->rgba.size() != std::size_t{image->width} * image->height * 4)
    __builtin_trap();
  return 0;
}
