#pragma once
// Resolution stated by the file itself, read by small bounded scanners.
#include <optional>
#include <span>
#include <string_view>

#include "engine/load/load.h"

namespace ombrisk {

// format is the upper-case guessed format; applies the [10, 10000] range test.
std::optional<Dpi> source_dpi(std::string_view format, std::span<const std::uint8_t> bytes);

// Before the range test.
std::optional<Dpi> png_dpi(std::span<const std::uint8_t> bytes);
std::optional<Dpi> jpeg_dpi(std::span<const std::uint8_t> bytes);
std::optional<Dpi> bmp_dpi(std::span<const std::uint8_t> bytes);
std::optional<Dpi> exif_dpi(std::span<const std::uint8_t> tiff);

}  // namespace ombrisk
