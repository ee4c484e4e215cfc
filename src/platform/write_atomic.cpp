#include "platform/write_atomic.h"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_write.h"

namespace ombrisk {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes) {
  fs::path dir = target.has_relative_path() ? target.parent_path() : fs::path(".");
  std::string name = target.has_filename() ? target.filename().string() : "out.png";
  fs::path tmp = dir / ("." + name + ".ombrisk-tmp");

  if (auto ec = write_file(tmp, bytes)) return ec;

  // rename() replaces an existing file in one step, so readers never see the target missing.
  // A folder in the way is refused before the rename, keeping the finished temporary file.
  std::error_code ec;
  if (fs::is_directory(target, ec)) return std::make_error_code(std::errc::is_a_directory);
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    auto err = last_error();
    ::unlink(tmp.c_str());
    return err;
  }
  return {};
}

}  // namespace ombrisk
