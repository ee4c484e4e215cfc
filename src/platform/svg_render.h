#pragma once
// Scalable icons drawn to pixels with librsvg.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace ombrisk {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // straight-alpha RGBA, rows top to bottom
};

// The SVG file drawn to fit within size × size, keeping its aspect ratio; none when it cannot
// be read or drawn.
std::optional<RgbaImage> render_svg_file(const std::filesystem::path& path, std::uint32_t size);

}  // namespace ombrisk
