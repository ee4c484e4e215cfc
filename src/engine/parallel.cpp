#include "engine/parallel.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ombrisk {
namespace {

// Extra threads not lent out at the moment.
std::atomic<int>& spare_threads() {
  static std::atomic<int> spare{static_cast<int>(thread_budget()) - 1};
  return spare;
}

// Takes up to `wanted` threads from the budget; returns how many it got.
unsigned borrow(unsigned wanted) {
  auto& spare = spare_threads();
  int have = spare.load();
  int take = 0;
  do {
    take = std::min(have, static_cast<int>(wanted));
    if (take <= 0) return 0;
  } while (!spare.compare_exchange_weak(have, have - take));
  return static_cast<unsigned>(take);
}

void give_back(unsigned threads) { spare_threads().fetch_add(static_cast<int>(threads)); }

}  // namespace

unsigned thread_budget() {
  static const unsigned budget = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  return budget;
}

void parallel_for(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t, unsigned)>& job) {
  if (count == 0) return;
  const auto wanted =
      static_cast<unsigned>(std::clamp<std::size_t>(count, 1, std::max(1u, threads)));
  std::atomic<std::size_t> next{0};
  std::exception_ptr error;
  std::mutex error_mutex;
  auto work = [&](unsigned worker) noexcept {
    try {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i, worker);
    } catch (...) {
      std::lock_guard lock(error_mutex);
      if (!error) error = std::current_exception();
      next.store(count);
    }
  };
  const unsigned lent = wanted > 1 ? borrow(wanted - 1) : 0;
  {
    std::vector<std::jthread> workers;
    try {
      workers.reserve(lent);
      for (unsigned w = 1; w <= lent; ++w) workers.emplace_back(work, w);
    } catch (const std::exception&) {
      // No more threads to be had (or no memory for one): fewer workers share the indices.
    }
    work(0);
  }  // joins
  give_back(lent);
  if (error) std::rethrow_exception(error);
}

}  // namespace ombrisk
