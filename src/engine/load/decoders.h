#pragma once
// The image decoders of the loading road: each turns a whole file in memory into 8-bit RGBA.
// Their error texts are shown after "Couldn't decode image: ".
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "engine/image.h"

namespace ombrisk {

// The decoded image buffer in the decoder's own sample layout must fit in this.
inline constexpr std::uint64_t kDecodeMemoryLimit = 536'870'912;

struct Decoded : Image {
  bool has_alpha = false;  // the colour type carries alpha, whatever the pixels hold
};

// width × height × bytes_per_pixel against the limit, without overflow.
// The error text when the image does not fit.
inline Status check_decode_limit(std::uint64_t width, std::uint64_t height,
                                 std::uint64_t bytes_per_pixel, std::uint64_t limit) {
  const bool fits = width == 0 || height == 0 ||
                    (height <= limit / width && width * height <= limit / bytes_per_pixel);
  if (fits) return {};
  return fail("Memory limit exceeded: the image is " + std::to_string(width) + " x " +
              std::to_string(height) + " pixels and needs more than " + std::to_string(limit) +
              " bytes");
}

// `memory_limit` bounds the decoded buffer; the product always uses kDecodeMemoryLimit, the fuzz
// targets a far smaller one of their own so that each input is quick.
Result<Decoded> decode_png(std::span<const std::uint8_t> file,
                           std::uint64_t memory_limit = kDecodeMemoryLimit);
Result<Decoded> decode_jpeg(std::span<const std::uint8_t> file,
                            std::uint64_t memory_limit = kDecodeMemoryLimit);
Result<Decoded> decode_gif(std::span<const std::uint8_t> file,
                           std::uint64_t memory_limit = kDecodeMemoryLimit);
Result<Decoded> decode_webp(std::span<const std::uint8_t> file,
                            std::uint64_t memory_limit = kDecodeMemoryLimit);
Result<Decoded> decode_tiff(std::span<const std::uint8_t> file,
                            std::uint64_t memory_limit = kDecodeMemoryLimit);
Result<Decoded> decode_bmp(std::span<const std::uint8_t> file,
                           std::uint64_t memory_limit = kDecodeMemoryLimit);

}  // namespace ombrisk
