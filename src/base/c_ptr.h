#pragma once
// Ownership of a C library handle: CPtr<avifImage, avifImageDestroy> frees it on every path.
#include <memory>

namespace ombrisk {

template <auto Free>
struct CFree {
  template <class T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

template <class T, auto Free>
using CPtr = std::unique_ptr<T, CFree<Free>>;

}  // namespace ombrisk
