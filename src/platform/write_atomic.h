#pragma once
#include <filesystem>
#include <span>
#include <system_error>

namespace ombrisk {

// Writes through the sibling ".{name}.ombrisk-tmp", then renames it over the target.
// Returns the error of the step that failed, or an empty error_code.
std::error_code write_atomic(const std::filesystem::path& target,
                             std::span<const std::uint8_t> bytes);

}  // namespace ombrisk
