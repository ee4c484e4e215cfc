#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace ombrisk {

// Standard alphabet, padded with '='.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace ombrisk
