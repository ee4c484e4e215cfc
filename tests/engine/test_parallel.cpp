/*
 * Checks that for_row_bands and parallel_for visit every row or index exactly once, keep worker
 * numbers below the requested thread count, and rethrow an exception thrown inside a job to the
 * caller.
 */
#include "engine/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace ombrisk;

TEST(RowBands, CoverEveryRowOnce) {
  // Counters are atomic because bands run on several threads at once.
  std::vector<std::atomic<int>> seen(3000);
  for_row_bands(1000, 3000, [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t y = first; y < end; ++y) seen[y]++;
  });
  for (const auto& n : seen) EXPECT_EQ(n, 1);
}

TEST(RowBands, WorkerExceptionReachesTheCaller) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one band only";
  // Only bands run on other threads throw: an escape there would end the process.
  EXPECT_THROW(for_row_bands(1000, 3000,
                             [](std::uint32_t first, std::uint32_t) {
                               if (first != 0) throw std::bad_alloc();
                             }),
               std::bad_alloc);
}

TEST(ParallelFor, EveryIndexOnceOnTheWorkersAskedForAtMost) {
  // Asking for more threads than the budget holds falls back to fewer, never to skipped work.
  for (unsigned threads : {0u, 1u, 3u, 64u}) {
    std::vector<std::atomic<int>> seen(500);
    std::atomic<unsigned> highest{0};
    parallel_for(seen.size(), threads, [&](std::size_t i, unsigned worker) {
      seen[i]++;
      unsigned h = highest.load();
      // Keeps the largest worker number seen: a failed exchange reloads h, and the loop retries
      // while worker is still larger.
      while (worker > h && !highest.compare_exchange_weak(h, worker)) {
      }
    });
    for (const auto& n : seen) EXPECT_EQ(n, 1) << threads;
    // For 0 or 1 threads the bound is 1, so only worker 0 may run; for 64 threads any worker from
    // 0 to 63 is allowed.
    EXPECT_LT(highest.load(), std::max(1u, threads));
  }
}

TEST(ParallelFor, AJobsExceptionReachesTheCallerEveryTime) {
  // Repeating the call checks that a thrown job leaves parallel_for ready to run and rethrow
  // again.
  for (int round = 0; round < 3; ++round) {
    EXPECT_THROW(parallel_for(100, 8,
                              [](std::size_t i, unsigned) {
                                if (i == 50) throw std::runtime_error("job");
                              }),
                 std::runtime_error);
  }
}
