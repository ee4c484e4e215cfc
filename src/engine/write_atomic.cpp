#include "engine/write_atomic.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_write.h"

namespace ombrisk {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// A temporary file left by an earlier crash is removed when it is a plain file of ours; anything
// else at that name (a link someone planted, another user's file) stays, and the exclusive
// creation below then refuses to write through it.
void remove_stale(const fs::path& tmp) {
  struct stat st {};
  if (::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
    ::unlink(tmp.c_str());
}

// Created afresh, never through a link, so nobody who can write in the folder can redirect the
// write onto another file. A replaced target's permission bits carry over to the new file.
std::error_code write_temporary(const fs::path& tmp, const fs::path& target,
                                std::span<const std::uint8_t> bytes) {
  remove_stale(tmp);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::error_code ec = write_all(fd, bytes);
  struct stat old {};
  if (!ec && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::fchmod(fd, old.st_mode & 0777) != 0)
    ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  if (ec) ::unlink(tmp.c_str());
  return ec;
}

}  // namespace

std::error_code write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes) {
  fs::path dir = target.has_relative_path() ? target.parent_path() : fs::path(".");
  std::string name = target.has_filename() ? target.filename().string() : "out.png";
  fs::path tmp = dir / ("." + name + ".ombrisk-tmp");

  if (auto ec = write_temporary(tmp, target, bytes)) return ec;

  // rename() replaces an existing file in one step, so readers never see the target missing.
  // A folder in the way is refused, never removed (not even an empty one).
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    ::unlink(tmp.c_str());
    return std::make_error_code(std::errc::is_a_directory);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    auto err = last_error();
    ::unlink(tmp.c_str());
    return err;
  }
  return {};
}

}  // namespace ombrisk
