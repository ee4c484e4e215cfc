// Runs posterize, the selective blur and the Paeth quantizer on small images made from the input,
// with the amounts also taken from it.
#include <cstddef>
#include <cstdint>

#include "engine/methods/blurize.h"
#include "engine/methods/lossy.h"
#include "engine/methods/posterize.h"

using namespace ombrisk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::uint32_t width = 1 + data[0] % 32;
  const std::uint32_t height = 1 + data[1] % 32;
  const std::uint32_t levels = data[2] == 255 ? 256 : data[2];
  const bool dither = data[3] & 1;
  const float dither_level = static_cast<float>(data[3] >> 1) / 32.0f;
  const std::uint8_t amount = data[4];
  data += 5;
  size -= 5;

  // Pixels repeat the rest of the input to fill the image.
  Pixels pixels(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[i % size];

  const Pixels posterized = posterize_pixels({pixels, width, height}, levels, dither, dither_level);
  const Pixels blurred = selective_blur({pixels, width, height}, amount);
  const Pixels quantized = paeth_quantize({pixels, width, height}, amount % 33);
  if (posterized.size() != pixels.size() || blurred.size() != pixels.size() ||
      quantized.size() != pixels.size())
    __builtin_trap();
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    const std::uint8_t a = pixels[i];
    // Fully opaque and fully transparent pixels stay so through every method.
    if ((a == 0 || a == 255) && (posterized[i] != a || blurred[i] != a || quantized[i] != a))
      __builtin_trap();
  }
  return 0;
}
