#pragma once
// The image record every stage of the engine shares.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace ombrisk {

using Bytes = std::vector<std::uint8_t>;

// RGBA, 8 bits per channel, straight alpha, rows top to bottom: 4 × width × height bytes.
using Pixels = std::vector<std::uint8_t>;
using PixelSpan = std::span<const std::uint8_t>;

struct Rgba {
  std::uint8_t r, g, b, a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Dots per inch on each axis.
struct Dpi {
  double x = 0, y = 0;
  friend bool operator==(const Dpi&, const Dpi&) = default;
};

// 4 × width × height, or nothing when that does not fit in memory at all.
inline bool rgba_size_matches(std::size_t bytes, std::uint32_t width, std::uint32_t height) {
  return std::uint64_t{width} * height <= SIZE_MAX / 4 &&
         bytes == std::uint64_t{width} * height * 4;
}

// Pixels someone else owns, with their size. Made from an Image, or checked once here: a buffer
// that does not match its size is a broken precondition.
class ImageView {
 public:
  ImageView() = default;
  ImageView(PixelSpan rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(rgba), width_(width), height_(height) {
    if (!rgba_size_matches(rgba.size(), width, height)) {
      throw std::invalid_argument("pixel buffer does not match the image size");
    }
  }

  PixelSpan rgba() const { return rgba_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  PixelSpan rgba_;
  std::uint32_t width_ = 0, height_ = 0;
};

// An image that owns its pixels.
struct Image {
  Pixels rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  ImageView view() const { return {rgba, width, height}; }
};

}  // namespace ombrisk
