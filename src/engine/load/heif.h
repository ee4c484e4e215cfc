#pragma once
// HEIC and AVIF through the system's decoder (platform layer), probed once per process.
#include <cstdint>
#include <span>

#include "base/result.h"
#include "engine/image.h"

namespace ombrisk {

struct OsDecoderSupport {
  bool heic = false;
  bool avif = false;
};

// Runs the probe exactly once per process; concurrent callers wait for it.
void ensure_os_decoder_probe();
// Valid after ensure_os_decoder_probe().
OsDecoderSupport os_decoder_support();

// RGBA, upright.
using OsDecoded = Image;

// Errors read "The system couldn't {step}: {message}".
Result<OsDecoded> os_decode(std::span<const std::uint8_t> bytes);

}  // namespace ombrisk
