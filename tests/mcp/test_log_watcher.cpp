/*
 * Tests the activity log watcher, which works on byte offsets that the caller carries from one
 * poll to the next. initial_log_offset gives the point to start from, and poll_activity_log parses
 * the complete lines after an offset and returns them with the offset for the next call.
 * watch_activity_log runs that poll in a loop on its own thread, passing batches to a callback
 * until its stop token is set.
 */
#include "mcp/log/watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/activity_log_files.h"

using namespace ombrisk;
using namespace ombrisk::test;

TEST(LogWatcher, StartsAfterWhatIsAlreadyThere) {
  LogFolder folder;
  const auto file = activity_log_path();
  EXPECT_EQ(initial_log_offset(file), 0u) << "a missing file counts as empty";
  for (int i = 1; i <= 100; ++i) LogFolder::append(file, LogFolder::entry(i));
  // After 100 entries the start offset is the end of the file, so nothing already there is
  // reported.
  std::uint64_t offset = initial_log_offset(file);
  EXPECT_EQ(poll_activity_log(file, offset).entries, Json::array());
  LogFolder::append(file, LogFolder::entry(101));
  const LogPoll poll = poll_activity_log(file, offset);
  EXPECT_EQ(stamps(poll.entries), std::vector<int>{101});
  EXPECT_EQ(poll.offset, std::filesystem::file_size(file));
}

TEST(LogWatcher, BurstArrivesAsOneBatchOldestFirst) {
  LogFolder folder;
  const auto file = activity_log_path();
  LogFolder::append(file, LogFolder::entry(1) + LogFolder::entry(2) + LogFolder::entry(3));
  EXPECT_EQ(stamps(poll_activity_log(file, 0).entries), (std::vector<int>{1, 2, 3}));
}

TEST(LogWatcher, HalfWrittenLineWaitsForItsEnd) {
  LogFolder folder;
  const auto file = activity_log_path();
  LogFolder::append(file, LogFolder::entry(1) + R"({"ts":2,"meth)");
  // The half-written line is not consumed: the offset stops just past entry 1's line feed and is
  // read again once the line is finished.
  LogPoll poll = poll_activity_log(file, 0);
  EXPECT_EQ(stamps(poll.entries), std::vector<int>{1});
  const std::uint64_t after_first = poll.offset;
  EXPECT_EQ(poll_activity_log(file, after_first).offset, after_first) << "no line feed yet";
  LogFolder::append(file, "od\":\"x\"}\n");
  poll = poll_activity_log(file, after_first);
  EXPECT_EQ(stamps(poll.entries), std::vector<int>{2});
  EXPECT_EQ(poll.entries[0]["method"], "x");
}

TEST(LogWatcher, ShorterFileIsReadFromItsStart) {
  LogFolder folder;
  const auto file = activity_log_path();
  for (int i = 1; i <= 5; ++i) LogFolder::append(file, LogFolder::entry(i));
  const std::uint64_t offset = initial_log_offset(file);
  // Cleared, then a new entry; likewise a rotation leaves a new, smaller file.
  std::filesystem::remove(file);
  // A file that is missing, or shorter than the offset, restarts reading at 0.
  EXPECT_EQ(poll_activity_log(file, offset).offset, 0u);
  LogFolder::append(file, LogFolder::entry(6));
  // The offset taken from the five-entry file is now past the end of the new file, so reading
  // starts from its beginning.
  EXPECT_EQ(stamps(poll_activity_log(file, offset).entries), std::vector<int>{6});
  std::filesystem::rename(file, rotated_log_path());
  LogFolder::append(file, LogFolder::entry(7));
  EXPECT_EQ(stamps(poll_activity_log(file, offset).entries), std::vector<int>{7});
}

TEST(LogWatcher, GarbageIsPassedOverForGood) {
  LogFolder folder;
  const auto file = activity_log_path();
  // Garbage, a blank line and invalid bytes are skipped, and the offset still moves past them.
  LogFolder::append(file, "garbage\n\n" + LogFolder::entry(1) + "\xFF\xFE\n");
  LogPoll poll = poll_activity_log(file, 0);
  EXPECT_EQ(stamps(poll.entries), std::vector<int>{1});
  LogFolder::append(file, "still garbage\n");
  poll = poll_activity_log(file, poll.offset);
  EXPECT_EQ(poll.entries, Json::array());
  EXPECT_EQ(poll.offset, std::filesystem::file_size(file)) << "not read again";
}

TEST(LogWatcher, ThreadEmitsNewEntriesUntilStopped) {
  LogFolder folder;
  // Entry 0 exists before the watcher takes its start, so it must never appear.
  LogFolder::append(activity_log_path(), LogFolder::entry(0));  // before the start: never sent
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int> seen;
  // lock is declared after watcher and so is released first; the jthread then asks for a stop and
  // joins, which lets the callback take the mutex instead of deadlocking.
  std::jthread watcher([&](std::stop_token stop) {
    watch_activity_log(
        [&](const Json& batch) {
          std::lock_guard lock(mutex);
          for (int ts : stamps(batch)) seen.push_back(ts);
          arrived.notify_all();
        },
        std::chrono::milliseconds(2), stop);
  });
  // The watcher takes its starting point when its thread starts, so keep writing until it reports.
  std::unique_lock lock(mutex);
  // At most 499 writes of 20 ms each, so the test gives up after about ten seconds.
  for (int n = 1; n < 500 && seen.empty(); ++n) {
    LogFolder::append(activity_log_path(), LogFolder::entry(n));
    arrived.wait_for(lock, std::chrono::milliseconds(20), [&] { return !seen.empty(); });
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_GE(seen.front(), 1);
  // Once reporting begins, stamps must run on without gaps or repeats, so no entry is lost or sent
  // twice.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] + 1);
}
