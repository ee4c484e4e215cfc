// Encodes fuzzed pixels through both PNG paths, decodes the result with libpng and aborts
// unless every pixel comes back (colours under alpha 0 excepted).
//
// Input: width, height, flags, then colour data. Flags: bit 0 compression (fast/better),
// bit 1 indexed path, bits 2-3 how pixels are formed (raw, from a small table, grey, binary
// alpha), so that every reduction is reachable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/png/decode_rgba.h"
#include "engine/save/png.h"

using namespace ombrisk;

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  // Cycles through the input so that short inputs still fill an image.
  std::uint8_t next() { return size ? data[at++ % size] : 0; }
};

Pixels zero_transparent(Pixels p) {
  for (std::size_t i = 3; i < p.size(); i += 4) {
    if (p[i] == 0) std::memset(&p[i - 3], 0, 3);
  }
  return p;
}

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void check(const Result<Bytes>& png, std::uint32_t w, std::uint32_t h, const Pixels& expected) {
  if (!png) die(png.error().c_str());
  auto decoded = png::decode_rgba(*png);
  if (!decoded) die(decoded.error().c_str());
  if (decoded->width != w || decoded->height != h) die("size changed");
  if (zero_transparent(decoded->rgba) != zero_transparent(expected)) die("pixels changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint32_t w = data[0] % 48 + 1;
  const std::uint32_t h = data[1] % 48 + 1;
  const std::uint8_t flags = data[2];
  Reader in{data + 3, size - 3};
  const Compression c = flags & 1 ? Compression::Better : Compression::Fast;
  const std::size_t n = std::size_t{w} * h;

  if (flags & 2) {
    const std::size_t count = in.next() + 1u;
    std::vector<Rgba> palette(count);
    for (Rgba& e : palette) e = {in.next(), in.next(), in.next(), in.next()};
    // Indices mostly within the palette; the top bit of flags lets some stray outside.
    std::vector<std::uint8_t> indices(n);
    for (auto& v : indices) {
      const std::uint8_t b = in.next();
      v = flags & 0x80 ? b : static_cast<std::uint8_t>(b % count);
    }
    auto png = encode_png_indexed(w, h, palette, indices, c);
    bool in_range = true;
    for (auto v : indices) in_range = in_range && v < count;
    if (!in_range) {
      if (png || png.error().rfind("png: index ", 0) != 0) die("stray index not refused");
      return 0;
    }
    Pixels expected(4 * n);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(&expected[4 * i], &palette[indices[i]], 4);
    check(png, w, h, expected);
    return 0;
  }

  Pixels rgba(4 * n);
  const unsigned form = (flags >> 2) & 3;
  std::vector<Rgba> table(in.next() % 20 + 1);
  for (Rgba& e : table) e = {in.next(), in.next(), in.next(), in.next()};
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* p = &rgba[4 * i];
    if (form == 0) {
      for (int k = 0; k < 4; ++k) p[k] = in.next();
    } else {
      const Rgba e = table[in.next() % table.size()];
      std::memcpy(p, &e, 4);
    }
    if (form == 2) p[1] = p[2] = p[0];
    if (form == 3) p[3] = p[3] < 128 ? 0 : 255;
  }
  check(encode_png_rgba({rgba, w, h}, c), w, h, rgba);
  return 0;
}
