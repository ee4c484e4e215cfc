#pragma once
// The engine's one fork-join. Work is split only where the pieces do not depend on each other, so
// the result is the same whatever the number of threads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace ombrisk {

// The process's thread budget: the number of cores (at least 1, at most 16). The encoders, the
// optimiser and the resampler size their work by it, and every parallel_for borrows its extra
// threads from one shared pool of thread_budget() - 1, so that several blocking tasks running at
// once share the cores instead of each starting a full set.
unsigned thread_budget();

// Calls job(i, worker) for every i in [0, count), each exactly once, on up to `threads` workers
// (worker < threads; the calling thread is worker 0). Runs on fewer workers when the budget or
// the system has no more threads to give. The first exception a job throws stops the handing out
// of further indices and reaches the caller once every worker has ended.
void parallel_for(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t, unsigned)>& job);

// Calls body(first_row, end_row) for disjoint bands covering [0, height). Small images stay on
// the caller's thread: starting threads would cost more than it saves.
template <class Body>
void for_row_bands(std::uint32_t width, std::uint32_t height, Body&& body) {
  constexpr std::uint64_t kMinPixelsPerBand = 1u << 16;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const auto bands = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      {thread_budget(), 8, std::max<std::uint64_t>(1, pixels / kMinPixelsPerBand),
       std::max<std::uint32_t>(1, height)}));
  if (bands <= 1) {
    body(std::uint32_t{0}, height);
    return;
  }
  const std::uint32_t step = height / bands;
  const std::uint32_t extra = height % bands;
  parallel_for(bands, bands, [&](std::size_t i, unsigned) {
    const auto band = static_cast<std::uint32_t>(i);
    const std::uint32_t first = band * step + std::min(band, extra);
    body(first, first + step + (band < extra ? 1 : 0));
  });
}

}  // namespace ombrisk
