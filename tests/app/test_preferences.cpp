/*
 * Covers load_preferences and save_preferences against preferences.json in the data folder. A save
 * writes pretty JSON with two-space indent in the order the page sent the keys, goes through a
 * .tmp file that does not remain, and emits "preferences-changed" to every window ("*") with the
 * saved value. A load returns {} when the file is missing, unreadable, not valid JSON, nested too
 * deeply or starts with a byte-order mark. A failed save keeps the previous file, sends no event
 * and replies the error text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/harness.h"

using namespace ombrisk;
using namespace ombrisk::testing;

namespace {

// Reads the whole file as raw bytes, or gives an empty string if it cannot be opened.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the folder and overwrites the file with exactly these bytes.
void write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(Preferences, FreshInstallationLoadsAnEmptyObject) {
  Core core;
  EXPECT_EQ(json_of(core.call("load_preferences")).dump(), "{}");
}

TEST(Preferences, SaveStoresPrettyInPageOrderAndTellsEveryWindow) {
  Core core;
  const Json prefs = Json::parse(R"({"theme":"dark","mode":"pro","updates":{"auto":true}})");
  // The save is sent from the "settings" caller, yet the event below goes to "*".
  EXPECT_EQ(json_of(core.call("save_preferences", {{"preferences", prefs}}, "settings")),
            Json(nullptr));
  const auto file = core.data.folder() / "preferences.json";
  EXPECT_EQ(read(file),
            "{\n  \"theme\": \"dark\",\n  \"mode\": \"pro\",\n  \"updates\": {\n    \"auto\": "
            "true\n  }\n}");
  EXPECT_FALSE(std::filesystem::exists(core.data.folder() / "preferences.json.tmp"));
  // The loaded value keeps the saved key order, shown by the compact dump.
  EXPECT_EQ(to_compact_json(json_of(core.call("load_preferences"))),
            R"({"theme":"dark","mode":"pro","updates":{"auto":true}})");

  const auto events = core.shell.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, "*");
  EXPECT_EQ(events[0].event, "preferences-changed");
  EXPECT_EQ(events[0].payload.dump(), prefs.dump());
}

// Values that are not objects, null included, are stored and loaded back unchanged.
TEST(Preferences, AnyJsonValueRoundTrips) {
  Core core;
  for (const char* text : {"5", "[1,\"two\",null]", "null", "\"x\""}) {
    const Json value = Json::parse(text);
    EXPECT_EQ(json_of(core.call("save_preferences", {{"preferences", value}})), Json(nullptr));
    EXPECT_EQ(json_of(core.call("load_preferences")).dump(), value.dump());
  }
}

TEST(Preferences, UnreadableOrInvalidFileLoadsEmptyAndIsReplacedBySave) {
  Core core;
  const auto file = core.data.folder() / "preferences.json";
  // Truncated text, an empty file, a leading invalid byte pair and unclosed brackets each load as
  // {}.
  for (const char* bad : {"{\"theme\": \"da", "", "\xFF\xFE{}", "[[[[[[[[[[[[[[[[[[[[[[[["}) {
    write(file, bad);
    EXPECT_EQ(json_of(core.call("load_preferences")).dump(), "{}") << bad;
  }
  // 100000 nested empty arrays are valid JSON but go past the nesting bound, so the load gives {}.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  write(file, deep);
  EXPECT_EQ(json_of(core.call("load_preferences")).dump(), "{}") << "nesting is bounded";
  write(file, "\xEF\xBB\xBF{\"mode\":\"pro\"}");
  EXPECT_EQ(json_of(core.call("load_preferences")).dump(), "{}") << "a byte-order mark is not JSON";
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(json_of(core.call("load_preferences")).dump(), "{}") << "a folder of that name";
  std::filesystem::remove(file);
  // A save after those failures writes a fresh file over the missing one.
  core.call("save_preferences", {{"preferences", {{"mode", "lite"}}}});
  EXPECT_EQ(read(file), "{\n  \"mode\": \"lite\"\n}");
}

TEST(Preferences, FailuresReplyTheirTextAndKeepTheOldRecord) {
  Core core;
  core.call("save_preferences", {{"preferences", {{"mode", "pro"}}}});
  const auto file = core.data.folder() / "preferences.json";
  // A folder where the temporary file must go makes the write fail.
  std::filesystem::create_directories(core.data.folder() / "preferences.json.tmp" / "x");
  // The reply is the system's error text alone, and the old file is kept.
  EXPECT_EQ(error_of(core.call("save_preferences", {{"preferences", 1}})), "Is a directory");
  EXPECT_EQ(read(file), "{\n  \"mode\": \"pro\"\n}");
  // The one event is the one from the first, successful save.
  EXPECT_EQ(core.shell.emitted().size(), 1u) << "no event for a failed save";

  ::setenv("APPDATA", "", 1);  // no absolute folder to name
  // With no folder to name, the save replies "No settings folder." and the load falls back to {}.
  EXPECT_EQ(error_of(core.call("save_preferences", {{"preferences", 1}})), "No settings folder.");
  EXPECT_EQ(json_of(core.call("load_preferences")).dump(), "{}");
}
