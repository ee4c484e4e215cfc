/*
 * Reads and writes clients' configuration files through the platform helpers. read_config_text
 * caps the size, treats a missing file as no text, and rejects invalid UTF-8 with a user-facing
 * message. write_config_file resolves symbolic links first, so the atomic write replaces the
 * target instead of the link. copy_once copies a regular file only when nothing exists at the
 * destination yet.
 */
#include "clients/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "engine/write_atomic.h"
#include "mcp/utf8_text.h"
#include "platform/app_data_dir.h"
#include "platform/file_write.h"
#include "platform/read_file.h"

namespace ombrisk::clients {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Closes only while the descriptor is still open, so a call to close() beforehand is not
  // repeated.
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  std::error_code close() {
    // The descriptor is marked closed before closing, and the close error is returned, since it
    // can reveal a failed write.
    int f = fd;
    fd = -1;
    return ::close(f) == 0 ? std::error_code() : last_error();
  }
};

std::string reading_error(const fs::path& path, std::string_view reason) {
  return "Couldn't read " + path_text(path) + ": " + std::string(reason);
}

// Follows a chain of symbolic links to the file they name, which may not exist yet.
fs::path resolve_links(fs::path path) {
  // Capped at 40 hops so a loop of links ends; the path reached by then is returned.
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path next = fs::read_symlink(path, ec);
    if (ec) return path;
    // A relative link target is taken against the folder holding the link.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

}  // namespace

std::optional<fs::path> home_folder() { return ombrisk::home_folder(); }

std::optional<fs::path> roaming_folder() { return app_data_dir(); }

Result<std::optional<std::string>> read_config_text(const fs::path& path) {
  std::string text;
  if (auto ec = read_whole_file(path, kMaxConfigBytes, text)) {
    // A missing file is the only failure that is not an error.
    if (ec == std::errc::no_such_file_or_directory) return std::optional<std::string>();
    return fail(reading_error(path, ec.message()));
  }
  if (!is_utf8(text)) return fail(reading_error(path, "stream did not contain valid UTF-8"));
  return std::optional<std::string>(std::move(text));
}

std::error_code write_config_file(const fs::path& path, std::string_view text) {
  return write_atomic(resolve_links(path),
                      {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void copy_once(const fs::path& from, const fs::path& to) {
  struct stat st {};
  // Anything already at `to`, a dangling link included, or any lstat failure other than not-found,
  // means nothing is copied.
  if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT) return;
  // O_NONBLOCK keeps opening a FIFO from hanging before the S_ISREG check refuses it.
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  // O_EXCL with O_NOFOLLOW makes creation fail if something appeared at `to` meanwhile. Mode 0600
  // keeps the copy private until fchmod gives it the source's permission bits.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.fd < 0) return;
  std::vector<char> buffer(1 << 16);
  bool ok = ::fchmod(out.fd, st.st_mode & 07777) == 0;
  while (ok) {
    ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = !write_all(out.fd, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  // A failed or partial copy is removed, so `to` ends up holding either the whole file or nothing.
  if (out.close() || !ok) ::unlink(to.c_str());
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

bool is_utf8(std::string_view bytes) { return is_valid_utf8(bytes); }

}  // namespace ombrisk::clients
