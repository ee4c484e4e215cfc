/*
 * Tests the command dispatcher through the harness Core, whose call sends a command name with JSON
 * arguments and returns a Reply that error_of and json_of unpack. The tests cover unknown names,
 * refusals that name both the command and the offending key, tolerance of extra keys and null
 * optionals, the one-shot pending open, the app_info and capabilities replies, and which thread
 * delivers a reply. In the refusal test the arguments go through
 * parse_bounded_json_keeping_repeats, so duplicate keys reach the dispatcher. The last test calls
 * dispatch directly on core.ctx and uses core.runtime.wait_idle before counting pool replies.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/args.h"
#include "app/harness.h"
#include "mcp/bounded_json.h"

using namespace ombrisk;
using namespace ombrisk::testing;

namespace {

// One refusal case: a command name, the raw JSON argument text, and the exact error text expected
// back.
struct BadCall {
  const char* name;
  const char* args;
  const char* error;
};

}  // namespace

// Names are matched exactly, so case, trailing spaces and the empty name all miss. The error text
// embeds the name verbatim, so "render " gives "command render  not found" with two spaces.
TEST(Dispatcher, UnknownNamesGetTheNotFoundError) {
  Core core;
  // Near misses of real names, and commands this build does not serve.
  for (const char* name : {"Render", "render ", "renderx", "", "mcp_log_", "show_settings",
                           "mcp_info ", "Mcp_set", "Send_support"}) {
    // Both the lookup and the call path must reject each name, so they cannot drift apart.
    EXPECT_FALSE(is_known_command(name)) << name;
    EXPECT_EQ(error_of(core.call(name)), "command " + std::string(name) + " not found");
  }
}

// When several keys are wrong, only the first checked key is reported. For render with
// {"settings": 7}, the reply names the missing docId, not the bad settings, so docId is checked
// before settings. Key lookup is case-sensitive: "docid" leaves docId missing.
TEST(Dispatcher, BadArgumentsAreRefusedNamingCommandAndKey) {
  const BadCall cases[] = {
      {"open_image", R"({})",
       "invalid args `path` for command `open_image`: missing required key path"},
      {"open_image", R"({"path": 5})",
       "invalid args `path` for command `open_image`: expected a string, found a non-negative "
       "integer"},
      {"render", R"({"docId": "1", "settings": {}})",
       "invalid args `docId` for command `render`: expected a non-negative integer, found a "
       "string"},
      {"render", R"({"docId": -1, "settings": {}})",
       "invalid args `docId` for command `render`: expected a non-negative integer, found a "
       "negative integer"},
      {"render", R"({"docId": 1.5, "settings": {}})",
       "invalid args `docId` for command `render`: expected a non-negative integer, found a "
       "floating-point number"},
      {"render", R"({"docId": 1})",
       "invalid args `settings` for command `render`: missing required key settings"},
      {"render", R"({"settings": 7})",
       "invalid args `docId` for command `render`: missing required key docId"},
      {"original_image", R"({"settings": null})",
       "invalid args `docId` for command `original_image`: missing required key docId"},
      {"save_image",
       R"({"docId": 1, "settings": ["pngquant", 256, true, 1.0, 4, "fast"], "path": "/tmp/x.png"})",
       "invalid args `imageOptim` for command `save_image`: missing required key imageOptim"},
      {"save_image", R"({"docId": 1, "settings": [
"pngquant", 256, true, 1.0, 4, "fast"], "path": null, "imageOptim": false})",
       "invalid args `path` for command `save_image`: expected a string, found null"},
      {"open_image", R"({"path": "/tmp/a.png\u0000.txt"})",
       "invalid args `path` for command `open_image`: a path must not contain a NUL byte"},
      {"save_image", R"({"docId": 1, "settings": ["pngquant", 256, true, 1.0, 4, "fast"],
"path": "/tmp/a.png\u0000", "imageOptim": false})",
       "invalid args `path` for command `save_image`: a path must not contain a NUL byte"},
      {"render", R"({"docId": 1, "settings": {"method": "pngquant", "colors": 256,
"dither": true, "ditherLevel": 1, "speed": 4, "compression": "fast", "speed": 5}})",
       "invalid args `settings` for command `render`: duplicate field `speed`"},
      {"original_image", R"({"docId": 1, "settings": {"method": "original", "method": "lossy"}})",
       "invalid args `settings` for command `original_image`: duplicate field `method`"},
      {"count_colors", R"({"docid": 1})",
       "invalid args `docId` for command `count_colors`: missing required key docId"},
      {"save_preferences", R"({})",
       "invalid args `preferences` for command `save_preferences`: missing required key "
       "preferences"},
      {"set_update_ready", R"({"ready": "true"})",
       "invalid args `ready` for command `set_update_ready`: expected a boolean, found a string"},
      {"set_update_ready", R"({"ready": null})",
       "invalid args `ready` for command `set_update_ready`: expected a boolean, found null"},
      {"mcp_log", R"({"limit": -3})",
       "invalid args `limit` for command `mcp_log`: expected a non-negative integer or null, found "
       "a negative integer"},
      {"mcp_log", R"({"limit": "10"})",
       "invalid args `limit` for command `mcp_log`: expected a non-negative integer or null, found "
       "a string"},
  };
  // One Core serves every case, so any refusal that changed state would show in the checks after
  // the loop.
  Core core;
  for (const auto& c : cases) {
    // Parsed as the shell parses a page's arguments.
    const auto args = parse_bounded_json_keeping_repeats(c.args);
    // Every case is valid JSON, so a parse failure here is a mistake in the table, not in the
    // dispatcher.
    ASSERT_TRUE(args) << c.args;
    EXPECT_EQ(error_of(core.call(c.name, *args)), c.error) << c.name << " " << c.args;
  }
  // Both set_update_ready calls were refused, so the flag keeps its initial false.
  EXPECT_FALSE(core.state.update_ready.load());
  // render_generation is reached through a pointer. Refusal happens before a ticket is drawn, so
  // the counter is still 0 after three refused renders.
  EXPECT_EQ(core.state.render_generation->load(), 0u) << "a refused render must not take a ticket";
}

// A settings value that the reader cannot take is reported under the settings key. Only the prefix
// is compared because the reader's own message follows it.
TEST(Dispatcher, SettingsReaderFailureNamesTheKey) {
  Core core;
  const std::string error = error_of(core.call("render", {{"docId", 1}, {"settings", "fast"}}));
  EXPECT_TRUE(error.starts_with("invalid args `settings` for command `render`: ")) << error;
}

// With no document open, count_colors replies "superseded" and original_image replies "No image
// open.". With no log files, mcp_log with a null limit gives an empty array, and close_image
// ignores any keys.
TEST(Dispatcher, UnusedKeysAreIgnoredAndOptionalsMayBeNull) {
  Core core;
  EXPECT_EQ(error_of(core.call("count_colors", {{"docId", 3}, {"extra", true}})), "superseded");
  EXPECT_EQ(error_of(core.call("original_image", {{"docId", 3}, {"settings", nullptr}})),
            "No image open.");
  EXPECT_EQ(json_of(core.call("mcp_log", {{"limit", nullptr}})), Json::array());
  EXPECT_EQ(json_of(core.call("close_image", {{"whatever", 1}})), Json(nullptr));
  // Outside the settings a repeated key counts with its last value.
  EXPECT_EQ(error_of(core.call("count_colors",
                               *parse_bounded_json_keeping_repeats(R"({"docId":"x","docId":3})"))),
            "superseded");
}

// The stored path is handed back once as a string and then cleared, so the call before setting it
// and the call after the first take both reply null.
TEST(Dispatcher, TakePendingOpenHandsThePathOverOnce) {
  Core core;
  EXPECT_EQ(json_of(core.call("take_pending_open")), Json(nullptr));
  core.state.pending_open = std::filesystem::path("/photos/caf\xC3\xA9 \xFF.png");
  // The reply is text: the earlier multi-byte sequence passes through, while the lone 0xFF byte is
  // replaced by the three bytes shown.
  EXPECT_EQ(json_of(core.call("take_pending_open")), Json("/photos/caf\xC3\xA9 \xEF\xBF\xBD.png"));
  EXPECT_EQ(json_of(core.call("take_pending_open")), Json(nullptr));
}

TEST(Dispatcher, ProgramFacts) {
  Core core;
  const Json info = json_of(core.call("app_info"));
  ASSERT_TRUE(info.is_object()) << info;
  // Comparing a prefix of the dump checks key order as well as values: version, os, then installId
  // first.
  const std::string start = R"j({"version":"1.0.2","os":"Linux (x86_64)","installId":")j";
  EXPECT_EQ(info.dump().substr(0, start.size()), start);
  // Only the length, 36 characters, is checked because the id differs per data folder.
  EXPECT_EQ(info["installId"].get<std::string>().size(), 36u);
  // An identifier file that cannot be read is replaced where possible, never an error.
  std::filesystem::remove(core.data.folder() / "install-id");
  // A directory in place of the id file makes reading it fail, yet the call still returns a
  // 36-character id.
  std::filesystem::create_directory(core.data.folder() / "install-id");
  EXPECT_EQ(json_of(core.call("app_info"))["installId"].get<std::string>().size(), 36u);

  const Json caps = json_of(core.call("capabilities"));
  ASSERT_TRUE(caps.is_object()) << caps;
  std::vector<std::string> keys;
  // Keys are collected in iteration order. The expected list is not alphabetical, so this only
  // passes if Json keeps insertion order.
  for (auto it = caps.begin(); it != caps.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected{"platform", "imageOptim", "totalMemory", "openHeic",
                                          "openAvif"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(caps["platform"], "linux");
  EXPECT_EQ(caps["imageOptim"], false);
  EXPECT_GT(caps["totalMemory"].get<std::uint64_t>(), 0u);
  // Only the type is checked for the two decoder flags.
  EXPECT_TRUE(caps["openHeic"].is_boolean());
  EXPECT_TRUE(caps["openAvif"].is_boolean());
}

// close_image is answered on the calling thread before dispatch returns. mcp_log_stats is posted
// to the pool, so its replies arrive on other threads after dispatch returns.
TEST(Dispatcher, MainThreadCommandsReplyInsideTheCallTasksOnThePool) {
  Core core;
  const auto caller = std::this_thread::get_id();
  std::optional<std::thread::id> inline_reply;
  dispatch(core.ctx, Call{"main", "close_image", Json::object()},
           [&](Reply) { inline_reply = std::this_thread::get_id(); });
  EXPECT_EQ(inline_reply, caller) << "answered before dispatch returned";

  // The counters are atomic because the twenty callbacks may run at the same time on pool threads.
  std::atomic<int> replies{0};
  std::atomic<bool> on_caller{false};
  for (int i = 0; i < 20; ++i) {
    dispatch(core.ctx, Call{"main", "mcp_log_stats", Json::object()}, [&](Reply) {
      if (std::this_thread::get_id() == caller) on_caller = true;
      replies.fetch_add(1);
    });
  }
  // Blocks until the pool has run every posted task, so all twenty replies have landed before they
  // are counted.
  core.runtime.wait_idle();
  EXPECT_EQ(replies.load(), 20);
  EXPECT_FALSE(on_caller.load());
}
