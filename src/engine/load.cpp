/*
 * Turns an image file, or its bytes already in memory, into a LoadedImage holding the source
 * bytes, the RGBA pixels, the size, the format name and, for the in-engine formats, the resolution
 * the file states. Bytes first go through container sniffing: a recognised container kind takes
 * the OS decoder road, and anything else goes through format sniffing to one of the in-engine
 * decoders. Each step's failure is passed up as a Result error carrying a message meant for the
 * user.
 */
#include "engine/load.h"

#include "engine/decoders.h"
#include "engine/dpi_read.h"
#include "engine/format_sniff.h"
#include "engine/os_decode.h"
#include "platform/read_file.h"

namespace ombrisk {
namespace {

// Far above any file the decoders could turn into an image within their memory limit, yet a
// bound: a huge file (or one that never ends) is refused before it fills the memory.
constexpr std::uint64_t kMaxImageFileBytes = 2 * kDecodeMemoryLimit;

// The read is capped at kMaxImageFileBytes, which is 2 × 536,870,912 = 1,073,741,824 bytes; any
// error code becomes a failure that names the path and the code's message.
Result<Bytes> read_image_file(const std::filesystem::path& path) {
  Bytes bytes;
  if (auto ec = read_whole_file(path, kMaxImageFileBytes, bytes))
    return fail("Couldn't read " + path.string() + ": " + ec.message());
  return bytes;
}

// The probe is ensured before the support flags are read. Any kind other than Avif is treated as
// HEIC, both when checking for a missing decoder and when naming the format.
Result<LoadedImage> load_through_os(ContainerKind kind, Bytes bytes) {
  ensure_os_decoder_probe();
  const OsDecoderSupport support = os_decoder_support();
  const bool avif = kind == ContainerKind::Avif;
  if (avif && !support.avif)
    return fail(
        "Opening AVIF needs an AV1 decoder for libheif (package libheif-plugin-dav1d or "
        "libheif-plugin-aomdec).");
  if (!avif && !support.heic)
    return fail(
        "Opening HEIC needs an HEVC decoder for libheif (package libheif-plugin-libde265).");

  auto decoded = os_decode(bytes);
  if (!decoded) return fail(decoded.error());
  LoadedImage image;
  image.bytes = std::move(bytes);
  image.pixels = std::move(decoded->pixels);
  image.width = decoded->width;
  image.height = decoded->height;
  image.format = avif ? "AVIF" : "HEIC";
  // Alpha comes from the pixels themselves: starting at index 3 and stepping by 4 visits each
  // pixel's alpha byte, and the first value other than 255 sets has_alpha and ends the scan.
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 255) {
      image.has_alpha = true;
      break;
    }
  image.web_displayable = false;
  return image;
}

Result<Decoded> decode(ImageFormat format, std::span<const std::uint8_t> bytes) {
  switch (format) {
    case ImageFormat::Png:
      return decode_png(bytes);
    case ImageFormat::Jpeg:
      return decode_jpeg(bytes);
    case ImageFormat::Gif:
      return decode_gif(bytes);
    case ImageFormat::Webp:
      return decode_webp(bytes);
    case ImageFormat::Bmp:
      return decode_bmp(bytes);
    case ImageFormat::Tiff:
      return decode_tiff(bytes);
    default:
      return fail("The image format " + std::string(format_name(format)) + " is not supported");
  }
}

}  // namespace

// Container sniffing runs before format sniffing, so any bytes that sniff_container claims never
// reach the in-engine decoders.
Result<LoadedImage> load_image_bytes(Bytes bytes) {
  if (auto kind = sniff_container(bytes)) return load_through_os(*kind, std::move(bytes));

  const auto format = sniff_format(bytes);
  if (!format) return fail("Not a supported image format.");
  auto decoded = decode(*format, bytes);
  if (!decoded) return fail("Couldn't decode image: " + decoded.error());

  LoadedImage image;
  image.format = std::string(format_name(*format));
  // The resolution is read before the bytes are moved into the result on the next line, because
  // after that move the local buffer is no longer the file.
  image.dpi = source_dpi(image.format, bytes);
  image.bytes = std::move(bytes);
  image.pixels = std::move(decoded->pixels);
  image.width = decoded->width;
  image.height = decoded->height;
  image.has_alpha = decoded->has_alpha;
  // TIFF is the only in-engine format marked as not web-displayable; images from the OS decoder
  // road are always marked false.
  image.web_displayable = *format != ImageFormat::Tiff;
  return image;
}

Result<LoadedImage> load_image_file(const std::filesystem::path& path) {
  auto bytes = read_image_file(path);
  if (!bytes) return fail(bytes.error());
  return load_image_bytes(std::move(*bytes));
}

}  // namespace ombrisk
