/*
 * Reads the resolution that a PNG, JPEG, TIFF or BMP file states about itself, with small scanners
 * that check each read against the buffer's size first. source_dpi picks a scanner by format name
 * and drops any result with an axis outside 10 to 10000. The per-format scanners convert the
 * file's own units into dots per inch, and the JPEG scanner hands an Exif block to the TIFF
 * reader.
 */
#include "engine/load/dpi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ombrisk {
namespace {

using ByteSpan = std::span<const std::uint8_t>;

// Multiplying pixels per metre by this gives dots per inch: 2835 becomes about 72.0, and 3780
// about 96.0.
constexpr double kInchesPerMetre = 0.0254;
// Multiplying dots per centimetre by this gives dots per inch.
constexpr double kCentimetresPerInch = 2.54;

// Every offset is checked against the size before a read; sizes and offsets are 64-bit so that
// offset + length sums taken from the file cannot wrap.
bool fits(ByteSpan b, std::uint64_t offset, std::uint64_t length) {
  return offset <= b.size() && length <= b.size() - offset;
}

// Like the TiffReader methods, these read without checks, so every caller confirms the range with
// fits() first.
std::uint32_t be32(ByteSpan b, std::size_t p) {
  return std::uint32_t{b[p]} << 24 | std::uint32_t{b[p + 1]} << 16 | std::uint32_t{b[p + 2]} << 8 |
         std::uint32_t{b[p + 3]};
}
std::uint32_t le32(ByteSpan b, std::size_t p) {
  return std::uint32_t{b[p]} | std::uint32_t{b[p + 1]} << 8 | std::uint32_t{b[p + 2]} << 16 |
         std::uint32_t{b[p + 3]} << 24;
}
std::uint16_t be16(ByteSpan b, std::size_t p) {
  return static_cast<std::uint16_t>(b[p] << 8 | b[p + 1]);
}

bool has_text(ByteSpan b, std::size_t p, std::string_view text) {
  return fits(b, p, text.size()) && std::memcmp(b.data() + p, text.data(), text.size()) == 0;
}

// Reads TIFF integers in the byte order the header names.
struct TiffReader {
  ByteSpan b;
  bool little;
  std::uint16_t u16(std::size_t p) const {
    return little ? static_cast<std::uint16_t>(b[p] | b[p + 1] << 8) : be16(b, p);
  }
  std::uint32_t u32(std::size_t p) const { return little ? le32(b, p) : be32(b, p); }
  // An unsigned rational through the offset in the entry's value field.
  std::optional<double> rational_at_entry(std::size_t e) const {
    // The value field at entry + 8 holds the offset, from the start of the TIFF data, of two
    // 32-bit values: the numerator, then the denominator. A zero denominator gives no value.
    const std::uint64_t v = u32(e + 8);
    if (!fits(b, v, 8)) return std::nullopt;
    const std::uint32_t denominator = u32(v + 4);
    if (denominator == 0) return std::nullopt;
    return static_cast<double>(u32(v)) / static_cast<double>(denominator);
  }
};

bool in_range(double v) { return v >= 10.0 && v <= 10000.0; }  // false for NaN

}  // namespace

// Walks the chunks after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the
// data and a 4-byte CRC, so the next chunk starts at p + length + 12. The walk gives up at IDAT or
// IEND, since the PNG standard puts pHYs before the image data.
std::optional<Dpi> png_dpi(ByteSpan b) {
  if (b.size() < 20) return std::nullopt;
  std::uint64_t p = 8;
  while (true) {
    const std::uint32_t length = be32(b, p);
    if (!fits(b, p + 8, length)) return std::nullopt;
    if (length == 9 && has_text(b, p + 4, "pHYs")) {
      // A unit byte of 1 means pixels per metre; any other unit gives no resolution.
      if (b[p + 16] != 1) return std::nullopt;
      return Dpi{be32(b, p + 8) * kInchesPerMetre, be32(b, p + 12) * kInchesPerMetre};
    }
    if (has_text(b, p + 4, "IDAT") || has_text(b, p + 4, "IEND")) return std::nullopt;
    p += std::uint64_t{length} + 12;
    // Twelve bytes are enough to read the next chunk's length and type on the following pass.
    if (!fits(b, p, 12)) return std::nullopt;
  }
}

// Walks the marker segments after the 2-byte start marker. A segment's big-endian length counts
// itself but not its 0xFF and marker bytes, so the next segment is at p + 2 + seglen. The walk
// stops at end of image (0xD9), start of scan (0xDA) or any byte other than 0xFF.
std::optional<Dpi> jpeg_dpi(ByteSpan b) {
  if (b.size() < 6) return std::nullopt;
  std::optional<Dpi> candidate;
  std::uint64_t p = 2;
  while (fits(b, p, 4)) {
    const std::uint8_t marker = b[p + 1];
    if (b[p] != 0xFF || marker == 0xD9 || marker == 0xDA) break;
    const std::uint16_t seglen = be16(b, p + 2);
    // A broken length makes every earlier finding untrustworthy.
    if (seglen < 2 || !fits(b, p + 2, seglen)) return std::nullopt;
    const ByteSpan payload = b.subspan(p + 4, seglen - 2u);
    if (marker == 0xE0 && payload.size() >= 12 &&
        has_text(payload, 0, std::string_view("JFIF\0", 5))) {
      // A later JFIF segment replaces an earlier one. Unit 0, which states only an aspect ratio,
      // clears the candidate.
      const std::uint8_t units = payload[7];
      const double x = be16(payload, 8);
      const double y = be16(payload, 10);
      if (units == 1) {
        candidate = Dpi{x, y};
      } else if (units == 2) {
        candidate = Dpi{x * kCentimetresPerInch, y * kCentimetresPerInch};
      } else {
        candidate.reset();
      }
    } else if (marker == 0xE1 && payload.size() >= 6 &&
               has_text(payload, 0, std::string_view("Exif\0\0", 6))) {
      // An Exif block that yields a resolution wins at once over any JFIF candidate; one that
      // yields none leaves the walk going.
      if (auto exif = exif_dpi(payload.subspan(6))) return exif;
    }
    p += std::uint64_t{seglen} + 2;
  }
  return candidate;
}

// The horizontal and vertical pixels per metre are read as signed values at offsets 38 and 42,
// whatever the header size. Negative values become negative dpi, which source_dpi's range test
// then drops.
std::optional<Dpi> bmp_dpi(ByteSpan b) {
  if (b.size() < 46 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  const auto x = static_cast<std::int32_t>(le32(b, 38));
  const auto y = static_cast<std::int32_t>(le32(b, 42));
  return Dpi{x * kInchesPerMetre, y * kInchesPerMetre};
}

// II or MM sets the byte order, and the first IFD offset sits at byte 4. Its 12-byte entries
// follow a 2-byte count, and at most 512 are scanned. Tags 282 and 283 are the X and Y resolution
// and 296 the unit, which defaults to 2 (inch); unit 3 is centimetres, and any other unit gives
// nothing. A missing Y copies X.
std::optional<Dpi> exif_dpi(ByteSpan tiff) {
  if (tiff.size() < 2) return std::nullopt;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    little = false;
  } else {
    return std::nullopt;
  }
  if (tiff.size() < 8) return std::nullopt;
  const TiffReader r{tiff, little};
  const std::uint64_t ifd = r.u32(4);
  if (!fits(tiff, ifd, 2)) return std::nullopt;
  const std::uint16_t count = r.u16(ifd);
  if (count == 0) return std::nullopt;

  std::optional<double> x, y;
  std::uint16_t unit = 2;
  const int entries = std::min<int>(count, 512);
  for (int i = 0; i < entries; ++i) {
    const std::uint64_t e = ifd + 2 + 12 * static_cast<std::uint64_t>(i);
    if (!fits(tiff, e, 2)) return std::nullopt;
    switch (r.u16(e)) {
      case 282:
        if (!fits(tiff, e, 12)) return std::nullopt;
        x = r.rational_at_entry(e);
        break;
      case 283:
        if (!fits(tiff, e, 12)) return std::nullopt;
        y = r.rational_at_entry(e);
        break;
      case 296:
        if (!fits(tiff, e, 10)) return std::nullopt;
        unit = r.u16(e + 8);
        break;
      default:
        break;
    }
  }
  if (!x) return std::nullopt;
  if (!y) y = x;
  if (unit == 2) return Dpi{*x, *y};
  if (unit == 3) return Dpi{*x * kCentimetresPerInch, *y * kCentimetresPerInch};
  return std::nullopt;
}

// Format names must match exactly, and any other format gets no resolution. A TIFF file is itself
// the TIFF stream that exif_dpi reads.
std::optional<Dpi> source_dpi(std::string_view format, ByteSpan bytes) {
  std::optional<Dpi> dpi;
  if (format == "PNG") {
    dpi = png_dpi(bytes);
  } else if (format == "JPEG") {
    dpi = jpeg_dpi(bytes);
  } else if (format == "TIFF") {
    dpi = exif_dpi(bytes);
  } else if (format == "BMP") {
    dpi = bmp_dpi(bytes);
  }
  if (dpi && in_range(dpi->x) && in_range(dpi->y)) return dpi;
  return std::nullopt;
}

}  // namespace ombrisk
