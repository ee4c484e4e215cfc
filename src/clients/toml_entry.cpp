/*
 * Edits this program's table in a TOML configuration as raw text, so comments and layout elsewhere
 * survive; a real TOML parse only checks the result. find_toml_section gives the exact header's
 * byte range, and edit_toml_config cuts, replaces or appends toml_table there. When header_keys or
 * defines_server finds the table spelled another way, the file is left alone. toml_config_command
 * reads the command back from the same range.
 */
#include "clients/toml_entry.h"

#include <toml++/toml.h>

#include <vector>

#include "clients/jsonc_tree.h"
#include "clients/server_name.h"

namespace ombrisk {
namespace {

constexpr std::string_view kHeader = "[mcp_servers.ombrisk]";
constexpr std::string_view kSpace = " \t\n\r\v\f";

std::string_view trim(std::string_view s) {
  auto b = s.find_first_not_of(kSpace);
  // Empty or whitespace-only input gives an empty view; " a \n" gives "a".
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

// Calls `fn(line_start, line)` for every line, its "\n" included.
template <class Fn>
void for_each_line(std::string_view text, Fn fn) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    // The callback returns false to stop early. A last line without "\n" is still passed.
    if (!fn(start, text.substr(start, end - start))) return;
    start = end;
  }
}

// The keys of a header such as [ "mcp_servers" . ombrisk ] # note, quotes removed; empty when
// the line is no plain table header.
std::vector<std::string> header_keys(std::string_view line) {
  line = trim(line);
  // Array-of-tables headers ([[...]]) and lines shorter than two characters are never taken as a
  // header.
  if (line.size() < 2 || line[0] != '[' || line[1] == '[') return {};
  std::vector<std::string> keys;
  std::string key;
  bool quoted = false;
  for (std::size_t i = 1; i < line.size(); ++i) {
    char c = line[i];
    // A quoted part is copied verbatim up to its matching quote. An unclosed quote makes the line
    // no header.
    if (c == '"' || c == '\'') {
      auto close = line.find(c, i + 1);
      if (close == std::string_view::npos) return {};
      key.append(line.substr(i + 1, close - i - 1));
      quoted = true;
      i = close;
    } else if (c == '.' || c == ']') {
      auto k = quoted ? key : std::string(trim(key));
      // Traced: [ "mcp_servers" . ombrisk ] # note gives mcp_servers, ombrisk. Spaces outside
      // quotes are dropped, and text after ] is never read.
      keys.push_back(k);
      key.clear();
      quoted = false;
      if (c == ']') return keys;
    } else if (c != ' ' && c != '\t') {
      key += c;
    }
  }
  return {};
}

std::optional<toml::table> parse_toml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

// The table defined some other way than by the exact header: the header match would miss it
// and an add would make the client's whole file invalid.
bool header_out_of_sight(std::string_view text) {
  bool found = false;
  for_each_line(text, [&](std::size_t, std::string_view line) {
    auto keys = header_keys(line);
    // Stops at the first line whose keys are exactly mcp_servers then the server name, whatever
    // its quoting or spacing.
    found = keys.size() == 2 && keys[0] == "mcp_servers" && keys[1] == kServerName;
    return !found;
  });
  return found;
}

bool defines_server(const std::optional<toml::table>& doc) {
  // False when the text did not parse. Otherwise true for any node at mcp_servers.ombrisk,
  // whatever form defined it.
  return doc && (*doc)["mcp_servers"][kServerName].node() != nullptr;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> find_toml_section(std::string_view text) {
  std::optional<std::size_t> start;
  std::optional<std::pair<std::size_t, std::size_t>> range;
  for_each_line(text, [&](std::size_t at, std::string_view line) {
    auto t = trim(line);
    if (!start) {
      // Compared with the trimmed line, so indentation is allowed but a comment after the header
      // is not.
      if (t == kHeader) start = at;
      return true;
    }
    // Any line whose trimmed text opens with [ ends the range. Example: "a =
    // 1\n[mcp_servers.ombrisk]\ncommand = 'x'\n[other]\n" gives (6, 42).
    if (!t.empty() && t[0] == '[') {
      range.emplace(*start, at);
      return false;
    }
    return true;
  });
  if (!range && start) range.emplace(*start, text.size());
  return range;
}

std::string toml_string(std::string_view text) {
  bool literal = true;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    // A single quote, a control character other than tab, or DEL cannot sit in a literal string.
    // So "/usr/bin/ombrisk" becomes '/usr/bin/ombrisk', while a path with an apostrophe is
    // escaped.
    if (c == '\'' || (u < 0x20 && c != '\t') || u == 0x7F) literal = false;
  }
  if (literal) return "'" + std::string(text) + "'";
  // A JSON string literal is also a TOML basic string: the same escapes, \uXXXX included.
  return jsonc::quote(text);
}

std::string toml_table(std::string_view program) {
  return std::string(kHeader) + "\ncommand = " + toml_string(program) + "\nargs = [\"" +
         std::string(kServerArg) + "\"]\n";
}

bool is_valid_toml(std::string_view text) { return parse_toml(text).has_value(); }

Result<std::optional<std::string>> edit_toml_config(std::string_view text, std::string_view path,
                                                    std::string_view program, bool add) {
  const auto section = find_toml_section(text);
  auto out_of_sight = [&] {
    return fail(std::string(path) +
                " defines the ombrisk server in a form this program can't edit, so it was left "
                "alone. Change that entry by hand.");
  };
  // There is no exact header, yet some line names the table, so any edit would miss it.
  if (!section && header_out_of_sight(text)) return out_of_sight();
  std::string out;
  if (!add) {
    if (!section) {
      if (defines_server(parse_toml(text))) return out_of_sight();
      return std::optional<std::string>();
    }
    out = std::string(text.substr(0, section->first)) + std::string(text.substr(section->second));
  } else if (!section) {
    out = std::string(text);
    if (!out.empty()) {
      // Appending keeps a blank line before the new table: "a = 1" becomes "a =
      // 1\n\n[mcp_servers.ombrisk]...". An empty file gets the table alone.
      if (out.back() != '\n') out += '\n';
      out += '\n';
    }
    out += toml_table(program);
  } else {
    out = std::string(text.substr(0, section->first)) + toml_table(program);
    // When more text follows, the added newline leaves a blank line before the next table.
    if (section->second < text.size()) out += '\n';
    out += text.substr(section->second);
  }
  // One parse in the usual case: the new text first; the old one only when the new one fails.
  if (const auto after = parse_toml(out)) {
    // An appended table must be the only definition: a dotted or inline one elsewhere would
    // have merged into it.
    if (add && !section) {
      const auto* table = (*after)["mcp_servers"][kServerName].as_table();
      // The new table holds exactly command and args, so any other size means keys from elsewhere
      // joined it.
      if (!table || table->size() != 2) return out_of_sight();
    }
    return std::optional<std::string>(std::move(out));
  }
  const auto before = parse_toml(text);
  // A file that never parsed cannot lose validity, so it is written as edited.
  if (!before) return std::optional<std::string>(std::move(out));  // never valid: edited as text
  // Here the parse failure comes from a second definition that the header match missed.
  if (!section && defines_server(before)) return out_of_sight();
  return fail(std::string(path) +
              " would no longer be valid TOML after this change, so it was left alone. Change it "
              "by hand.");
}

std::optional<std::string> toml_config_command(std::string_view text) {
  const auto section = find_toml_section(text);
  if (!section) return std::nullopt;
  std::optional<std::string> command;
  for_each_line(
      text.substr(section->first, section->second - section->first),
      [&](std::size_t, std::string_view line) {
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto t = trim(line);
        // Only the key command followed by = counts; "commands = ..." fails the = check and is
        // skipped.
        if (t.substr(0, 7) != "command") return true;
        auto rest = trim(t.substr(7));
        if (rest.empty() || rest[0] != '=') return true;
        auto value = trim(rest.substr(1));
        // A " #" ends the value, so a trailing comment is dropped.
        if (auto hash = value.find(" #"); hash != std::string_view::npos) {
          value = trim(value.substr(0, hash));
        }
        std::string v(value);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
          std::string inner = v.substr(1, v.size() - 2);
          auto replace_all = [](std::string s, std::string_view from, std::string_view to) {
            std::string out;
            std::size_t at = 0;
            for (auto hit = s.find(from); hit != std::string::npos; hit = s.find(from, at)) {
              out.append(s, at, hit - at);
              out += to;
              at = hit + from.size();
            }
            return out + s.substr(at);
          };
          v = replace_all(replace_all(inner, "\\\\", "\\"), "\\\"", "\"");
        } else if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
          v = v.substr(1, v.size() - 2);
        }
        command = std::move(v);
        return false;
      });
  return command;
}

}  // namespace ombrisk
