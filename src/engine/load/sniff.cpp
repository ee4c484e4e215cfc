/*
 * Recognises image files by their first bytes alone. sniff_format checks a fixed list of
 * signatures in order and returns the first match, format_name gives each format its display name,
 * and has_decoder marks which of the recognised formats can actually be decoded. sniff_container
 * is separate: it reads the brands in an ISO base media "ftyp" box, and AVIF brands take
 * precedence over HEIF ones.
 */
#include "engine/load/sniff.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ombrisk {
namespace {

// Returns false when the input is shorter than the prefix, so a truncated file never reads past
// its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Always compares exactly four bytes, so every brand span and every name passed in must hold at
// least four.
bool brand_is(std::span<const std::uint8_t> brand, std::string_view name) {
  return std::memcmp(brand.data(), name.data(), 4) == 0;
}

}  // namespace

std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  // The order matters only where signatures could overlap; the first match wins.
  if (starts_with(b, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::Png;
  if (starts_with(b, "\xff\xd8\xff"sv)) return ImageFormat::Jpeg;
  if (starts_with(b, "GIF87a"sv) || starts_with(b, "GIF89a"sv)) return ImageFormat::Gif;
  // The "WEBP" tag follows the four-byte RIFF size, and checking for at least 12 bytes keeps that
  // comparison inside the buffer.
  if (starts_with(b, "RIFF"sv) && b.size() >= 12 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
    return ImageFormat::Webp;
  // The sv suffix keeps embedded zero bytes in the length, so "II*\0" compares four bytes; a plain
  // char pointer would stop at the zero.
  if (starts_with(b, "II*\0"sv) || starts_with(b, "MM\0*"sv)) return ImageFormat::Tiff;
  if (starts_with(b, "BM"sv)) return ImageFormat::Bmp;
  if (starts_with(b, "\0\0\1\0"sv)) return ImageFormat::Ico;
  if (starts_with(b, "DDS "sv)) return ImageFormat::Dds;
  if (starts_with(b, "qoif"sv)) return ImageFormat::Qoi;
  // Only two bytes are examined: 'P' followed by a digit from 1 to 7.
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return ImageFormat::Pnm;
  if (starts_with(b, "#?RADIANCE"sv)) return ImageFormat::Hdr;
  if (starts_with(b, "\x76\x2f\x31\x01"sv)) return ImageFormat::OpenExr;
  if (starts_with(b, "farbfeld"sv)) return ImageFormat::Farbfeld;
  return std::nullopt;
}

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "PNG";
    case ImageFormat::Jpeg:
      return "JPEG";
    case ImageFormat::Gif:
      return "GIF";
    case ImageFormat::Webp:
      return "WEBP";
    case ImageFormat::Bmp:
      return "BMP";
    case ImageFormat::Tiff:
      return "TIFF";
    case ImageFormat::Ico:
      return "Ico";
    case ImageFormat::Dds:
      return "Dds";
    case ImageFormat::Qoi:
      return "Qoi";
    case ImageFormat::Pnm:
      return "Pnm";
    case ImageFormat::Hdr:
      return "Hdr";
    case ImageFormat::OpenExr:
      return "OpenExr";
    case ImageFormat::Farbfeld:
      return "Farbfeld";
  }
  // Reached only for a value outside the listed enumerators.
  return "unknown";
}

// Exactly the six formats listed here report true.
bool has_decoder(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
    case ImageFormat::Jpeg:
    case ImageFormat::Gif:
    case ImageFormat::Webp:
    case ImageFormat::Bmp:
    case ImageFormat::Tiff:
      return true;
    default:
      return false;
  }
}

std::optional<ContainerKind> sniff_container(std::span<const std::uint8_t> b) {
  if (b.size() < 16 || std::memcmp(b.data() + 4, "ftyp", 4) != 0) return std::nullopt;
  // The big-endian box size bounds the brand list. Sizes below 16 fall back to 16, which reads
  // only the major brand. For a size of 24 in a 1000-byte file, end is 24, so the compatible
  // brands at 16 and 20 are read and count is 3.
  const std::uint32_t size = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                             std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]};
  const std::size_t end =
      size < 16 ? 16 : std::min<std::size_t>({std::size_t{size}, b.size(), std::size_t{256}});

  // Major brand at 8, then compatible brands from 16 (the minor version at 12 is skipped).
  std::array<std::span<const std::uint8_t>, 61> brands;
  // At most one major brand plus (256 − 16) / 4 = 60 compatible brands, which is why the array
  // holds 61.
  std::size_t count = 0;
  brands[count++] = b.subspan(8, 4);
  for (std::size_t p = 16; p + 4 <= end; p += 4) brands[count++] = b.subspan(p, 4);
  const auto listed = std::span(brands).first(count);

  // Every brand is checked for AVIF before any is checked for HEIF, so a file listing both "mif1"
  // and "avif" is reported as Avif.
  for (auto brand : listed)
    if (brand_is(brand, "avif") || brand_is(brand, "avis")) return ContainerKind::Avif;
  static constexpr std::string_view kHeif[] = {"heic", "heix", "heim", "heis",
                                               "hevc", "hevx", "mif1", "msf1"};
  for (auto brand : listed)
    for (auto name : kHeif)
      if (brand_is(brand, name)) return ContainerKind::Heic;
  return std::nullopt;
}

}  // namespace ombrisk
