/*
 * Fills buffers from the kernel's getrandom and formats 16 such bytes as a hyphenated hex UUID.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ombrisk {

void random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may deliver fewer bytes than asked, so the loop resumes at the first unfilled
    // byte.
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("getrandom");
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string uuid_v4_from(std::array<std::uint8_t, 16> b) {
  // Forces byte 6's high nibble to 4 and byte 8's top two bits to binary 10; for example, 0xA7 in
  // byte 6 becomes 0x47.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += kHex[b[i] >> 4];
    s += kHex[b[i] & 15];
  }
  return s;
}

std::string uuid_v4() {
  std::array<std::uint8_t, 16> b;
  random_bytes(b);
  return uuid_v4_from(b);
}

}  // namespace ombrisk
