// Whole loading road on raw bytes: sniffing, every decoder and the resolution readers.
#include <cstddef>
#include <cstdint>

#include "decode_limit.h"
#include "engine/load/load.h"
#include "lsan_suppressions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = ombrisk::load_image_bytes(ombrisk::Bytes(data, data + size), kFuzzDecodeLimit);
  if (image && image->rgba.size() != std::size_t{image->width} * image->height * 4)
    __builtin_trap();
  return 0;
}
