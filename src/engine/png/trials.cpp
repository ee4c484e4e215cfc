/*
 * Runs the filter-and-deflate trials across threads and keeps the smallest few as finalists.
 * parallel_for hands out trial indices through a shared counter, and each worker filters its
 * encoding and deflates the result with a compressor of its own for the trial's level. The result
 * is offered to a Leaderboard, whose bound lets later trials stop deflating once they can no
 * longer place. take() returns the kept finalists sorted by file size, then by trial index.
 */
#include "engine/png/trials.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/png/chunks.h"
#include "engine/png/deflate.h"

namespace ombrisk::png {
namespace {

// The best trials so far. `bound` is the size a trial must not exceed to still matter; trials
// read it without the lock and give up once they are past it.
class Leaderboard {
 public:
  explicit Leaderboard(std::size_t keep) : keep_(keep) {}

  std::size_t bound() const { return bound_.load(std::memory_order_relaxed); }

  void offer(Finalist f) {
    std::lock_guard lock(mutex_);
    auto before = [](const Finalist& a, const Finalist& b) {
      return a.file_size != b.file_size ? a.file_size < b.file_size : a.trial < b.trial;
    };
    // Ties in size go to the lower trial index. A position at or past keep_ means the finalist
    // would not be kept.
    auto at = std::lower_bound(best_.begin(), best_.end(), f, before);
    if (static_cast<std::size_t>(at - best_.begin()) >= keep_) return;
    best_.insert(at, std::move(f));
    if (best_.size() > keep_) best_.pop_back();
    // The bound is set only once keep_ finalists exist, to the largest kept size: keeping 2 of
    // sizes 100 and 120 gives 120.
    if (best_.size() == keep_) bound_.store(best_.back().file_size, std::memory_order_relaxed);
  }

  std::vector<Finalist> take() { return std::move(best_); }

 private:
  std::size_t keep_;
  std::mutex mutex_;
  std::vector<Finalist> best_;
  std::atomic<std::size_t> bound_{std::numeric_limits<std::size_t>::max()};
};

}  // namespace

void parallel_for(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t, unsigned)>& job) {
  // The thread count is at least 1 and at most count: 3 trials with 8 threads use 3.
  threads = static_cast<unsigned>(std::clamp<std::size_t>(count, 1, std::max(1u, threads)));
  std::atomic<std::size_t> next{0};
  std::exception_ptr error;
  std::mutex error_mutex;
  auto work = [&](unsigned worker) {
    try {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i, worker);
    } catch (...) {
      std::lock_guard lock(error_mutex);
      if (!error) error = std::current_exception();
      // The first error is kept, and pushing the counter to count stops every worker from taking
      // more items.
      next.store(count);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned w = 1; w < threads; ++w) {
    try {
      pool.emplace_back(work, w);
    } catch (const std::system_error&) {
      break;  // fewer threads; the rest run below
    }
  }
  // The calling thread is worker 0; it runs even if no extra thread could start.
  work(0);
  for (auto& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

std::vector<Finalist> run_trials(const std::vector<Encoding>& encodings,
                                 const std::vector<Trial>& trials, const TrialSettings& settings) {
  Leaderboard board(std::max<std::size_t>(1, settings.keep));
  const unsigned threads = settings.threads;
  // Per worker, one compressor per level in use.
  std::vector<std::array<CompressorPtr, 13>> measure(std::max(1u, threads));
  std::vector<CompressorPtr> brute(std::max(1u, threads));
  parallel_for(trials.size(), threads, [&](std::size_t i, unsigned worker) {
    const Trial& t = trials[i];
    const Encoding& e = encodings[t.encoding];
    if (t.filter == FilterStrategy::Brute && !brute[worker]) {
      brute[worker] = make_compressor(settings.brute_level);
    }
    Bytes filtered = filter_image(e, t.filter, brute[worker].get(), settings.filter_threads);
    CompressorPtr& c = measure[worker][static_cast<std::size_t>(std::clamp(t.level, 0, 12))];
    if (!c) c = make_compressor(t.level);
    const std::size_t overhead = png_overhead(e);
    const std::size_t bound = board.bound();
    // When the bound is no more than this encoding's overhead, no stream can fit, so the trial is
    // skipped.
    if (bound <= overhead) return;
    const std::size_t limit =
        bound == std::numeric_limits<std::size_t>::max() ? bound : bound - overhead;
    std::optional<Bytes> zlib = zlib_libdeflate(c.get(), filtered, limit);
    if (!zlib) return;  // already larger than what is kept
    const std::size_t size = zlib->size() + overhead;
    board.offer({i, size, std::move(filtered), std::move(*zlib)});
  });
  return board.take();
}

}  // namespace ombrisk::png
