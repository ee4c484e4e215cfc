/*
 * Tests for the MCP activity log. build_log_entry turns a request, its result or failure and two
 * timestamps into a JSON object with a fixed member order. init_mcp_log_state makes the per-state
 * session and parent fields, append_log_line adds a line to the log in a folder and rotates it,
 * and log_mcp_activity builds and appends an entry in one call. test::TempAppData points the app
 * folder at a temporary one and reads the log lines back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "mcp/activity_log.h"
#include "temp_app_data.h"

namespace ombrisk::mcp {
namespace {

TEST(LogEntry, MembersInOrderForSuccessAndFailure) {
  // The three fields are session, client and parent, in that order; client and parent are
  // optional.
  const McpLogState state{"0a1b2c3d", "Cursor 1.0", "bash (pid 42)"};
  Json args = Json::object();
  args["path"] = "/a.png";
  // ms is end minus start, 1250 - 1000 = 250; a result that is not a failure gives ok true and
  // error null.
  EXPECT_EQ(
      build_log_entry(state, "tools/call", std::string("image_info"), args,
                      Json::parse(R"({"colors":3})"), 1000, 1250, false)
          .dump(),
      R"x({"ts":1000,"ms":250,"session":"0a1b2c3d","client":"Cursor 1.0","parent":"bash (pid 42)",)x"
      R"("method":"tools/call","tool":"image_info","args":{"path":"/a.png"},"ok":true,)"
      R"("blocked":false,"result":{"colors":3},"error":null})");
  // A clock that went backwards gives 0 ms; missing state members are null.
  EXPECT_EQ(build_log_entry(McpLogState{"ffffffff", std::nullopt, std::nullopt}, "", std::nullopt,
                            std::nullopt, fail("Method not found: "), 5000, 4000, false)
                .dump(),
            R"({"ts":5000,"ms":0,"session":"ffffffff","client":null,"parent":null,"method":"",)"
            R"("tool":null,"args":null,"ok":false,"blocked":false,"result":null,)"
            R"("error":"Method not found: "})");
}

TEST(LogState, SessionIsEightHexDigitsAndDiffersPerState) {
  const McpLogState a = init_mcp_log_state();
  const McpLogState b = init_mcp_log_state();
  for (const auto& s : {a, b}) {
    ASSERT_EQ(s.session.size(), 8u);
    EXPECT_EQ(s.session.find_first_not_of("0123456789abcdef"), std::string::npos) << s.session;
    EXPECT_FALSE(s.client);
  }
  EXPECT_NE(a.session, b.session);
  // The test runner started this process, so there is a parent to name.
  ASSERT_TRUE(a.parent);
  // The parent is named as text followed by " (pid N)".
  EXPECT_NE(a.parent->find(" (pid "), std::string::npos) << *a.parent;
  EXPECT_EQ(a.parent->back(), ')');
}

void write_file_of_size(const std::filesystem::path& file, std::uintmax_t size, char fill) {
  // Parent folders are made first because the app folder may not exist yet.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(size, fill);
}

TEST(LogRotation, RotatesOnlyPastTheLimit) {
  test::TempAppData data;
  const auto folder = data.folder();
  const auto rotated = folder / "mcp-log.1.jsonl";

  // A log of exactly kLogRotateBytes is not rotated; the line's 7 characters plus its line feed
  // add 8 bytes.
  write_file_of_size(data.log(), kLogRotateBytes, 'a');
  append_log_line(folder, "{\"n\":1}");
  EXPECT_EQ(std::filesystem::file_size(data.log()), kLogRotateBytes + 8);
  EXPECT_FALSE(std::filesystem::exists(rotated));

  // One byte past the limit triggers rotation: the current log replaces any older mcp-log.1.jsonl,
  // and the new line starts a fresh log.
  write_file_of_size(data.log(), kLogRotateBytes + 1, 'b');
  write_file_of_size(rotated, 10, 'c');  // an older generation is replaced
  append_log_line(folder, "{\"n\":2}");
  EXPECT_EQ(data.log_lines(), std::vector<std::string>{"{\"n\":2}"});
  EXPECT_EQ(std::filesystem::file_size(rotated), kLogRotateBytes + 1);
}

TEST(LogWrite, LinesAppendAndTheFolderIsCreated) {
  test::TempAppData data;
  log_mcp_activity("tools/list", std::nullopt, std::nullopt, Json::parse(R"({"tools":2})"), 1,
                   false);
  // Both calls carry the same session, so one log state serves a whole process; the final argument
  // true is logged as blocked.
  log_mcp_activity("tools/call", std::string("x"), Json::array(), fail("Unknown tool: x"), 2, true);
  const auto lines = data.log_lines();
  ASSERT_EQ(lines.size(), 2u);
  const Json first = Json::parse(lines[0]), second = Json::parse(lines[1]);
  EXPECT_EQ(first["session"], second["session"]);
  EXPECT_EQ(first["result"].dump(), R"({"tools":2})");
  EXPECT_EQ(second["blocked"], true);
  EXPECT_EQ(second["error"], "Unknown tool: x");
}

TEST(LogWrite, AFolderThatCannotBeMadeIsSilent) {
  test::TempAppData data;
  const auto blocker = data.root() / "file";
  std::ofstream(blocker) << "x";
  // With APPDATA pointing at a regular file, no app folder can be made beneath it; logging must
  // return without changing that file.
  setenv("APPDATA", blocker.c_str(), 1);
  log_mcp_activity("tools/list", std::nullopt, std::nullopt, Json(), 1, false);
  EXPECT_TRUE(std::filesystem::is_regular_file(blocker));
  EXPECT_FALSE(std::filesystem::exists(data.log()));
}

TEST(LogWrite, AFifoInPlaceOfTheLogNeverBlocksTheServer) {
  test::TempAppData data;
  std::filesystem::create_directories(data.folder());
  // A FIFO with no reader would block an ordinary open for writing, so returning at all shows the
  // log is not opened that way.
  ASSERT_EQ(::mkfifo(data.log().c_str(), 0600), 0);
  log_mcp_activity("tools/list", std::nullopt, std::nullopt, Json(), 1, false);  // returns
  EXPECT_TRUE(std::filesystem::is_fifo(data.log()));
}

}  // namespace
}  // namespace ombrisk::mcp
