#pragma once
// Recognising an image file by its leading bytes; the name and extension play no part.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ombrisk {

// Formats known by signature. The first six have decoders; the rest are only recognised.
enum class ImageFormat {
  Png,
  Jpeg,
  Gif,
  Webp,
  Bmp,
  Tiff,
  Ico,
  Dds,
  Qoi,
  Pnm,
  Hdr,
  OpenExr,
  Farbfeld
};

std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> bytes);

// "PNG", "JPEG", … for decodable formats; the descriptive name ("Ico", "OpenExr", …) otherwise.
std::string_view format_name(ImageFormat format);
bool has_decoder(ImageFormat format);

// ISO base media files ("ftyp" box) whose brands name AVIF or HEIF/HEIC.
enum class ContainerKind { Avif, Heic };
std::optional<ContainerKind> sniff_container(std::span<const std::uint8_t> bytes);

}  // namespace ombrisk
