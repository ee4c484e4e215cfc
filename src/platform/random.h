#pragma once
// Random bytes from the operating system's generator, and version-4 UUIDs made from them.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace ombrisk {

// Fills the buffer; retries on interruption. Fatal if the kernel cannot supply randomness.
void random_bytes(std::span<std::uint8_t> out);

// 16 bytes as a version-4 UUID (version nibble 4, RFC 4122 variant), lower-case with hyphens.
std::string uuid_v4_from(std::array<std::uint8_t, 16> bytes);
std::string uuid_v4();

}  // namespace ombrisk
