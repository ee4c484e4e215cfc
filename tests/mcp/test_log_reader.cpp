/*
 * Tests read_activity_log, activity_log_stats and read_log_file against files made by
 * test::LogFolder, which appends raw text and builds numbered entries with entry(n), while stamps
 * lists the ts values of a JSON array. The UTF-8 helpers is_valid_utf8 and utf8_lossy are tested
 * here too.
 */
#include "mcp/log/reader.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "common/activity_log_files.h"

using namespace ombrisk;
using namespace ombrisk::test;

// The rotated file holds 1 to 3 and the current one 4 to 8; a limit of 6 takes all five current
// entries and then the newest rotated one, 3.
TEST(LogReader, NewestFirstAcrossCurrentAndRotatedFiles) {
  LogFolder folder;
  for (int i = 1; i <= 3; ++i) LogFolder::append(rotated_log_path(), LogFolder::entry(i));
  for (int i = 4; i <= 8; ++i) LogFolder::append(activity_log_path(), LogFolder::entry(i));
  EXPECT_EQ(stamps(read_activity_log(6)), (std::vector<int>{8, 7, 6, 5, 4, 3}));
  EXPECT_EQ(stamps(read_activity_log(200)), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(read_activity_log(0), Json::array());
}

TEST(LogReader, GarbageLinesAreSkippedButCounted) {
  LogFolder folder;
  // The text mixes two good entries, a line that is not JSON, a line holding only a carriage
  // return, and a last line cut off with no line feed.
  LogFolder::append(activity_log_path(), LogFolder::entry(1) + "not json\n\r\n" +
                                             LogFolder::entry(2) + "{\"ts\":3,\"cut");
  EXPECT_EQ(stamps(read_activity_log(10)), (std::vector<int>{2, 1}));
  const Json stats = activity_log_stats();
  // Bad lines are left out of the results but still counted, and latest keeps only ts and method
  // of the newest good entry.
  EXPECT_EQ(stats.dump(), R"({"count":4,"latest":{"ts":2,"method":"tools/call"}})");
}

TEST(LogReader, CarriageReturnsAreDroppedAndKeyOrderKept) {
  LogFolder folder;
  LogFolder::append(activity_log_path(), "{\"z\":1,\"a\":2}\r\n");
  // The trailing carriage return must not stop the line from parsing, and z stays before a.
  EXPECT_EQ(read_activity_log(5).dump(), R"([{"z":1,"a":2}])");
}

TEST(LogReader, NoFilesOrInvalidTextReadAsEmpty) {
  LogFolder folder;
  EXPECT_EQ(read_activity_log(200), Json::array());
  EXPECT_EQ(activity_log_stats().dump(), R"({"count":0,"latest":null})");
  // One invalid byte makes read_log_file return an empty string for the whole file, so no entries
  // are read, while the count of 2 still includes both lines.
  LogFolder::append(activity_log_path(), LogFolder::entry(1) + "\xFF\n");
  EXPECT_EQ(read_log_file(activity_log_path()), "");
  EXPECT_EQ(read_activity_log(5), Json::array());
  EXPECT_EQ(activity_log_stats()["count"], 2) << "counting reads bytes, valid or not";
}

TEST(Utf8Text, ValidationAndReplacement) {
  struct Case {
    std::string in;
    bool valid;
    std::string lossy;
  };
  // An overlong form, a surrogate or a value past the top of the range gives one replacement per
  // byte, while a sequence cut short gives a single one.
  const Case cases[] = {
      {"plain", true, "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", false, "\xEF\xBF\xBD"},                              // cut short
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(utf8_lossy(c.in), c.lossy) << c.in;
  }
}
