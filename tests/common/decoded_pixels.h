#pragma once
// Shared helpers of the loading tests.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/load/decoders.h"

namespace ombrisk::test {

inline std::filesystem::path data_dir() { return OMBRISK_TEST_DATA; }

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Little-endian writers for hand-built files.
inline void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(v & 0xff);
  b.push_back(v >> 8 & 0xff);
}
inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(v >> (8 * i) & 0xff);
}

// A decoded image as a list of RGBA pixels, for whole-image comparisons.
using Px = std::array<std::uint8_t, 4>;
inline std::vector<Px> pixels_of(const Decoded& d) {
  std::vector<Px> out;
  for (std::size_t i = 0; i + 3 < d.rgba.size(); i += 4)
    out.push_back({d.rgba[i], d.rgba[i + 1], d.rgba[i + 2], d.rgba[i + 3]});
  return out;
}

}  // namespace ombrisk::test
