/*
 * Tests the TOML side: edit_toml_config adds or removes a [mcp_servers.ombrisk] table,
 * toml_config_command reads its command back, toml_string quotes a path and find_toml_section
 * locates the table. An add replaces the table in place when its exact header is found, and
 * otherwise appends it after one extra line break, first ending an unterminated last line. Files
 * that name the server in any other form are refused, as is an edit whose result would not parse.
 */
#include <gtest/gtest.h>

#include "clients/toml_entry.h"

namespace ombrisk {
namespace {

constexpr std::string_view kProgram = "/opt/Ombrisk/ombrisk";
// The exact text an add writes for kProgram; the path is single-quoted because it holds no
// apostrophe.
const std::string kTable =
    "[mcp_servers.ombrisk]\ncommand = '/opt/Ombrisk/ombrisk'\n"
    "args = [\"--mcp\"]\n";

// Returns the raw result so refusal messages, which quote this fixed file name, can be compared
// exactly.
Result<std::optional<std::string>> edit(std::string_view text, bool add,
                                        std::string_view program = kProgram) {
  return edit_toml_config(text, "/c/config.toml", program, add);
}

// An error or nothing-to-write yields "<nothing>", the same unwrapping as the JSON helpers.
std::string written(std::string_view text, bool add) {
  auto out = edit(text, add);
  EXPECT_TRUE(out) << (out ? "" : out.error());
  return out && *out ? **out : std::string("<nothing>");
}

// Each row is added, read back, then removed from the added text. Removal does not restore the
// original: the line break the add put before the table stays, so "...\"npx\"" becomes
// "...\"npx\"\n\n". That separator is "\n" even in a CRLF file.
TEST(TomlEntry, AddAndRemoveLayouts) {
  struct Case {
    const char* name;
    std::string before;
    std::string added;
    std::string removed;  // of `added`
  };
  const Case cases[] = {
      {"missing file", "", kTable, ""},
      {"no final line break", "model = \"o3\"\n[mcp_servers.fs]\ncommand = \"npx\"",
       "model = \"o3\"\n[mcp_servers.fs]\ncommand = \"npx\"\n\n" + kTable,
       "model = \"o3\"\n[mcp_servers.fs]\ncommand = \"npx\"\n\n"},
      {"blank line at the end", "model = \"o3\"\n\n", "model = \"o3\"\n\n\n" + kTable,
       "model = \"o3\"\n\n\n"},
      {"in the middle, replaced in place",
       "a = 1\n\n[mcp_servers.ombrisk]\ncommand = \"old\"\nenv = { A = \"1\" }\n\n# next\n"
       "[profiles.x]\nmodel = \"o3\"\n",
       "a = 1\n\n" + kTable + "\n[profiles.x]\nmodel = \"o3\"\n",
       "a = 1\n\n[profiles.x]\nmodel = \"o3\"\n"},
      {"sub-table ends the table",
       "[mcp_servers.ombrisk]\ncommand = 'x'\n[mcp_servers.ombrisk.env]\nA = \"1\"\n",
       kTable + "\n[mcp_servers.ombrisk.env]\nA = \"1\"\n",
       "[mcp_servers.ombrisk.env]\nA = \"1\"\n"},
      {"crlf file", "a = 1\r\n", "a = 1\r\n\n" + kTable, "a = 1\r\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(c.before, true), c.added) << c.name;
    EXPECT_EQ(toml_config_command(c.added), std::string(kProgram)) << c.name;
    EXPECT_EQ(written(c.added, false), c.removed) << c.name;
  }
  // Removing a table that isn't there succeeds with nothing to write.
  auto absent = edit("a = 1\n", false);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
}

TEST(TomlEntry, Quoting) {
  EXPECT_EQ(toml_string("C:\\Program Files\\Ombrisk\\ombrisk.exe"),
            "'C:\\Program Files\\Ombrisk\\ombrisk.exe'");
  EXPECT_EQ(toml_string("/opt/it's/a\\b"), "\"/opt/it's/a\\\\b\"");
  EXPECT_EQ(toml_string("/a\"b'\n\x01\x7F"), "\"/a\\\"b'\\n\\u0001\\u007f\"");
  for (std::string program : {"/opt/it's \"x\"", "/a\x01b", "/tab\there"}) {
    auto out = edit("", true, program);
    ASSERT_TRUE(out && *out) << program;
    EXPECT_TRUE(is_valid_toml(**out)) << program;
  }
}

// Only lines under the exact header, up to the next header, are scanned. Either quote style, a
// bare value, spaces and a trailing # comment are accepted, but the key must be exactly command.
TEST(TomlEntry, StatusCommand) {
  struct Case {
    std::string text;
    std::optional<std::string> command;
  };
  const Case cases[] = {
      {"[mcp_servers.ombrisk]\ncommand = \"C:\\\\a\\\\b.exe\"\n", "C:\\a\\b.exe"},
      {"[mcp_servers.ombrisk]\r\n  command = '/x y' # mine\r\n", "/x y"},
      {"[mcp_servers.ombrisk]\ncommand=/plain\n", "/plain"},
      {"[mcp_servers.ombrisk]\ncommands = 'x'\n", std::nullopt},
      {"[mcp_servers.ombrisk]\nargs = []\n[other]\ncommand = 'x'\n", std::nullopt},
      {"[ mcp_servers.ombrisk ]\ncommand = 'x'\n", std::nullopt},
      {"x = 1\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(toml_config_command(c.text), c.command) << c.text;
}

// A table the header match cannot see would be duplicated by an append, making the whole file
// invalid for its client: such files are refused and left as they are.
TEST(TomlEntry, RefusesOtherSpellingsAndBreakage) {
  // Spaced or quoted headers, a header with a comment, an inline table and dotted keys all define
  // the same table in TOML; each is refused, for both add and remove, with one message.
  const std::string other_spellings[] = {
      "[ mcp_servers.ombrisk ]\ncommand = 'x'\n",
      "[mcp_servers.\"ombrisk\"]\ncommand = 'x'\n",
      "[mcp_servers.ombrisk] # mine\ncommand = 'x'\n",
      "[mcp_servers]\nombrisk = { command = 'x' }\n",
      "mcp_servers.ombrisk.command = 'x'\n",
      "[mcp_servers]\nombrisk.command = 'x'\n",
  };
  for (const auto& text : other_spellings) {
    for (bool add : {true, false}) {
      auto out = edit(text, add);
      ASSERT_FALSE(out) << text;
      EXPECT_EQ(out.error(),
                "/c/config.toml defines the ombrisk server in a form this program can't edit, so "
                "it was left alone. Change that entry by hand.");
    }
  }
  // Appending [mcp_servers.ombrisk] after mcp_servers has been set to an integer would not parse,
  // so the check run after the edit rejects it.
  auto broken = edit("mcp_servers = 5\n", true);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(),
            "/c/config.toml would no longer be valid TOML after this change, so it was left "
            "alone. Change it by hand.");
  // A file that was never valid is edited all the same: only its header must be found.
  EXPECT_EQ(written("not toml ===\n", true), "not toml ===\n\n" + kTable);
}

// The range is half-open, [first, second), from the header to the start of the next header line,
// indented or not, so trailing blank lines belong to the table. A sub-table header alone is not a
// match.
TEST(TomlEntry, FindSection) {
  const std::string text = "a = 1\n[mcp_servers.ombrisk]\ncommand = 'x'\n\n  [b]\n";
  auto range = find_toml_section(text);
  ASSERT_TRUE(range);
  EXPECT_EQ(text.substr(range->first, range->second - range->first),
            "[mcp_servers.ombrisk]\ncommand = 'x'\n\n");
  EXPECT_FALSE(find_toml_section("[mcp_servers.ombrisk.env]\n"));
}

}  // namespace
}  // namespace ombrisk
