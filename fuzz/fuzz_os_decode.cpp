// HEIC and AVIF bytes through the system decoder: a clean image or a clean message, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/load/heif.h"
#include "lsan_suppressions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ombrisk::Bytes bytes(data, data + size);
  const auto r = ombrisk::os_decode(std::span(bytes));
  if (r.ok() && r->rgba.size() != std::size_t{r->width} * r->height * 4) std::abort();
  if (!r.ok() && r.error().rfind("The system couldn't ", 0) != 0) std::abort();
  return 0;
}
