#pragma once
#include <cstdint>
#include <mutex>

#include "engine/encode.h"

namespace ombrisk {

// Held over a whole AVIF encode: at most one runs at a time in the process.
std::mutex& avif_encode_lock();

// Takes the lock, checks staleness, encodes. Errors: Superseded or "avif: {}".
Result<Bytes, EncodeError> encode_avif(const Pixels& pixels, std::uint32_t width,
                                       std::uint32_t height, const Settings& settings,
                                       const GenerationCounter& generation, std::uint64_t ticket);

}  // namespace ombrisk
