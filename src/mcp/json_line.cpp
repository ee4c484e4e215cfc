#include "mcp/json_line.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace ombrisk::mcp {

namespace {

// What the bytes outside and inside strings say about nesting: the first place where nesting
// passes the limit, and the open containers at the end of the line.
struct Nesting {
  std::optional<std::size_t> too_deep_at;  // 0-based byte offset of the bracket
  std::vector<char> open;                  // '{' or '[' still open at the end
  bool in_string = false;
};

Nesting scan_nesting(std::string_view s) {
  Nesting n;
  bool escape = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (n.in_string) {
      if (escape) {
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == '"') {
        n.in_string = false;
      }
      continue;
    }
    if (c == '"') {
      n.in_string = true;
    } else if (c == '{' || c == '[') {
      n.open.push_back(c);
      if (n.open.size() > static_cast<std::size_t>(kMaxLineDepth) && !n.too_deep_at) {
        n.too_deep_at = i;
      }
    } else if ((c == '}' || c == ']') && !n.open.empty()) {
      n.open.pop_back();
    }
  }
  return n;
}

std::string position_text(std::string_view s, std::size_t offset) {
  // offset: 0-based byte of the fault; columns count bytes from 1.
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i <= offset && i < s.size(); ++i) {
    if (s[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  if (column == 0) column = 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The reader's fault, said in a few plain words.
std::string describe(std::string_view what, const Nesting& nesting, bool at_end) {
  if (contains(what, "unexpected end of input") ||
      (at_end && contains(what, "missing closing quote"))) {
    if (nesting.in_string) return "EOF while parsing a string";
    if (!nesting.open.empty()) {
      return nesting.open.back() == '{' ? "EOF while parsing an object"
                                        : "EOF while parsing a list";
    }
    return "EOF while parsing a value";
  }
  if (contains(what, "; expected end of input")) return "trailing characters";
  if (contains(what, "invalid string: control character")) {
    return "control character (\\u0000-\\u001F) found while parsing a string";
  }
  if (contains(what, "invalid string: surrogate")) return "invalid unicode code point";
  if (contains(what, "invalid string")) return "invalid escape";
  if (contains(what, "invalid number")) return "invalid number";
  if (contains(what, "while parsing object separator")) return "expected `:`";
  if (contains(what, "while parsing object key")) {
    return contains(what, "unexpected '}'") ? "trailing comma" : "key must be a string";
  }
  if (contains(what, "while parsing object")) return "expected `,` or `}`";
  if (contains(what, "while parsing array")) return "expected `,` or `]`";
  if (contains(what, "while parsing value") && contains(what, "unexpected ']'")) {
    return "trailing comma";
  }
  return "expected value";
}

}  // namespace

Result<Json> parse_json_line(std::string_view line) {
  const Nesting nesting = scan_nesting(line);
  if (nesting.too_deep_at) {
    return fail("recursion limit exceeded" + position_text(line, *nesting.too_deep_at));
  }
  try {
    return Json::parse(line.begin(), line.end());
  } catch (const Json::parse_error& e) {
    // The reader counts the bytes it has read, the end of input included.
    const bool at_end = e.byte >= line.size();
    const std::size_t offset =
        line.empty() ? 0 : std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, line.size() - 1);
    return fail(describe(e.what(), nesting, at_end) + position_text(line, offset));
  } catch (const Json::exception&) {
    // A number too large for a double; the reader does not say where.
    return fail("number out of range" + position_text(line, line.empty() ? 0 : line.size() - 1));
  }
}

}  // namespace ombrisk::mcp
