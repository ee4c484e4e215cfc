#pragma once
// Whole writes through file descriptors: retried after interruptions and short writes.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace ombrisk {

std::error_code write_all(int fd, std::span<const std::uint8_t> bytes);
inline std::error_code write_all(int fd, std::string_view text) {
  return write_all(fd, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Creates or truncates the file, writes every byte and closes it. Never waits for a FIFO reader.
std::error_code write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
inline std::error_code write_file(const std::filesystem::path& path, std::string_view text) {
  return write_file(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace ombrisk
