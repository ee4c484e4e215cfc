#include "platform/memory_policy.h"

#include <malloc.h>

namespace ombrisk {

void return_large_buffers_to_system() {
  // Image-sized buffers only: smaller ones (deflate compressors, rows of small images) stay in
  // the heap, where reusing them saves the page faults of fresh mappings. Setting the threshold
  // explicitly keeps glibc from raising it.
  constexpr int kMapAbove = 4 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kMapAbove);
  // As glibc itself pairs them: the heap keeps up to twice that free at its top, so that buffers
  // just under the threshold (a cached reply, for one) do not fault in fresh pages every time.
  mallopt(M_TRIM_THRESHOLD, 2 * kMapAbove);
}

}  // namespace ombrisk
