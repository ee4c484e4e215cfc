/*
 * Tests the JSON-RPC layer inside the test process, with no engine. reply() passes one input line
 * to reply_to_line, whose handler calls handle_rpc_message with fake tools, and returns the reply
 * line or nullopt. The checks compare exact reply text and cover how the client label is read from
 * initialize params. They also cover what each answered request writes to the log, how
 * preferences.json turns tool calls off, and how a throwing tool becomes a failure. Each Dispatch
 * test owns a TempAppData whose log and preferences file the test reads and writes.
 */
#include <gtest/gtest.h>

#include "mcp/rpc.h"
#include "mcp/transport.h"
#include "temp_app_data.h"

namespace ombrisk::mcp {
namespace {

// Expected initialize result for protocol 2024-11-05. The other versions are made by replacing
// that one date.
const char* const kInitializeResult =
    R"({"protocolVersion":"2024-11-05","capabilities":{"tools":{"listChanged":false}},)"
    R"("serverInfo":{"name":"ombrisk","title":"Ombrisk","version":"1.0.2"},"instructions":)"
    R"("Lossy image compression that keeps transparency (pngquant engine). Use image_info to )"
    R"(look at an image, then compress_image to write a smaller PNG, WebP or AVIF beside it (or )"
    R"(to `output`). Paths must be absolute. Fewer colors means smaller files; 256 colors with )"
    R"(dithering is usually indistinguishable from the original."})";

// Tools that need no engine: one answers with its arguments, the other fails.
Tools fake_tools() {
  // Aggregate order matters: the first lambda stands in for image_info and echoes its arguments,
  // the second stands in for compress_image and always fails. The ratio 12.0 checks that a double
  // keeps its ".0" in the output.
  return Tools{
      [](const Json& args) -> ToolOutcome {
        Json r = Json::object();
        r["echo"] = args;
        r["ratio"] = 12.0;
        return r;
      },
      [](const Json&) -> ToolOutcome { return fail("`path` is required."); },
  };
}

// Builds fresh tools on each call. Returns nullopt when the line gets no reply.
std::optional<std::string> reply(std::string_view line) {
  const Tools tools = fake_tools();
  return reply_to_line(line, [&](const Json& m) { return handle_rpc_message(m, tools); });
}

class Dispatch : public ::testing::Test {
 protected:
  test::TempAppData data_;
};

TEST_F(Dispatch, RequestLinesGiveExactReplyLines) {
  struct Case {
    std::string line;
    std::optional<std::string> expected;
  };
  // "2024-11-05" appears only once, in protocolVersion, so replacing its 10 characters gives the
  // latest-version reply.
  const std::string init_2024 =
      std::string(R"({"jsonrpc":"2.0","id":1,"result":)") + kInitializeResult + "}";
  std::string init_latest = init_2024;
  init_latest.replace(init_latest.find("2024-11-05"), 10, "2025-06-18");
  // The cases show these rules. The id is echoed whatever its type, including objects and null.
  // "jsonrpc" may be missing, and a CRLF ending is ignored. Notifications, blank lines, empty
  // arrays and non-object scalars get no reply. In a batch, only object requests are answered, in
  // order, and a batch with none gets no reply at all. Parse errors use -32700 with a null id and
  // a position.
  const Case cases[] = {
      {R"({"id":7,"method":"ping"})", R"({"jsonrpc":"2.0","id":7,"result":{}})"},
      {"{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"method\":\"ping\"}\r\n",
       R"({"jsonrpc":"2.0","id":"a","result":{}})"},
      {R"({"id":{"k":[1,2.5]},"method":"ping"})",
       R"({"jsonrpc":"2.0","id":{"k":[1,2.5]},"result":{}})"},
      {R"({"id":null,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
      {R"({"method":"notifications/initialized"})", std::nullopt},
      {"   \t ", std::nullopt},
      {"[]", std::nullopt},
      {R"([1,"a"])", std::nullopt},
      {"5", std::nullopt},
      {"null", std::nullopt},
      {R"([{"id":1,"method":"ping"},{"method":"notifications/initialized"}])",
       R"([{"jsonrpc":"2.0","id":1,"result":{}}])"},
      {R"([{"id":1,"method":"ping"},7,{"id":2,"method":"nope"}])",
       R"([{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: nope"}}])"},
      {"x",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: expected value at line 1 column 1"}})"},
      {R"({"id":3,"method":"ping"} {})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: trailing characters at line 1 column 26"}})"},
      {R"({"id":3,"method":"ping")",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: EOF while parsing an object at line 1 column 23"}})"},
      {R"({"id":1,"method":"resources/read"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: resources/read"}})"},
      {R"({"id":1,"method":"PING"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: PING"}})"},
      {R"({"id":1,"method":5})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: "}})"},
      {R"({"id":1,"method":"prompts/list"})",
       R"({"jsonrpc":"2.0","id":1,"result":{"prompts":[]}})"},
      {R"({"id":1,"method":"resources/list","params":7})",
       R"({"jsonrpc":"2.0","id":1,"result":{"resources":[]}})"},
      {R"({"id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})", init_2024},
      {R"({"id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})", init_latest},
      {R"({"id":1,"method":"initialize","params":{"protocolVersion":20241105}})", init_latest},
      {R"({"id":1,"method":"initialize"})", init_latest},
      {R"({"id":1,"method":"tools/call","params":{"name":"resize"}})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Unknown tool: resize"}})"},
      {R"({"id":1,"method":"tools/call"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Unknown tool: "}})"},
      {R"({"id":1,"method":"tools/call","params":{"name":"image_info","arguments":{"path":"/a"}}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"{\n  \"echo\": {\n    \"path\": \"/a\"\n  },\n  \"ratio\": 12.0\n}"}],"structuredContent":{"echo":{"path":"/a"},"ratio":12.0},"isError":false}})"},
      {R"({"id":1,"method":"tools/call","params":{"name":"image_info"}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"{\n  \"echo\": {},\n  \"ratio\": 12.0\n}"}],"structuredContent":{"echo":{},"ratio":12.0},"isError":false}})"},
      {R"({"id":1,"method":"tools/call","params":{"name":"compress_image","arguments":[]}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"`path` is required."}],"isError":true}})"},
  };
  // Further rules from the cases. Method names are case-sensitive, and a method that is not a
  // string reports an empty name. initialize echoes a known version and answers anything else with
  // 2025-06-18. An unknown tool is a -32602 error. A tool's success becomes pretty-printed text
  // plus structuredContent, while a tool failure is a result with isError true.
  for (const auto& c : cases) {
    EXPECT_EQ(reply(c.line), c.expected) << c.line;
  }
}

// The list keeps image_info first and compress_image second.
TEST_F(Dispatch, ToolsListNamesBothToolsInOrder) {
  auto line = reply(R"({"id":2,"method":"tools/list"})");
  ASSERT_TRUE(line);
  const Json r = Json::parse(*line);
  ASSERT_EQ(r["result"]["tools"].size(), 2u);
  EXPECT_EQ(r["result"]["tools"][0]["name"], "image_info");
  EXPECT_EQ(r["result"]["tools"][1]["name"], "compress_image");
}

TEST(ClientLabel, FromTitleOrNameAndVersion) {
  struct Case {
    const char* params;
    std::optional<std::string> label;
  };
  // The title is preferred over the name, and a non-empty string version is added after a space. A
  // version that is empty or not a string is dropped. A title that is not a string gives no label
  // even when a name is present.
  const Case cases[] = {
      {R"({"clientInfo":{"title":"Claude","name":"claude-ai","version":"1.2"}})", "Claude 1.2"},
      {R"({"clientInfo":{"name":"codex","version":""}})", "codex"},
      {R"({"clientInfo":{"name":"codex","version":3}})", "codex"},
      {R"({"clientInfo":{"title":5,"name":"codex"}})", std::nullopt},
      {R"({"clientInfo":{"version":"1"}})", std::nullopt},
      {R"({"clientInfo":"Cursor"})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([1])", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client_label(Json::parse(c.params)), c.label) << c.params;
  }
}

// The log entry without the members that change from run to run.
std::string stable_part(const std::string& line) {
  Json entry = Json::parse(line);
  EXPECT_TRUE(entry["ts"].is_number_unsigned());
  EXPECT_TRUE(entry["ms"].is_number_unsigned());
  EXPECT_EQ(entry["session"].get<std::string>().size(), 8u);
  for (const char* key : {"ts", "ms", "session", "parent"}) entry.erase(key);
  return entry.dump();
}

// ping, the notification and the unparsable line leave no entry, so 10 lines give 7 entries.
// Errors are logged too. The result is summarised per method: initialize keeps only
// protocolVersion, tools/list keeps a count of 2, prompts/list keeps null, and a tool call keeps
// its whole result. A tools/call with no arguments logs args as {}.
TEST_F(Dispatch, AnsweredRequestsExceptPingAreLogged) {
  const char* lines[] = {
      R"({"id":1,"method":"ping"})",
      R"({"method":"notifications/initialized"})",
      "not json",
      R"({"id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","clientInfo":{"title":"Cursor","version":"1.0"}}})",
      R"({"id":2,"method":"tools/list"})",
      R"({"id":3,"method":"prompts/list"})",
      R"({"id":4,"method":"resources/read"})",
      R"({"id":5,"method":"tools/call","params":{"name":"image_info","arguments":{"path":"/a"}}})",
      R"({"id":6,"method":"tools/call","params":{"name":"compress_image"}})",
      R"({"id":7,"method":"tools/call","params":{"name":"resize","arguments":5}})",
  };
  // Replies are discarded; only the log is checked.
  for (const char* line : lines) (void)reply(line);
  const auto logged = data_.log_lines();
  const std::vector<std::string> expected = {
      R"({"client":"Cursor 1.0","method":"initialize","tool":null,"args":null,"ok":true,"blocked":false,"result":{"protocolVersion":"2025-03-26"},"error":null})",
      R"({"client":"Cursor 1.0","method":"tools/list","tool":null,"args":null,"ok":true,"blocked":false,"result":{"tools":2},"error":null})",
      R"({"client":"Cursor 1.0","method":"prompts/list","tool":null,"args":null,"ok":true,"blocked":false,"result":null,"error":null})",
      R"({"client":"Cursor 1.0","method":"resources/read","tool":null,"args":null,"ok":false,"blocked":false,"result":null,"error":"Method not found: resources/read"})",
      R"({"client":"Cursor 1.0","method":"tools/call","tool":"image_info","args":{"path":"/a"},"ok":true,"blocked":false,"result":{"echo":{"path":"/a"},"ratio":12.0},"error":null})",
      R"({"client":"Cursor 1.0","method":"tools/call","tool":"compress_image","args":{},"ok":false,"blocked":false,"result":null,"error":"`path` is required."})",
      R"({"client":"Cursor 1.0","method":"tools/call","tool":"resize","args":5,"ok":false,"blocked":false,"result":null,"error":"Unknown tool: resize"})",
  };
  ASSERT_EQ(logged.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(stable_part(logged[i]), expected[i]) << i;
  }
}

// With mcpEnabled false, every tools/call gets a tool-level refusal (isError true) instead of a
// JSON-RPC error, even for an unknown tool or a name that is not text. ping is still answered and
// not logged, so 3 entries remain.
TEST_F(Dispatch, TurnedOffRefusesEveryToolCallAndLogsItBlocked) {
  data_.write_preferences(R"({"mode":"pro","mcpEnabled":false})");
  const std::string refused =
      R"({"content":[{"type":"text","text":"Ombrisk's MCP server is turned off. Turn it on in Ombrisk → Settings → MCP."}],"isError":true})";
  EXPECT_EQ(
      reply(
          R"({"id":1,"method":"tools/call","params":{"name":"image_info","arguments":{"path":"/a"}}})"),
      R"({"jsonrpc":"2.0","id":1,"result":)" + refused + "}");
  EXPECT_EQ(reply(R"({"id":2,"method":"tools/call","params":{"name":"resize"}})"),
            R"({"jsonrpc":"2.0","id":2,"result":)" + refused + "}");
  EXPECT_EQ(reply(R"({"id":3,"method":"tools/call","params":{"name":7,"arguments":[1]}})"),
            R"({"jsonrpc":"2.0","id":3,"result":)" + refused + "}");
  // Other methods are not gated.
  EXPECT_EQ(reply(R"({"id":4,"method":"ping"})"), R"({"jsonrpc":"2.0","id":4,"result":{}})");

  const auto logged = data_.log_lines();
  ASSERT_EQ(logged.size(), 3u);
  const Json first = Json::parse(logged[0]);
  EXPECT_EQ(first["tool"], "image_info");
  EXPECT_EQ(first["args"].dump(), R"({"path":"/a"})");
  EXPECT_EQ(first["ok"], false);
  EXPECT_EQ(first["blocked"], true);
  EXPECT_EQ(first["error"],
            "Ombrisk's MCP server is turned off. Turn it on in Ombrisk → Settings → MCP.");
  // A blocked call with no arguments logs args as null, unlike the {} logged for an unblocked
  // call.
  EXPECT_TRUE(Json::parse(logged[1])["args"].is_null());  // absent stays absent
  EXPECT_TRUE(Json::parse(logged[2])["tool"].is_null());  // a name that is not text
  EXPECT_EQ(Json::parse(logged[2])["args"].dump(), "[1]");
}

// Only the JSON boolean false, in a preferences file that parses to an object, turns tools off. A
// string, 0, null, true, a missing key, an array, a truncated file or an empty file all leave
// tools on.
TEST_F(Dispatch, OnlyBooleanFalseTurnsTheServerOff) {
  const char* stay_on[] = {
      R"({"mcpEnabled":"false"})",
      R"({"mcpEnabled":0})",
      R"({"mcpEnabled":null})",
      R"({"mcpEnabled":true})",
      R"({"other":1})",
      R"([false])",
      R"({"mcpEnabled":false)",
      "",
  };
  const std::string call = R"({"id":1,"method":"tools/call","params":{"name":"image_info"}})";
  for (const char* prefs : stay_on) {
    data_.write_preferences(prefs);
    auto line = reply(call);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("\"isError\":false"), std::string::npos) << prefs;
  }
  // The window's rules: a byte-order mark is not JSON, and nesting is bounded.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  for (const std::string& prefs : {std::string("\xEF\xBB\xBF{\"mcpEnabled\":false}"),
                                   R"({"mcpEnabled":false,"x":)" + deep + "}"}) {
    data_.write_preferences(prefs);
    EXPECT_NE(reply(call)->find("\"isError\":false"), std::string::npos) << prefs.substr(0, 30);
  }
  // A file that cannot be read (here a folder) leaves the server on.
  std::filesystem::remove(data_.folder() / "preferences.json");
  std::filesystem::create_directory(data_.folder() / "preferences.json");
  EXPECT_NE(reply(call)->find("\"isError\":false"), std::string::npos);
  std::filesystem::remove(data_.folder() / "preferences.json");
  EXPECT_NE(reply(call)->find("\"isError\":false"), std::string::npos);
  // A turned-off server takes effect at the next call, without a restart.
  data_.write_preferences(R"({"mcpEnabled":false})");
  EXPECT_NE(reply(call)->find("\"isError\":true"), std::string::npos);
}

TEST_F(Dispatch, ToolExceptionsBecomeToolFailures) {
  Tools tools = fake_tools();
  // A tool that throws, even bad_alloc, must yield a result with isError true instead of an
  // exception escaping handle_rpc_message.
  tools.image_info = [](const Json&) -> ToolOutcome { throw std::bad_alloc(); };
  const Json request =
      Json::parse(R"({"id":1,"method":"tools/call","params":{"name":"image_info"}})");
  const auto response = handle_rpc_message(request, tools);
  ASSERT_TRUE(response);
  EXPECT_EQ((*response)["result"]["isError"], true);
}

}  // namespace
}  // namespace ombrisk::mcp
