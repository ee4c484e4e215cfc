/*
 * Rewrites PNG bytes so that exactly one pHYs chunk, carrying the given resolution in pixels per
 * metre, follows IHDR: the signature and IHDR are copied, the new chunk is appended, then the
 * remaining chunks are copied in order except any earlier pHYs.
 */
#include "engine/save/dpi.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ombrisk {
namespace {

// 8 signature bytes plus the 25-byte IHDR chunk (13 data bytes and 12 of overhead).
constexpr std::size_t kSignatureAndIhdr = 33;
constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC

std::uint32_t pixels_per_metre(double dpi) {
  // Example: 72 dpi is 72 / 0.0254 = 2834.6, stored as 2835.
  const double v = std::round(dpi / 0.0254);
  if (!(v > 0)) return 0;  // negative, zero and NaN
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::array<std::uint8_t, 21> phys_chunk(double dpi_x, double dpi_y) {
  std::array<std::uint8_t, 21> c{};
  put_be32(&c[0], 9);
  std::memcpy(&c[4], "pHYs", 4);
  put_be32(&c[8], pixels_per_metre(dpi_x));
  put_be32(&c[12], pixels_per_metre(dpi_y));
  c[16] = 1;  // metre
  // The CRC covers the type and the 9 data bytes, 13 in all, not the length field.
  put_be32(&c[17], static_cast<std::uint32_t>(libdeflate_crc32(0, &c[4], 13)));
  return c;
}

}  // namespace

Bytes png_with_dpi(std::span<const std::uint8_t> png, double dpi_x, double dpi_y) {
  // Anything too short, or whose first chunk is not IHDR, is returned as a plain copy.
  if (png.size() < kSignatureAndIhdr || std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
    return Bytes(png.begin(), png.end());
  }
  const auto phys = phys_chunk(dpi_x, dpi_y);
  Bytes out;
  out.reserve(png.size() + phys.size());
  out.insert(out.end(), png.begin(), png.begin() + kSignatureAndIhdr);
  out.insert(out.end(), phys.begin(), phys.end());

  std::size_t offset = kSignatureAndIhdr;
  // Stops once fewer than 12 bytes remain, so a shorter tail is not copied; the sum below is done
  // in 64 bits so a huge claimed length cannot wrap.
  while (png.size() - offset >= kChunkOverhead) {
    const std::uint64_t length =
        std::uint64_t{png[offset]} << 24 | std::uint64_t{png[offset + 1]} << 16 |
        std::uint64_t{png[offset + 2]} << 8 | std::uint64_t{png[offset + 3]};
    // A chunk that claims more than the input holds is cut at the end.
    const std::size_t end = static_cast<std::size_t>(
        std::min<std::uint64_t>(offset + length + kChunkOverhead, png.size()));
    if (std::memcmp(png.data() + offset + 4, "pHYs", 4) != 0) {
      out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(offset),
                 png.begin() + static_cast<std::ptrdiff_t>(end));
    }
    offset = end;
  }
  return out;
}

}  // namespace ombrisk
