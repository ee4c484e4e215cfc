// The built program in MCP mode, driven through its standard input and output.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "mcp/json_line.h"
#include "server_process.h"
#include "temp_app_data.h"

namespace ombrisk::test {
namespace {

using mcp::Json;

// Folder of test data, fixed at build time through OMBRISK_TEST_DATA; tests add subpaths such as
// "/pngsuite/png/" to it.
const std::string kData = OMBRISK_TEST_DATA;

// Splits on '\n' only, so a '\r' stays in its line. A final newline adds no empty entry, and text
// after the last newline is kept. For example, "a\nb\n" and "a\nb" both give {"a","b"}, and ""
// gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each pass takes the text up to the next newline and then moves start just past it.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  // Keeps a last line that has no newline after it.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Without the exact switch the window application starts; with no display to open it on, it
// says so and ends with a failure status instead of serving.
TEST(ModeSelection, WithoutTheExactSwitchStartsTheWindowApplication) {
  TempAppData data;
  // The display variables are saved before they are unset because the environment belongs to the
  // whole test process. Later tests must see them unchanged.
  const char* saved[] = {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")};
  const std::string display = saved[0] ? saved[0] : "", wayland = saved[1] ? saved[1] : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // Three argument lists that must all miss server mode: none at all, the switch in capitals, and
  // the switch with a value attached.
  for (const std::vector<std::string> args : {std::vector<std::string>{}, {"--MCP"}, {"--mcp=1"}}) {
    const ProcessRun run = run_program(args, R"({"id":1,"method":"ping"})"
                                             "\n");
    // Only EXPECT checks are used here, so a failure does not skip the restore lines below.
    // Standard output stays empty, which means the ping was never answered.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot open a display"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--mcp"), std::string::npos) << run.err;
  }
  // Each variable is restored only if it was set before; one that was unset stays unset.
  if (saved[0]) ::setenv("DISPLAY", display.c_str(), 1);
  if (saved[1]) ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

// The switch still selects server mode when it comes after a positional argument.
TEST(ModeSelection, SwitchAnywhereAfterTheProgramServes) {
  TempAppData data;
  // The input has no final newline, yet its one line is still answered.
  const ProcessRun run = run_program({"photo.png", "--mcp"}, R"({"id":1,"method":"ping"})");
  EXPECT_EQ(run.status, 0);
  // The reply carries "jsonrpc":"2.0" even though the request left it out, and it ends with a
  // newline.
  EXPECT_EQ(run.out, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
}

TEST(Server, EndsQuietlyAtEndOfInputOrInvalidUtf8) {
  TempAppData data;
  EXPECT_EQ(run_program({"--mcp"}, "").status, 0);
  // The first line ends in CRLF and is still answered. The second holds the byte 0xFF inside a
  // string, which is not valid UTF-8. Reading stops there, so the third ping gets no reply, and
  // the exit status is still 0.
  const ProcessRun run = run_program(
      {"--mcp"},
      "{\"id\":1,\"method\":\"ping\"}\r\n{\"id\":\"\xFF\"}\n{\"id\":3,\"method\":\"ping\"}\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
  // The only answered request was a ping, so the log file is never created.
  EXPECT_FALSE(std::filesystem::exists(data.log()));  // ping is never logged
}

TEST(Server, SessionPerProcessAndClientFromInitialize) {
  TempAppData data;
  const std::string session_input =
      R"({"id":1,"method":"tools/list"})"
      "\n"
      R"({"id":2,"method":"initialize","params":{"clientInfo":{"title":"Cursor","version":"1.0"}}})"
      "\n"
      R"({"id":3,"method":"prompts/list"})"
      "\n";
  // The same input is run in two separate processes, so each gets its own session.
  ASSERT_EQ(run_program({"--mcp"}, session_input).status, 0);
  ASSERT_EQ(run_program({"--mcp"}, session_input).status, 0);
  const auto lines = data.log_lines();
  // Each run logs tools/list, initialize and prompts/list: 3 entries per run, 6 in all.
  ASSERT_EQ(lines.size(), 6u);
  std::vector<Json> entries;
  for (const auto& l : lines) entries.push_back(Json::parse(l));
  // The client label is null until initialize supplies it. After that it carries over to later
  // entries in the same process. The second process starts with a new session and no client.
  EXPECT_TRUE(entries[0]["client"].is_null());
  EXPECT_EQ(entries[1]["client"], "Cursor 1.0");
  EXPECT_EQ(entries[2]["client"], "Cursor 1.0");
  EXPECT_EQ(entries[0]["session"], entries[2]["session"]);
  EXPECT_NE(entries[0]["session"], entries[3]["session"]);
  EXPECT_TRUE(entries[3]["client"].is_null());
  // The test runner started the server.
  ASSERT_TRUE(entries[0]["parent"].is_string());
  EXPECT_NE(entries[0]["parent"].get<std::string>().find(" (pid "), std::string::npos);
}

// Libraries that talk (decoder warnings, broken files) must never reach the protocol stream.
TEST(Server, StandardOutputHoldsOnlyReplyLines) {
  TempAppData data;
  const auto work = data.root() / "images";
  std::filesystem::create_directories(work);
  // A PNG cut in half and a JPEG header with nothing after it.
  std::string png;
  {
    std::ifstream in(kData + "/pngsuite/png/basn6a08.png", std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Writes the first half of a valid PNG file.
  std::ofstream(work / "cut.png", std::ios::binary) << png.substr(0, png.size() / 2);
  std::ofstream(work / "bad.jpg", std::ios::binary)
      << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
  std::ofstream(work / "text.png", std::ios::binary) << "not an image";

  // Handshake first: initialize, then a notification with no id, then tools/list. The tool calls
  // below therefore start at id 2.
  std::vector<std::string> requests = {
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
  };
  int id = 2;
  // 4 sources times 2 tools gives ids 2 to 9. missing.png is never created.
  for (const char* name : {"cut.png", "bad.jpg", "text.png", "missing.png"}) {
    for (const char* tool : {"image_info", "compress_image"}) {
      Json r = Json::parse(R"({"jsonrpc":"2.0","method":"tools/call"})");
      r["id"] = id++;
      r["params"]["name"] = tool;
      r["params"]["arguments"]["path"] = (work / name).string();
      requests.push_back(r.dump());
    }
  }
  // Four sources from the pngsuite collection, each compressed to out-<name> in the work folder;
  // ids 10 to 13.
  for (const char* pngsuite : {"xcrn0g04.png", "xhdn0g08.png", "basn6a08.png", "tbbn3p08.png"}) {
    Json r = Json::parse(R"({"jsonrpc":"2.0","method":"tools/call"})");
    r["id"] = id++;
    r["params"]["name"] = "compress_image";
    r["params"]["arguments"]["path"] = kData + "/pngsuite/png/" + pngsuite;
    r["params"]["arguments"]["output"] = (work / (std::string("out-") + pngsuite)).string();
    requests.push_back(r.dump());
  }
  std::string input;
  for (const auto& r : requests) input += r + "\n";

  const ProcessRun run = run_program({"--mcp"}, input);
  EXPECT_EQ(run.status, 0);
  const auto lines = lines_of(run.out);
  // 3 + 8 + 4 = 15 requests. Only the notification goes unanswered, so 14 lines are expected. Any
  // stray text from a decoder would change this count.
  ASSERT_EQ(lines.size(), requests.size() - 1);  // the notification has no reply
  // Output must end with a newline, so lines_of dropped no partial trailing line.
  ASSERT_EQ(run.out.back(), '\n');
  for (const auto& line : lines) {
    // Every line must be a whole JSON-RPC reply. Text that leaked onto the stream would fail to
    // parse here.
    const auto parsed = mcp::parse_json_line(line);
    ASSERT_TRUE(parsed.ok()) << line;
    EXPECT_EQ(parsed.value()["jsonrpc"], "2.0");
  }
  // The good sources were compressed; the broken ones were refused with a message.
  EXPECT_TRUE(std::filesystem::exists(work / "out-basn6a08.png"));
  // Replies keep request order without the notification, so lines[2] answers id 2: image_info on
  // cut.png.
  EXPECT_EQ(Json::parse(lines[2])["result"]["isError"], true);
}

// Several servers append to one log at once: every line arrives whole.
TEST(Server, ConcurrentServersLoseAndInterleaveNoLine) {
  TempAppData data;
  constexpr int kServers = 4, kRequests = 60;
  std::string input;
  for (int i = 0; i < kRequests; ++i) {
    // Every request calls the unknown tool "nope" and pads its arguments with 200 + (i % 8) * 500
    // bytes. Log lines therefore range from about 200 to 3700 bytes of padding (i = 7 gives 3700).
    input += R"({"id":)" + std::to_string(i) +
             R"(,"method":"tools/call","params":{"name":"nope","arguments":{"pad":")" +
             std::string(200 + (i % 8) * 500, 'x') + "\"}}}\n";
  }
  std::vector<pid_t> pids;
  std::vector<int> fds;
  for (int s = 0; s < kServers; ++s) {
    const int in = memory_file(input), out = memory_file(""), err = memory_file("");
    // spawn_program returns without waiting, so all four servers run at the same time.
    pids.push_back(spawn_program({"--mcp"}, in, out, err));
    fds.insert(fds.end(), {in, out, err});
  }
  // Every server must exit with 0 before the descriptors are closed.
  for (pid_t pid : pids) EXPECT_EQ(wait_exit(pid), 0);
  for (int fd : fds) ::close(fd);

  const auto lines = data.log_lines();
  // 4 × 60 = 240 entries. A lost line would change this count, and a torn or interleaved line
  // would fail to parse below.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kServers * kRequests));
  std::map<std::string, int> per_session;
  for (const auto& line : lines) {
    const auto parsed = mcp::parse_json_line(line);
    ASSERT_TRUE(parsed.ok()) << line.substr(0, 200);
    EXPECT_EQ(parsed.value()["error"], "Unknown tool: nope");
    ++per_session[parsed.value()["session"].get<std::string>()];
  }
  // Exactly four sessions, each with all 60 of its requests logged.
  ASSERT_EQ(per_session.size(), static_cast<std::size_t>(kServers));
  for (const auto& [session, count] : per_session) EXPECT_EQ(count, kRequests) << session;
}

}  // namespace
}  // namespace ombrisk::test
