#pragma once
// Runs independent bands of rows on a few threads. Only for work whose rows do not depend on
// each other, so the result is the same as a single pass.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ombrisk {

// Keeps the first exception of any worker for the caller to rethrow once all have joined: one
// escaping a thread's function would end the process.
class FirstError {
 public:
  template <class F>
  void run(F&& f) noexcept {
    try {
      f();
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
  }
  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr error_;
};

// Calls body(first_row, end_row) for disjoint bands covering [0, height). Small images stay on
// the caller's thread: starting threads would cost more than it saves. The first exception of
// any band reaches the caller after every band has ended.
template <class Body>
void for_row_bands(std::uint32_t width, std::uint32_t height, Body&& body) {
  constexpr std::uint64_t kMinPixelsPerBand = 1u << 16;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const auto bands = static_cast<std::uint32_t>(
      std::min<std::uint64_t>({hw, 8, std::max<std::uint64_t>(1, pixels / kMinPixelsPerBand),
                               std::max<std::uint32_t>(1, height)}));
  if (bands <= 1) {
    body(std::uint32_t{0}, height);
    return;
  }
  FirstError error;
  {
    std::vector<std::jthread> threads;
    threads.reserve(bands - 1);
    const std::uint32_t step = height / bands;
    const std::uint32_t extra = height % bands;
    std::uint32_t start = 0;
    std::uint32_t own_start = 0, own_end = 0;
    for (std::uint32_t i = 0; i < bands; ++i) {
      const std::uint32_t end = start + step + (i < extra ? 1 : 0);
      auto band = [&body, start, end] { body(start, end); };
      if (i == 0) {
        own_start = start;
        own_end = end;
      } else {
        try {
          threads.emplace_back([&error, band] { error.run(band); });
        } catch (const std::system_error&) {
          error.run(band);  // no thread to be had: this one does the band
        }
      }
      start = end;
    }
    error.run([&] { body(own_start, own_end); });
  }  // joins
  error.rethrow();
}

}  // namespace ombrisk
