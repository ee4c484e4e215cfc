/*
 * Runs the log commands (mcp_log, mcp_log_stats, mcp_log_clear, mcp_log_reveal) against the
 * activity and rotated log files named by the log_files paths. append_entries fills these with
 * one-line {"ts":n} entries. The reads merge both files newest first, the rotated file's entries
 * coming after the active file's, and they treat unreadable files as empty. Clear deletes the
 * files, and reveal goes through the fake shell, which records what it opened or revealed.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/harness.h"
#include "mcp/log_files.h"

using namespace ombrisk;
using namespace ombrisk::testing;

namespace {

// Appends one {"ts":i} line for each i from from to to inclusive, creating the folder first.
void append_entries(const std::filesystem::path& file, int from, int to) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::app);
  for (int i = from; i <= to; ++i) out << R"({"ts":)" << i << "}\n";
}

}  // namespace

// The rotated file holds 1 to 150 and the active file 151 to 300. Newest first with the default
// limit of 200 gives 300 down to 101, while stats count all 300 entries.
TEST(LogCommands, LogAndStatsReadBothFiles) {
  Core core;
  append_entries(rotated_log_path(), 1, 150);
  append_entries(activity_log_path(), 151, 300);
  const Json all = json_of(core.call("mcp_log"));
  ASSERT_EQ(all.size(), 200u) << "200 when no limit is given";
  EXPECT_EQ(all.front()["ts"], 300);
  EXPECT_EQ(all.back()["ts"], 101);
  EXPECT_EQ(json_of(core.call("mcp_log", {{"limit", 2}})).dump(), R"([{"ts":300},{"ts":299}])");
  EXPECT_EQ(json_of(core.call("mcp_log_stats")).dump(), R"({"count":300,"latest":{"ts":300}})");
}

// Clearing with no files at all succeeds, and afterwards stats report 0 entries and a null latest.
TEST(LogCommands, ClearRemovesBothFilesAndSucceedsWhenEmpty) {
  Core core;
  EXPECT_EQ(json_of(core.call("mcp_log_clear")), Json(nullptr));
  append_entries(activity_log_path(), 1, 2);
  append_entries(rotated_log_path(), 3, 4);
  EXPECT_EQ(json_of(core.call("mcp_log_clear")), Json(nullptr));
  EXPECT_FALSE(std::filesystem::exists(activity_log_path()));
  EXPECT_FALSE(std::filesystem::exists(rotated_log_path()));
  EXPECT_EQ(json_of(core.call("mcp_log_stats")).dump(), R"({"count":0,"latest":null})");
}

// Folders in place of both files read as no entries. Once the rotated file is real again, its
// entries are read even though the active path is still a folder.
TEST(LogCommands, UnreadableFilesReadAsEmpty) {
  Core core;
  std::filesystem::create_directories(activity_log_path());  // a folder where the file belongs
  std::filesystem::create_directories(rotated_log_path());
  EXPECT_EQ(json_of(core.call("mcp_log")), Json::array());
  EXPECT_EQ(json_of(core.call("mcp_log_stats")).dump(), R"({"count":0,"latest":null})");
  std::filesystem::remove(rotated_log_path());
  append_entries(rotated_log_path(), 1, 2);
  EXPECT_EQ(json_of(core.call("mcp_log")).dump(), R"([{"ts":2},{"ts":1}])");
  EXPECT_EQ(json_of(core.call("mcp_log_stats")).dump(), R"({"count":2,"latest":{"ts":2}})");
}

// The active log path is a non-empty folder, so deleting it fails. The rotated file is left in
// place, so the active file is tried first and the clear stops there.
TEST(LogCommands, ClearStopsAtTheFirstFileItCannotDelete) {
  Core core;
  std::filesystem::create_directories(activity_log_path() / "inside");
  append_entries(rotated_log_path(), 1, 1);
  EXPECT_EQ(error_of(core.call("mcp_log_clear")), "Couldn't clear the log: Directory not empty");
  EXPECT_TRUE(std::filesystem::exists(rotated_log_path()));
}

// With no log file, reveal creates the data folder and opens it. Once the active file exists, that
// file is revealed, and the opener's error text becomes the reply's error.
TEST(LogCommands, RevealShowsTheFileOrOpensTheFolder) {
  Core core;
  EXPECT_EQ(json_of(core.call("mcp_log_reveal")), Json(nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(core.data.folder())) << "the folder is created";
  EXPECT_EQ(core.shell.opened, std::vector<std::filesystem::path>{core.data.folder()});

  append_entries(activity_log_path(), 1, 1);
  core.shell.opener_error = "No file manager";
  EXPECT_EQ(error_of(core.call("mcp_log_reveal")), "No file manager");
  EXPECT_EQ(core.shell.revealed, std::vector<std::filesystem::path>{activity_log_path()});
}
