// The resolution readers on arbitrary bytes: the first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/load/dpi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Copy into an exact-size buffer so that any overread hits ASan's redzone.
  const ombrisk::Bytes bytes(data + 1, data + size);
  const std::span<const std::uint8_t> s(bytes);
  switch (data[0] % 8) {
    case 0:
      (void)ombrisk::png_dpi(s);
      break;
    case 1:
      (void)ombrisk::jpeg_dpi(s);
      break;
    case 2:
      (void)ombrisk::bmp_dpi(s);
      break;
    case 3:
      (void)ombrisk::exif_dpi(s);
      break;
    case 4:
      (void)ombrisk::source_dpi("PNG", s);
      break;
    case 5:
      (void)ombrisk::source_dpi("JPEG", s);
      break;
    case 6:
      (void)ombrisk::source_dpi("TIFF", s);
      break;
    case 7:
      (void)ombrisk::source_dpi("BMP", s);
      break;
  }
  return 0;
}
