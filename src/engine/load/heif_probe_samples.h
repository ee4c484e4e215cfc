#pragma once
// Two tiny images compiled into the program to find out which decoders this system has.
#include <cstdint>
#include <span>

namespace ombrisk {

// 8 by 8 HEIF still image, HEVC, with an alpha item (brand heic).
std::span<const std::uint8_t> heic_probe_sample();
// 8 by 8 AVIF still image, AV1, with an alpha item (brand avif).
std::span<const std::uint8_t> avif_probe_sample();

}  // namespace ombrisk
