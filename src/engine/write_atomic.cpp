#include "engine/write_atomic.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ombrisk {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(const fs::path& path, std::span<const std::uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto ec = last_error();
      ::close(fd);
      return ec;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return last_error();
  return {};
}

}  // namespace

std::error_code write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes) {
  fs::path dir = target.has_relative_path() ? target.parent_path() : fs::path(".");
  std::string name = target.has_filename() ? target.filename().string() : "out.png";
  fs::path tmp = dir / ("." + name + ".ombrisk-tmp");

  if (auto ec = write_all(tmp, bytes)) return ec;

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
