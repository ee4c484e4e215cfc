#include "clients/file_access.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "mcp/utf8_text.h"
#include "platform/app_data_dir.h"
#include "platform/file_write.h"

namespace ombrisk::clients {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  std::error_code close() {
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
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path next = fs::read_symlink(path, ec);
    if (ec) return path;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

}  // namespace

std::optional<fs::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && fs::path(found->pw_dir).is_absolute()) {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<fs::path> roaming_folder() {
  const fs::path base = app_data_dir();
  if (base.is_absolute()) return base;
  // app_data_dir() fell back to a HOME that is not set: the password database knows better.
  if (!std::getenv("APPDATA") && !std::getenv("HOME")) {
    if (auto home = home_folder()) return *home / ".config";
  }
  return std::nullopt;
}

Result<std::optional<std::string>> read_config_text(const fs::path& path) {
  // Non-blocking, so a FIFO in the file's place cannot hang the open.
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(reading_error(path, last_error().message()));
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return fail(reading_error(path, last_error().message()));
  if (!S_ISREG(st.st_mode)) {
    return fail(reading_error(path, S_ISDIR(st.st_mode) ? "Is a directory" : "Not a regular file"));
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxConfigBytes) {
    return fail(reading_error(path, "File too large"));
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (true) {
    if (got == text.size()) text.resize(text.size() + 4096);
    ssize_t n = ::read(file.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(reading_error(path, last_error().message()));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got > kMaxConfigBytes) return fail(reading_error(path, "File too large"));
  }
  text.resize(got);
  if (!is_utf8(text)) return fail(reading_error(path, "stream did not contain valid UTF-8"));
  return std::optional<std::string>(std::move(text));
}

std::error_code write_config_file(const fs::path& path, std::string_view text) {
  const fs::path target = resolve_links(path);
  // A new file gets the usual bits under the umask; an existing one keeps its own.
  std::optional<mode_t> keep;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    keep = st.st_mode & 07777;
  }
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::path tmp = dir / ("." + target.filename().string() + ".ombrisk-tmp");
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const mode_t create_mode = keep ? 0600 : 0666;
  int fd = ::open(tmp.c_str(), flags, create_mode);
  if (fd < 0 && errno == EEXIST) {
    // A temporary file left by an interrupted write; removing a link removes only the link.
    ::unlink(tmp.c_str());
    fd = ::open(tmp.c_str(), flags, create_mode);
  }
  if (fd < 0) return last_error();
  Fd out(fd);
  std::error_code ec = write_all(out.fd, text);
  if (!ec && keep && ::fchmod(out.fd, *keep) != 0) ec = last_error();
  if (!ec && ::fsync(out.fd) != 0) ec = last_error();
  if (auto closed = out.close(); !ec) ec = closed;
  if (!ec && ::rename(tmp.c_str(), target.c_str()) != 0) ec = last_error();
  if (ec) ::unlink(tmp.c_str());
  return ec;
}

void copy_once(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT) return;
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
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
  if (out.close() || !ok) ::unlink(to.c_str());
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

bool is_utf8(std::string_view bytes) { return is_valid_utf8(bytes); }

}  // namespace ombrisk::clients
