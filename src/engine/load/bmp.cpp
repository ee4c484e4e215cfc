// BMP decoder of our own: every read is checked against the file's length, and the header's
// claims are checked against the limit and the data before anything is allocated.
#include <algorithm>
#include <array>
#include <bit>

#include "engine/load/decoders.h"

namespace ombrisk {
namespace {

// The values stored in the info header's compression field.
enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitfields = 6,
};

// Little-endian readers over the file. Only has() checks bounds, and it compares n with size − pos
// so that pos + n cannot wrap; u16, u32 and i32 read without checks, so every caller must call
// has() first.
struct Bytes_ {
  std::span<const std::uint8_t> d;
  bool has(std::uint64_t pos, std::uint64_t n) const {
    return pos <= d.size() && n <= d.size() - pos;
  }
  std::uint16_t u16(std::size_t p) const {
    return static_cast<std::uint16_t>(d[p] | d[p + 1] << 8);
  }
  std::uint32_t u32(std::size_t p) const {
    return std::uint32_t{d[p]} | std::uint32_t{d[p + 1]} << 8 | std::uint32_t{d[p + 2]} << 16 |
           std::uint32_t{d[p + 3]} << 24;
  }
  std::int32_t i32(std::size_t p) const { return static_cast<std::int32_t>(u32(p)); }
};

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t max = 0;
  // shift is the number of zero bits below the mask, and max is the largest value a field of the
  // mask's width can hold. For example, mask 0x7c00 gives shift 10 and 0x7c00 >> 10 = 0x1f, which
  // has a bit width of 5, so max is 31.
  explicit Channel(std::uint32_t m) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    max = (std::uint64_t{1} << std::bit_width(m >> shift)) - 1;
  }
  std::uint8_t operator()(std::uint32_t px) const {
    if (!mask) return 0;
    const std::uint64_t v = (px & mask) >> shift;
    // An 8-bit field passes through unchanged; any other width is scaled to 0..255 with rounding.
    // With max 31, the value 16 gives (16 × 255 + 15) / 31 = 132, and 31 gives 255.
    return max == 255 ? static_cast<std::uint8_t>(v)
                      : static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

// palette_pos is where the palette begins: just past the info header, and past the colour masks
// too when those follow a 40-byte header.
struct Header {
  std::int64_t width = 0;
  std::int64_t height = 0;  // absolute
  bool top_down = false;
  int bpp = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colors_used = 0;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  std::size_t palette_pos = 0;
  int palette_entry = 4;  // bytes per palette entry; 3 in the OS/2 core header
};

// The 14-byte file header plus the 4-byte info-header size need 18 bytes. The whole info header,
// whose length is its own size field, must also lie within the file.
Result<Header> read_header(const Bytes_& b) {
  if (!b.has(0, 18) || b.d[0] != 'B' || b.d[1] != 'M') return fail("The BMP header is truncated");
  const std::uint32_t size = b.u32(14);
  if (!b.has(14, size)) return fail("The BMP header is truncated");
  Header h;
  std::int64_t height = 0;
  // In the core header the plane count at byte 22 is skipped, and because the sizes are unsigned
  // they can never mark a top-down image.
  if (size == 12) {  // OS/2 core header: 16-bit unsigned sizes, 3-byte palette entries
    h.width = b.u16(18);
    height = b.u16(20);
    h.bpp = b.u16(24);
    h.palette_entry = 3;
  } else if (size == 16 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
             size == 124) {
    h.width = b.i32(18);
    height = b.i32(22);
    h.bpp = b.u16(28);
    // In a 16-byte header neither test holds, so the compression stays kRgb and colors_used stays
    // 0.
    if (size >= 20) h.compression = b.u32(30);
    if (size >= 36) h.colors_used = b.u32(46);
    // OS/2 2.x numbers its compressions differently beyond RLE4.
    if ((size == 16 || size == 64) && h.compression > kRle4)
      return fail("Unsupported OS/2 BMP compression " + std::to_string(h.compression));
  } else {
    return fail("Unsupported BMP header size " + std::to_string(size));
  }
  h.palette_pos = 14 + std::size_t{size};

  // In a header of 52 bytes or more the masks sit at 54, 58 and 62, and the alpha mask at 66 from
  // 56 bytes on. A 40-byte header with kBitfields has its three masks at 54 to 65, which moves
  // palette_pos from 54 to 66; with kAlphaBitfields it has four, which moves it to 70.
  if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
    const int count = h.compression == kAlphaBitfields ? 4 : 3;
    if (size >= 52) {
      for (int i = 0; i < 3; ++i) h.masks[i] = b.u32(54 + 4 * i);
      if (size >= 56) h.masks[3] = b.u32(66);
    } else {  // the masks follow a 40-byte header
      if (!b.has(h.palette_pos, 4u * count)) return fail("The BMP colour masks are truncated");
      for (int i = 0; i < count; ++i) h.masks[i] = b.u32(h.palette_pos + 4 * i);
      h.palette_pos += 4u * count;
    }
  }

  // The width must be positive. The height may be negative, which marks a top-down image, but
  // INT32_MIN is refused because its magnitude has no int32_t value.
  if (h.width <= 0 || height == 0 || height == INT32_MIN)
    return fail("Invalid BMP size " + std::to_string(h.width) + " x " + std::to_string(height));
  h.top_down = height < 0;
  h.height = height < 0 ? -height : height;

  switch (h.compression) {
    case kRgb:
      if (h.bpp != 1 && h.bpp != 2 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 &&
          h.bpp != 32)
        return fail("Unsupported BMP bit depth " + std::to_string(h.bpp));
      // Uncompressed 16-bit pixels use 5-5-5 fields, and 24- and 32-bit pixels use 8-bit fields;
      // both leave the alpha mask at zero, so these pixels come out opaque. Depths of 8 or less
      // keep zero masks and use the palette.
      if (h.bpp == 16) h.masks = {0x7c00, 0x03e0, 0x001f, 0};
      if (h.bpp == 24 || h.bpp == 32) h.masks = {0xff0000, 0x00ff00, 0x0000ff, 0};
      break;
    case kRle8:
    case kRle4:
      if (h.bpp != (h.compression == kRle8 ? 8 : 4))
        return fail("Invalid BMP bit depth " + std::to_string(h.bpp) + " for RLE data");
      break;
    case kBitfields:
    case kAlphaBitfields:
      if (h.bpp != 16 && h.bpp != 32)
        return fail("Invalid BMP bit depth " + std::to_string(h.bpp) + " for bit fields");
      break;
    case kJpeg:
      return fail("BMP files holding JPEG data are not supported");
    case kPng:
      return fail("BMP files holding PNG data are not supported");
    default:
      return fail("Unsupported BMP compression " + std::to_string(h.compression));
  }
  return h;
}

using Palette = std::vector<std::array<std::uint8_t, 4>>;

// The entry count is 2^bpp, lowered to colors_used when that is set, then to the number of whole
// entries before the pixel data. For example, at 8 bpp with a 40-byte header, palette_pos is 54
// and a pixel offset of 1078 leaves room for (1078 − 54) / 4 = 256 entries. Entries are stored
// blue, green, red and are reordered to opaque RGBA.
Palette read_palette(const Bytes_& b, const Header& h, std::size_t pixel_offset) {
  if (h.bpp > 8) return {};
  std::uint64_t count = std::uint64_t{1} << h.bpp;
  if (h.colors_used != 0) count = std::min<std::uint64_t>(count, h.colors_used);
  // A palette cut short by the pixel data or the file keeps the entries that are there.
  const std::size_t end = pixel_offset > h.palette_pos ? pixel_offset : b.d.size();
  const std::uint64_t room = h.palette_pos < end ? (end - h.palette_pos) / h.palette_entry : 0;
  count = std::min(count, room);
  Palette palette(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = h.palette_pos + i * h.palette_entry;
    palette[i] = {b.d[p + 2], b.d[p + 1], b.d[p], 255};
  }
  return palette;
}

// dst must have room for 4 bytes.
void put_index(std::uint8_t* dst, const Palette& palette, unsigned index) {
  if (index < palette.size()) {
    std::copy(palette[index].begin(), palette[index].end(), dst);
  } else {  // an index past the palette shows black
    dst[0] = dst[1] = dst[2] = 0;
    dst[3] = 255;
  }
}

// Each row is padded to a multiple of 4 bytes. For example, 3 pixels at 24 bpp take 72 bits, so
// the stride is (72 + 31) / 32 × 4 = 12, and the last row needs only 9 bytes.
Result<Decoded> decode_uncompressed(const Bytes_& b, const Header& h, std::size_t offset,
                                    Decoded out) {
  const std::uint64_t width = static_cast<std::uint64_t>(h.width);
  const std::uint64_t height = static_cast<std::uint64_t>(h.height);
  const std::uint64_t row_bits = width * static_cast<std::uint64_t>(h.bpp);
  const std::uint64_t stride = (row_bits + 31) / 32 * 4;
  // The last row may lack its padding.
  const std::uint64_t needed = stride * (height - 1) + (row_bits + 7) / 8;
  if (!b.has(offset, needed)) return fail("The BMP pixel data is truncated");

  const Palette palette = read_palette(b, h, offset);
  const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
  out.rgba.resize(width * height * 4);
  for (std::uint64_t y = 0; y < height; ++y) {
    // Bottom-up files store the image's bottom row first, so output row y reads file row height −
    // 1 − y.
    const std::uint64_t file_row = h.top_down ? y : height - 1 - y;
    const std::uint8_t* src = b.d.data() + offset + file_row * stride;
    std::uint8_t* dst = out.rgba.data() + y * width * 4;
    for (std::uint64_t x = 0; x < width; ++x, dst += 4) {
      std::uint32_t px = 0;
      switch (h.bpp) {
        case 1:
          // Bits are read most significant first: pixel 10 is byte 1, shifted right by 7 − 2 = 5.
          // At 4 bpp the high nibble is the first pixel.
          put_index(dst, palette, src[x / 8] >> (7 - x % 8) & 1);
          continue;
        case 2:
          put_index(dst, palette, src[x / 4] >> (6 - 2 * (x % 4)) & 3);
          continue;
        case 4:
          put_index(dst, palette, src[x / 2] >> (x % 2 ? 0 : 4) & 15);
          continue;
        case 8:
          put_index(dst, palette, src[x]);
          continue;
        case 16:
          px = std::uint32_t{src[2 * x]} | std::uint32_t{src[2 * x + 1]} << 8;
          break;
        case 24:
          px = std::uint32_t{src[3 * x]} | std::uint32_t{src[3 * x + 1]} << 8 |
               std::uint32_t{src[3 * x + 2]} << 16;
          break;
        default:
          // After read_header only 32 bpp reaches this branch.
          px = std::uint32_t{src[4 * x]} | std::uint32_t{src[4 * x + 1]} << 8 |
               std::uint32_t{src[4 * x + 2]} << 16 | std::uint32_t{src[4 * x + 3]} << 24;
          break;
      }
      dst[0] = red(px);
      dst[1] = green(px);
      dst[2] = blue(px);
      dst[3] = h.masks[3] ? alpha(px) : 255;
    }
  }
  return out;
}

// RLE8 and RLE4. Pixels that the data skips (by a delta or an early end of line or image)
// stay transparent.
Result<Decoded> decode_rle(const Bytes_& b, const Header& h, std::size_t offset, Decoded out) {
  // The output starts all zero and put() only writes inside the image, while x still advances, so
  // skipped or overflowing pixels stay transparent black.
  const std::uint64_t width = static_cast<std::uint64_t>(h.width);
  const std::uint64_t height = static_cast<std::uint64_t>(h.height);
  const bool rle4 = h.compression == kRle4;
  const Palette palette = read_palette(b, h, offset);
  out.rgba.assign(width * height * 4, 0);

  std::uint64_t x = 0, row = 0;  // row counts in file order
  auto put = [&](unsigned index) {
    if (x < width && row < height) {
      const std::uint64_t y = h.top_down ? row : height - 1 - row;
      put_index(out.rgba.data() + (y * width + x) * 4, palette, index);
    }
    ++x;
  };
  std::size_t p = offset;
  bool ended = false;
  // Decoding stops at an end-of-image marker or once the row count reaches the height, whichever
  // comes first.
  while (!ended && row < height) {
    if (!b.has(p, 2)) return fail("The BMP pixel data is truncated");
    const unsigned count = b.d[p], value = b.d[p + 1];
    p += 2;
    if (count > 0) {  // a run of one index, or of two alternating nibbles
      // An RLE4 run alternates the high and low nibble: count 5 with value 0x12 gives indices 1,
      // 2, 1, 2, 1.
      for (unsigned i = 0; i < count; ++i) put(rle4 ? (i % 2 ? value & 15 : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++row;
        break;
      case 1:  // end of image
        ended = true;
        break;
      case 2:  // move right and up
        if (!b.has(p, 2)) return fail("The BMP pixel data is truncated");
        x += b.d[p];
        row += b.d[p + 1];
        p += 2;
        break;
      // value is the number of indices, each a byte in RLE8 or a nibble in RLE4, and the bytes
      // read are padded to an even count. An RLE4 literal of 5 indices reads 3 bytes and then
      // skips 1.
      default: {  // literal indices, padded to 16 bits
        const std::size_t bytes = rle4 ? (value + 1) / 2 : value;
        if (!b.has(p, bytes)) return fail("The BMP pixel data is truncated");
        for (unsigned i = 0; i < value; ++i)
          put(rle4 ? (b.d[p + i / 2] >> (i % 2 ? 0 : 4)) & 15 : b.d[p + i]);
        p += bytes + (bytes & 1);
        break;
      }
    }
  }
  // Any alpha byte still 0 means a pixel was never written.
  for (std::size_t i = 3; i < out.rgba.size(); i += 4)
    if (out.rgba[i] == 0) {
      out.has_alpha = true;
      break;
    }
  return out;
}

}  // namespace

// width × height × (4 for RLE or an alpha mask, else 3) is checked against memory_limit before
// anything is allocated. The pixel offset is read at byte 10, which the 18 bytes read_header
// required keep in range, and it must point inside the file.
Result<Decoded> decode_bmp(std::span<const std::uint8_t> file, std::uint64_t memory_limit) {
  const Bytes_ b{file};
  auto header = read_header(b);
  if (!header) return fail(header.error());
  const Header& h = *header;

  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  const bool alpha = h.masks[3] != 0 && h.bpp >= 16;
  if (auto limit = check_decode_limit(static_cast<std::uint64_t>(h.width),
                                      static_cast<std::uint64_t>(h.height), rle || alpha ? 4 : 3,
                                      memory_limit);
      !limit)
    return fail(limit.error());
  const std::uint32_t offset = b.u32(10);
  if (offset >= file.size()) return fail("The BMP file holds no pixel data");

  Decoded out;
  out.width = static_cast<std::uint32_t>(h.width);
  out.height = static_cast<std::uint32_t>(h.height);
  out.has_alpha = alpha;
  return rle ? decode_rle(b, h, offset, std::move(out))
             : decode_uncompressed(b, h, offset, std::move(out));
}

}  // namespace ombrisk
