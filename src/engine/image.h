#pragma once
// Plain buffers shared by every stage of the engine.
#include <cstdint>
#include <vector>

namespace ombrisk {

using Bytes = std::vector<std::uint8_t>;

// RGBA, 8 bits per channel, straight alpha, rows top to bottom: 4 × width × height bytes.
using Pixels = std::vector<std::uint8_t>;

struct Rgba {
  std::uint8_t r, g, b, a;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

}  // namespace ombrisk
