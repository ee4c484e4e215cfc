/*
 * Tests the task pool, spawn_blocking and Responder. A pool must add threads while jobs block,
 * spawn_blocking hands an Outcome to a continuation, and a Responder replies once whether answered
 * or dropped.
 */
#include "app/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>

#include "app/reply.h"

using namespace ombrisk;

TEST(TaskPool, BlockedJobsDoNotHoldUpOthersUpToTheLimit) {
  // Each job counts down, then blocks on release, so all four start only if four threads run at
  // once.
  TaskPool pool(4);
  std::latch all_started(4);
  std::latch release(1);
  for (int i = 0; i < 4; ++i) {
    pool.post([&] {
      all_started.count_down();
      release.wait();
    });
  }
  all_started.wait();  // would hang if the pool did not grow to four threads
  release.count_down();
  pool.wait_idle();
}

TEST(Runtime, BlockingWorkContinuesAsATaskAndFailuresBecomeText) {
  std::vector<std::string> results;
  std::mutex mutex;
  {
    Runtime runtime;
    auto record = [&](std::string s) {
      std::lock_guard lock(mutex);
      results.push_back(std::move(s));
    };
    spawn_blocking(
        runtime.tasks(), runtime.blocking(), [] { return 42; },
        [&](Outcome<int> o) { record(std::to_string(*o.value)); });
    // A thrown exception reaches the continuation as failure text prefixed with "The background
    // task failed: ".
    spawn_blocking(
        runtime.tasks(), runtime.blocking(),
        []() -> int { throw std::runtime_error("decoder exploded"); },
        [&](Outcome<int> o) { record(o.value ? "value" : o.failure); });
  }  // destroying the runtime waits for both continuations
  // The continuations may finish in either order, so results are sorted first.
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results,
            (std::vector<std::string>{"42", "The background task failed: decoder exploded"}));
}

TEST(Responder, AnswersExactlyOnceEvenWhenDropped) {
  std::vector<Reply> replies;
  {
    Responder r([&](Reply reply) { replies.push_back(std::move(reply)); });
    r.json(1);
    // Only the first answer is delivered.
    r.error("second answer is dropped");
  }
  {
    // Dropping an unanswered Responder sends a fallback error instead.
    Responder dropped([&](Reply reply) { replies.push_back(std::move(reply)); });
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(std::get<Json>(replies[0]), Json(1));
  EXPECT_EQ(std::get<ReplyError>(replies[1]).text, "The command ended without a reply.");
}
