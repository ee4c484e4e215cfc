#include "platform/memory_policy.h"

#include <malloc.h>

namespace ombrisk {

void return_large_buffers_to_system() {
  // Image-sized buffers only: smaller ones (deflate compressors, rows of small images) stay in
  // the heap, where reusing them saves the page faults of fresh mappings. Setting the threshold
  // explicitly keeps glibc from raising it.
  constexpr int kMapAbove = 4 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kMapAbove);
}

}  // namespace ombrisk
