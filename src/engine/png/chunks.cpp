/*
 * Assembles a complete PNG file around an already compressed zlib stream: the signature, IHDR,
 * PLTE for indexed images, tRNS when there is transparency, one or more IDAT chunks, then IEND.
 * The chunk helper frames each piece of data with a big-endian length, the type, the data and a
 * CRC-32. png_overhead predicts the bytes of everything except the IDAT payload, so write_png can
 * reserve its output once. Both functions build tRNS through trns_of, so the predicted size and
 * the written size agree.
 */
#include "engine/png/chunks.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace ombrisk::png {
namespace {

// This is the largest IDAT payload per chunk, since PNG chunk lengths stop at 2^31−1. A longer
// zlib stream is split across consecutive IDAT chunks.
constexpr std::size_t kMaxChunk = 0x7fffffff;

void put32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void chunk(Bytes& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so the covered range starts here.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, libdeflate_crc32(0, &out[start], out.size() - start));
}

Bytes trns_of(const Encoding& e) {
  Bytes t;
  if (e.color_type == kIndexed) {
    // Trailing opaque entries are left out of tRNS, because decoders give indices past its end
    // alpha 255. For example, alphas {0,128,255,255} write only 2 bytes, and an all-opaque palette
    // writes no tRNS at all.
    std::size_t n = e.palette.size();
    while (n > 0 && e.palette[n - 1].a == 255) --n;
    for (std::size_t i = 0; i < n; ++i) t.push_back(e.palette[i].a);
  } else if (e.key) {
    // Grey keys are stored at the image's bit depth. At depth 2 the scale is 255/3 = 85, so a key
    // of 170 is written as 2. RGB keys are written as their 8-bit values.
    const unsigned scale = 255 / ((1u << e.bit_depth) - 1);
    if (e.color_type == kGrey) {
      put16(t, e.key->r / scale);
    } else {
      put16(t, e.key->r);
      put16(t, e.key->g);
      put16(t, e.key->b);
    }
  }
  return t;
}

}  // namespace

std::size_t png_overhead(const Encoding& e) {
  // Each chunk costs 12 framing bytes (length, type and CRC) plus its data, and IHDR's data is 13
  // bytes, hence 25.
  std::size_t n = 8 + 25 + 12 + 12;  // signature, IHDR, IDAT's frame, IEND
  if (e.color_type == kIndexed) n += 12 + 3 * e.palette.size();
  const std::size_t t = trns_of(e).size();
  if (t) n += 12 + t;
  return n;
}

Bytes write_png(const Encoding& e, std::span<const std::uint8_t> zlib) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The overhead already counts one IDAT frame, and each further kMaxChunk of payload adds another
  // 12 bytes.
  out.reserve(png_overhead(e) + zlib.size() + 12 * (zlib.size() / kMaxChunk));
  Bytes ihdr;
  put32(ihdr, e.width);
  put32(ihdr, e.height);
  ihdr.insert(ihdr.end(), {e.bit_depth, static_cast<std::uint8_t>(e.color_type), 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  if (e.color_type == kIndexed) {
    Bytes plte;
    for (const Rgba& c : e.palette) plte.insert(plte.end(), {c.r, c.g, c.b});
    chunk(out, "PLTE", plte);
  }
  if (const Bytes t = trns_of(e); !t.empty()) chunk(out, "tRNS", t);
  // The `at == 0` test still emits one IDAT for an empty zlib stream.
  for (std::size_t at = 0; at < zlib.size() || at == 0; at += kMaxChunk) {
    chunk(out, "IDAT", zlib.subspan(at, std::min(kMaxChunk, zlib.size() - at)));
  }
  chunk(out, "IEND", {});
  return out;
}

}  // namespace ombrisk::png
