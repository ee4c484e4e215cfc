#pragma once
// Whole-file reads that never throw: regular files only, up to a size cap.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ombrisk {

// The file's bytes, replacing `out`; on failure `out` is empty and the error says why: the
// system's error, "Not a regular file" (a FIFO would block, a device may never end) or
// "File too large" past `max_bytes`. Opening never blocks and follows links as usual.
std::error_code read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                std::vector<std::uint8_t>& out);
std::error_code read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                std::string& out);

}  // namespace ombrisk
