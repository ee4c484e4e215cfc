#pragma once
// The support window's context: the diagnostics the main page composed and the document that
// was open when the window was asked for. The latest one is kept for the whole process.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace ombrisk {

struct Context {
  std::string diagnostics;
  std::optional<std::uint64_t> doc_id;
};

// Replaced whole by show_support; read by copying. The lock is held for nothing else.
class SupportState {
 public:
  void replace(Context context) {
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
  }
  Context copy() const {
    std::lock_guard lock(mutex_);
    return context_;
  }

 private:
  mutable std::mutex mutex_;
  Context context_;
};

}  // namespace ombrisk
