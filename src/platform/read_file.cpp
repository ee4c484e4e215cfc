/*
 * Reads whole regular files through one template that opens without blocking, checks the file type
 * and stated size, then reads to end of file while enforcing the cap. Both public overloads only
 * forward to it, one for byte vectors and one for strings.
 */
#include "platform/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ombrisk {
namespace {

// Code 1 of this category means the file is neither regular nor a directory; message ignores the
// code it is given.
class ReadErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "read_file"; }
  std::string message(int) const override { return "Not a regular file"; }
};

std::error_code not_a_regular_file() {
  static const ReadErrorCategory category;
  return {1, category};
}

template <class Buffer>
std::error_code read_into(const std::filesystem::path& path, std::uint64_t max_bytes, Buffer& out) {
  out.clear();
  auto last_error = [] { return std::error_code(errno, std::generic_category()); };
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return last_error();
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return last_error();
  if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(st.st_mode)) return not_a_regular_file();
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > max_bytes) return std::make_error_code(std::errc::file_too_large);

  // The stated size first; a file that grows meanwhile (or a /proc file that states none) is
  // read on in chunks, up to one byte past the cap to notice.
  constexpr std::uint64_t kChunk = 1 << 16;
  // The buffer starts at the stated size and grows by at most 64 KiB whenever it fills. Growth
  // stops at max_bytes + 1, so filled exceeding max_bytes means the file outran its cap. With
  // max_bytes 10 and a stated size of 0, the buffer grows to 11 bytes, and reading all 11 returns
  // file_too_large.
  out.resize(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) {
      if (filled > max_bytes) {
        out.clear();
        return std::make_error_code(std::errc::file_too_large);
      }
      out.resize(filled + static_cast<std::size_t>(std::min(kChunk, max_bytes + 1 - filled)));
    }
    const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const auto ec = last_error();
      out.clear();
      return ec;
    }
    // A zero-byte read means end of file. The buffer is then cut to what actually arrived, which
    // can be less than the stated size if the file shrank meanwhile.
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return {};
}

}  // namespace

std::error_code read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                std::vector<std::uint8_t>& out) {
  return read_into(path, max_bytes, out);
}

std::error_code read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                std::string& out) {
  return read_into(path, max_bytes, out);
}

}  // namespace ombrisk
