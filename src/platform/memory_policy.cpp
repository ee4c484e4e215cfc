#include "platform/memory_policy.h"

#include <malloc.h>

namespace ombrisk {

void return_large_buffers_to_system() {
  // glibc's default starting threshold; setting it explicitly keeps it from moving.
  constexpr int kMapAbove = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kMapAbove);
}

}  // namespace ombrisk
