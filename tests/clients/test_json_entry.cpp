/*
 * Tests edit_json_config and json_config_command on literal config texts: adding or removing the
 * ombrisk entry in a named server map of a JSON file that may hold comments, and reading its
 * command back. The add and remove helpers call edit_json_config with a fixed file name and
 * program path and unwrap its two layers, an error result and then an optional text where an empty
 * optional means nothing needs writing. strict_json is the independent check that edited files
 * still parse. Each test loops over a table of cases and streams the case name or index into every
 * failure message.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "clients/json_entry.h"

namespace ombrisk {
namespace {

// Every helper writes this path as the entry's command, and the expected texts below spell it out
// literally, so changing it means changing them too.
constexpr std::string_view kProgram = "/opt/Ombrisk/ombrisk";
// The map keys match the files each layout models; only kVsCode sets the second field, and only
// its expected entry carries a "type": "stdio" member.
const JsonLayout kMcpServers{"mcpServers", false};
const JsonLayout kVsCode{"servers", true};
const JsonLayout kZed{"context_servers", false};

// The final true argument selects adding. An error fails the check with its text, and either an
// error or an empty optional returns "<nothing>", which never equals an expected file.
std::string add(std::string_view text, const JsonLayout& layout = kMcpServers,
                std::string_view program = kProgram) {
  auto out = edit_json_config(text, "/cfg.json", layout, program, true);
  EXPECT_TRUE(out) << (out ? "" : out.error());
  // out is a result holding an optional string, hence the double dereference.
  return out && *out ? **out : std::string("<nothing>");
}

// Same unwrapping as add, with false selecting removal.
std::string remove(std::string_view text, const JsonLayout& layout = kMcpServers) {
  auto out = edit_json_config(text, "/cfg.json", layout, kProgram, false);
  EXPECT_TRUE(out) << (out ? "" : out.error());
  return out && *out ? **out : std::string("<nothing>");
}

// Strict JSON (comments allowed, trailing commas not), as several clients read their files.
bool strict_json(std::string_view text) {
  // A three-byte prefix is dropped first, so a file that starts with it, like the second
  // round-trip file, is judged on its JSON alone.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return nlohmann::json::accept(text, true);
}

// Pins the exact bytes of an add: the indentation unit and line-break style are copied from the
// file, a missing or blank file gets a fresh object, a one-line map stays on one line with ", "
// separators, and an existing entry is replaced whole at its position.
TEST(JsonEntry, ExactLayouts) {
  struct Case {
    const char* name;
    std::string before;
    // A reference is enough because it binds to the namespace-level layouts, which outlive the
    // array.
    const JsonLayout& layout;
    std::string after;
  };
  // In the trailing-comma case the new map goes after the last member, and because the file
  // already ended its members with a comma, the new map gets one as well: "  },\n}".
  const Case cases[] = {
      {"missing file", "", kMcpServers,
       "{\n  \"mcpServers\": {\n    \"ombrisk\": {\n      \"command\": \"/opt/Ombrisk/ombrisk\",\n"
       "      \"args\": [\"--mcp\"]\n    }\n  }\n}\n"},
      {"white space only", " \n\t\n", kMcpServers,
       "{\n  \"mcpServers\": {\n    \"ombrisk\": {\n      \"command\": \"/opt/Ombrisk/ombrisk\",\n"
       "      \"args\": [\"--mcp\"]\n    }\n  }\n}\n"},
      {"claude desktop with another server",
       "{\n  \"mcpServers\": {\n    \"fs\": {\n      \"command\": \"npx\",\n      \"args\": "
       "[\"-y\", \"server-fs\"]\n    }\n  }\n}\n",
       kMcpServers,
       "{\n  \"mcpServers\": {\n    \"fs\": {\n      \"command\": \"npx\",\n      \"args\": "
       "[\"-y\", \"server-fs\"]\n    },\n    \"ombrisk\": {\n      \"command\": "
       "\"/opt/Ombrisk/ombrisk\",\n      \"args\": [\"--mcp\"]\n    }\n  }\n}\n"},
      {"vs code with tabs", "{\n\t\"servers\": {}\n}", kVsCode,
       "{\n\t\"servers\": {\n\t\t\"ombrisk\": {\n\t\t\t\"type\": \"stdio\",\n\t\t\t\"command\": "
       "\"/opt/Ombrisk/ombrisk\",\n\t\t\t\"args\": [\"--mcp\"]\n\t\t}\n\t}\n}\n"},
      {"zed settings, map created after a trailing comma",
       "// Zed settings\n{\n  \"theme\": \"One Dark\", // dark\n  \"vim_mode\": true,\n}\n", kZed,
       "// Zed settings\n{\n  \"theme\": \"One Dark\", // dark\n  \"vim_mode\": true,\n"
       "  \"context_servers\": {\n    \"ombrisk\": {\n      \"command\": "
       "\"/opt/Ombrisk/ombrisk\",\n"
       "      \"args\": [\"--mcp\"]\n    }\n  },\n}\n"},
      {"one line", "{\"mcpServers\":{\"a\":{\"command\":\"x\"}}}", kMcpServers,
       "{\"mcpServers\":{\"a\":{\"command\":\"x\"}, \"ombrisk\": {\"command\": "
       "\"/opt/Ombrisk/ombrisk\", \"args\": [\"--mcp\"]}}}\n"},
      {"crlf", "{\r\n    \"mcpServers\": {\r\n    }\r\n}\r\n", kMcpServers,
       "{\r\n    \"mcpServers\": {\r\n        \"ombrisk\": {\r\n            \"command\": "
       "\"/opt/Ombrisk/ombrisk\",\r\n            \"args\": [\"--mcp\"]\r\n        }\r\n    }\r\n}"
       "\r\n"},
      {"replace drops the whole old value and keeps its place",
       "{\n  \"mcpServers\": {\n    \"ombrisk\": {\"command\": \"old\", \"env\": {\"A\": \"1\"}},"
       "\n    \"b\": {}\n  }\n}\n",
       kMcpServers,
       "{\n  \"mcpServers\": {\n    \"ombrisk\": {\n      \"command\": \"/opt/Ombrisk/ombrisk\",\n"
       "      \"args\": [\"--mcp\"]\n    },\n    \"b\": {}\n  }\n}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(add(c.before, c.layout), c.after) << c.name;
  }
}

// Removal cuts out just the entry and the separator it owned, leaving comments and other members
// byte for byte. Worked: in {"a": 1, "ombrisk": {}} the cut runs from the comma after 1 to the end
// of {}, giving {"a": 1}; for a first member, the comma after it goes instead.
TEST(JsonEntry, RemoveKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      // The last member goes with the comma before it: strict readers refuse a trailing one.
      {"last of several", "{\"mcpServers\": {\"a\": 1, \"ombrisk\": {}}}\n",
       "{\"mcpServers\": {\"a\": 1}}\n"},
      {"first of several", "{\"mcpServers\": {\n  \"ombrisk\": {},\n  \"a\": 1\n}}\n",
       "{\"mcpServers\": {\n  \"a\": 1\n}}\n"},
      {"trailing commas stay", "{\"mcpServers\": {\"a\": 1, \"ombrisk\": {},},}\n",
       "{\"mcpServers\": {\"a\": 1,},}\n"},
      {"comments around stay",
       "{\"mcpServers\": {\n  \"a\": 1, // keep\n  /* ours */\n  \"ombrisk\": {}\n}}\n",
       "{\"mcpServers\": {\n  \"a\": 1 // keep\n  /* ours */\n}}\n"},
      {"every duplicate goes",
       "{\"mcpServers\": {\"ombrisk\": 1, \"a\": 2, \"ombrisk\": {\"command\": \"x\"}}}",
       "{\"mcpServers\": {\"a\": 2}}\n"},
      // The cut takes the line break that ends the comment; one is put back.
      {"after a line comment, closing brace on the same line",
       "{\"mcpServers\": {// note  \n    \"ombrisk\": {}  }}\n",
       "{\"mcpServers\": {// note\n  }}\n"},
      {"sole member closes up", "{\"mcpServers\": {\n    \"ombrisk\": {}\n  }}\n",
       "{\"mcpServers\": {}}\n"},
  };
  // Each removal must also parse strictly, except where the input already held ",}": trailing
  // commas are kept there, so strictness cannot be required.
  for (const auto& c : cases) {
    EXPECT_EQ(remove(c.before), c.after) << c.name;
    EXPECT_TRUE(strict_json(remove(c.before)) || c.before.find(",}") != std::string::npos)
        << c.name;
  }
}

// Real-world files: the edit stays inside the server map, the result reads back as "added",
// strict files stay strict, and add then remove gives the file back.
TEST(JsonEntry, RealWorldFilesRoundTrip) {
  // Six files paired by index with layouts: a prefixed CRLF file with tabs, comments and trailing
  // commas inside the map, a second map key nested under another object, a map under a different
  // key, and a last member followed by a comment.
  const std::string files[] = {
      "{\n  \"mcpServers\": {\n    \"filesystem\": {\n      \"command\": \"npx\",\n      "
      "\"args\": [\"-y\", \"@modelcontextprotocol/server-filesystem\", \"/home/ann\"]\n    }\n  "
      "}\n}\n",
      "\xEF\xBB\xBF{\r\n\t\"mcpServers\": {\r\n\t\t\"git\": {\"command\": \"uvx\", \"args\": "
      "[\"mcp-server-git\"]}\r\n\t}\r\n}\r\n",
      "// Zed settings\n//\n// For information on how to configure Zed, see the Zed\n{\n  "
      "\"ui_font_size\": 16,\n  \"buffer_font_size\": 15,\n  \"context_servers\": {\n    "
      "/* a local one */\n    \"postgres\": {\n      \"command\": {\"path\": \"pg\", \"args\": "
      "[]},\n    },\n  },\n  \"theme\": {\"mode\": \"system\", \"light\": \"One Light\"}\n}\n",
      "{\"numStartups\":3,\"mcpServers\":{},\"projects\":{\"/home/ann/x\":{\"mcpServers\":{}}}}",
      "{\n    \"servers\": {\n        \"github\": {\n            \"type\": \"http\",\n            "
      "\"url\": \"https://api.githubcopilot.com/mcp/\"\n        }\n    },\n    \"inputs\": []\n}",
      "{\n  \"mcpServers\": {\n    \"a\": {} // last, no comma\n  }\n}\n",
  };
  // Must stay as long as files, since index i picks the layout for files[i].
  const JsonLayout layouts[] = {kMcpServers, kMcpServers, kZed, kMcpServers, kVsCode, kMcpServers};
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const auto& before = files[i];
    const auto& layout = layouts[i];
    const std::string added = add(before, layout);
    // Reading the command back under the layout's map key shows that the written entry is well
    // formed.
    EXPECT_EQ(json_config_command(added, layout.map_key), std::string(kProgram)) << i;
    // Adding again must give identical bytes: the existing entry is replaced in place, never
    // duplicated.
    EXPECT_EQ(add(added, layout), added) << "adding twice gives one entry " << i;
    std::string back = remove(added, layout);
    // Edits end the output with a line break even when the input had none, so it is dropped before
    // comparing with such inputs.
    if (before.back() != '\n') back.pop_back();
    EXPECT_EQ(back, before) << i;
    // Bytes outside the map are untouched: a shared prefix reaches into the map.
    auto map_at = before.find("\"" + std::string(layout.map_key) + "\"");
    EXPECT_EQ(added.substr(0, map_at), before.substr(0, map_at)) << i;
    // Strictness only has to be kept, not created: the file with trailing commas is exempt.
    if (strict_json(before)) EXPECT_TRUE(strict_json(added)) << i;
  }
}

// Adding into a non-object map is an error, while a removal with no entry, no map or a non-object
// map has nothing to do and succeeds with an empty optional. An invalid file reports the parser's
// line and column, and a root that isn't an object, including a file of only comments, gets its
// own message.
TEST(JsonEntry, Refusals) {
  struct Case {
    const char* name;
    std::string text;
    bool add;
    std::string message;  // empty: nothing written, no error
  };
  const Case cases[] = {
      {"broken json", "{\"a\": }", true,
       "/cfg.json isn't valid JSON (expected a value at line 1 column 7), so it was left alone. "
       "Fix it, or add the entry by hand."},
      {"only comments", "// nothing\n", true,
       "/cfg.json doesn't hold a JSON object, so it was left alone."},
      {"array root, remove", "[1]", false,
       "/cfg.json doesn't hold a JSON object, so it was left alone."},
      {"string root", "\"x\"", true, "/cfg.json doesn't hold a JSON object, so it was left alone."},
      {"map is an array, add", "{\"mcpServers\": []}", true,
       "`mcpServers` in /cfg.json isn't an object."},
      {"map is a string, remove", "{\"mcpServers\": \"x\"}", false, ""},
      {"entry absent, remove", "{\"mcpServers\": {\"a\": {}}}", false, ""},
      {"map absent, remove", "{}", false, ""},
  };
  for (const auto& c : cases) {
    auto out = edit_json_config(c.text, "/cfg.json", kMcpServers, kProgram, c.add);
    // ASSERT stops the loop before a failed result is dereferenced; success with no value means
    // the file must not be rewritten.
    if (c.message.empty()) {
      ASSERT_TRUE(out) << c.name;
      EXPECT_FALSE(out->has_value()) << c.name;
    } else {
      ASSERT_FALSE(out) << c.name;
      EXPECT_EQ(out.error(), c.message) << c.name;
    }
  }
}

// A command is returned only when the entry is an object whose command is a string; escapes are
// decoded, and with duplicate keys the last one counts at each level, so a later empty mcpServers
// hides the entry. Empty or invalid text gives nullopt rather than an error.
TEST(JsonEntry, StatusCommand) {
  struct Case {
    std::string text;
    std::optional<std::string> command;
  };
  const Case cases[] = {
      {"{\"mcpServers\": {\"ombrisk\": {\"command\": \"C:\\\\x\\u00e9\"}}}", "C:\\x\xC3\xA9"},
      {"{\"mcpServers\": {\"ombrisk\": {\"command\": 5}}}", std::nullopt},
      {"{\"mcpServers\": {\"ombrisk\": [\"x\"]}}", std::nullopt},
      {"{\"mcpServers\": {\"ombrisk\": {\"command\": \"a\"}, \"ombrisk\": {\"command\": \"b\"}}}",
       "b"},
      {"{\"mcpServers\": {\"ombrisk\": {\"command\": \"a\"}}, \"mcpServers\": {}}", std::nullopt},
      {"", std::nullopt},
      {"{,}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(json_config_command(c.text, "mcpServers"), c.command);
}

// Quotes and backslashes in the program path must be escaped in the written JSON string and read
// back unchanged.
TEST(JsonEntry, ProgramPathIsEscaped) {
  const std::string added = add("{}", kMcpServers, "/opt/a \"b\"\\c");
  EXPECT_NE(added.find(R"("command": "/opt/a \"b\"\\c")"), std::string::npos);
  EXPECT_EQ(json_config_command(added, "mcpServers"), "/opt/a \"b\"\\c");
}

}  // namespace
}  // namespace ombrisk
