// HEIC and AVIF bytes through the system decoder: a clean image or a clean message, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/os_decode.h"

// Debian 12's libheif leaks a few bytes of a dav1d buffer on some broken AV1 data; that is the
// library's, not ours, so leak reports from inside libdav1d are set aside.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ombrisk::Bytes bytes(data, data + size);
  const auto r = ombrisk::os_decode(std::span(bytes));
  if (r.ok() && r->pixels.size() != std::size_t{r->width} * r->height * 4) std::abort();
  if (!r.ok() && r.error().rfind("The system couldn't ", 0) != 0) std::abort();
  return 0;
}
