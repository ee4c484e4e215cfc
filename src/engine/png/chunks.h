#pragma once
// The PNG file: signature, IHDR, PLTE, tRNS, IDAT and IEND.
#include <cstdint>
#include <span>

#include "engine/image.h"
#include "engine/png/encoding.h"

namespace ombrisk::png {

// The bytes of the whole file around an IDAT zlib stream. Only critical chunks and tRNS are
// written, so nothing that changes how the image looks is ever lost or added.
Bytes write_png(const Encoding& e, std::span<const std::uint8_t> zlib);

// Bytes the chunks other than IDAT's payload take.
std::size_t png_overhead(const Encoding& e);

}  // namespace ombrisk::png
