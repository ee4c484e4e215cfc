/*
 * Checks that for_row_bands hands its callback half-open row ranges that together visit each of
 * the 3000 rows exactly once, and that an exception thrown in a band running off the calling
 * thread is rethrown to the caller.
 */
#include "engine/row_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace ombrisk;

TEST(RowBands, CoverEveryRowOnce) {
  // Atomic counters, because bands may increment their rows on several threads at once.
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
