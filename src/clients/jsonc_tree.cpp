/*
 * Reads JSON with comments into a flat vector of Nodes. Each value keeps its byte range in the
 * text, each object its members with key and comma offsets, and each string its raw bytes as a
 * view into the text. One recursive-descent Parser serves both parse, which records nodes, members
 * and "//" comment ends, and is_valid, which runs the same checks but stores nothing. Only the
 * first error and its offset are kept, and they become a line-and-column message at the end.
 * unescape relies on parse having checked every escape.
 */
#include "clients/jsonc_tree.h"

#include <algorithm>
#include <cstdint>

namespace ombrisk::jsonc {
namespace {

// Deeper files are refused rather than risking the stack.
constexpr int kMaxDepth = 400;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Picks 1 to 4 bytes by the code point's range. Example: U+00E9 gives 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// pos_ is the cursor. Each method starts at its construct's first byte and leaves pos_ just past
// it. With build_ off, add stores nothing and returns 0, so only whether a method returned a value
// matters.
class Parser {
 public:
  Parser(std::string_view text, bool build) : s_(text), build_(build) {}

  // Only white space and comments may follow the root value. error_ is checked after skip because
  // skip can record an unterminated block comment.
  Result<Tree> run() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    skip();
    if (pos_ < s_.size()) {
      auto root = value(0);
      if (!root) return fault();
      tree_.root = *root;
      skip();
      if (!error_.empty()) return fault();
      if (pos_ < s_.size()) {
        error_ = "unexpected text after the value";
        return fault();
      }
    }
    // A text with no value can still hold an unterminated block comment.
    if (!error_.empty()) return fault();
    return std::move(tree_);
  }

 private:
  Err<std::string> fault() const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < error_pos_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return fail(error_ + " at line " + std::to_string(line) + " column " + std::to_string(column));
  }

  // Keeps the first message and its offset, so calls made while unwinding do not overwrite them.
  // std::nullopt converts to any optional, so callers can write `return error(...)`.
  std::nullopt_t error(std::string message) {
    if (error_.empty()) {
      error_ = std::move(message);
      error_pos_ = pos_;
    }
    return std::nullopt;
  }

  // White space and comments; an unterminated block comment is a fault.
  void skip() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (is_space(c)) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        // Either line break ends it, as JavaScript-minded readers take it.
        while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
        // pos_ only moves forward, so these offsets are ascending, as the lower_bound in
        // line_comment_ends_within needs.
        if (build_) tree_.line_comment_ends.push_back(pos_);
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        auto close = s_.find("*/", pos_ + 2);
        if (close == std::string_view::npos) {
          error("unterminated block comment");
          pos_ = s_.size();
          return;
        }
        pos_ = close + 2;
      } else {
        return;
      }
    }
  }

  std::optional<std::size_t> value(int depth) {
    if (depth > kMaxDepth) return error("nesting too deep");
    if (pos_ >= s_.size()) return error("expected a value, found the end of the text");
    char c = s_[pos_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') {
      Node n{Kind::String, pos_};
      auto raw = string();
      if (!raw) return std::nullopt;
      n.raw = *raw;
      n.end = pos_;
      return add(std::move(n));
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    // Words match as prefixes. "trueX" reads "true" and then fails on the "X" at the caller.
    for (std::string_view word : {"true", "false", "null"}) {
      if (s_.substr(pos_, word.size()) == word) {
        Node n{Kind::Literal, pos_, pos_ + word.size()};
        pos_ += word.size();
        return add(std::move(n));
      }
    }
    return error("expected a value");
  }

  std::size_t add(Node n) {
    if (!build_) return 0;
    tree_.nodes.push_back(std::move(n));
    return tree_.nodes.size() - 1;
  }

  // Children are added before the object's own node, so the root is the last node pushed. After a
  // comma the loop goes back to its top, where '}' is accepted: that is how trailing commas pass.
  std::optional<std::size_t> object(int depth) {
    Node n{Kind::Object, pos_};
    ++pos_;
    std::vector<Member> members;
    skip();
    // An error recorded inside skip, such as an unterminated block comment, also ends the loop.
    while (error_.empty()) {
      if (pos_ >= s_.size()) return error("expected '}' before the end of the text");
      if (s_[pos_] == '}') break;
      if (s_[pos_] != '"') return error("expected a property name in double quotes");
      Member m;
      m.key_begin = pos_;
      auto key = string();
      if (!key) return std::nullopt;
      m.key_raw = *key;
      skip();
      if (pos_ >= s_.size() || s_[pos_] != ':')
        return error("expected ':' after the property name");
      ++pos_;
      skip();
      auto v = value(depth + 1);
      if (!v) return std::nullopt;
      m.value = *v;
      skip();
      bool more = pos_ < s_.size() && s_[pos_] == ',';
      if (more) {
        m.comma = pos_++;
        skip();
      }
      if (build_) members.push_back(m);
      if (!more) {
        if (pos_ < s_.size() && s_[pos_] == '}') break;
        return error("expected ',' or '}' after a property");
      }
    }
    if (!error_.empty()) return std::nullopt;
    // end is one past the '}'.
    n.end = ++pos_;
    n.members = std::move(members);
    return add(std::move(n));
  }

  // Elements are checked and their nodes added, but the array records only its own range. A
  // trailing comma passes as it does in objects.
  std::optional<std::size_t> array(int depth) {
    Node n{Kind::Array, pos_};
    ++pos_;
    skip();
    while (error_.empty()) {
      if (pos_ >= s_.size()) return error("expected ']' before the end of the text");
      if (s_[pos_] == ']') break;
      if (!value(depth + 1)) return std::nullopt;
      skip();
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        skip();
        continue;
      }
      if (pos_ < s_.size() && s_[pos_] == ']') break;
      return error("expected ',' or ']' in an array");
    }
    if (!error_.empty()) return std::nullopt;
    n.end = ++pos_;
    return add(std::move(n));
  }

  // An optional '-', then a lone '0' or a run of digits, then an optional fraction and exponent.
  // After a leading 0 no more digits are taken, so "012" fails at the '1' in the caller.
  std::optional<std::size_t> number() {
    Node n{Kind::Number, pos_};
    auto digits = [&] {
      std::size_t start = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ > start;
    };
    if (s_[pos_] == '-') ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '0') {
      ++pos_;
    } else if (!digits()) {
      return error("expected a digit");
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digits()) return error("expected a digit after the decimal point");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return error("expected a digit in the exponent");
    }
    n.end = pos_;
    return add(std::move(n));
  }

  std::optional<std::uint32_t> hex4() {
    if (pos_ + 4 > s_.size()) return error("incomplete \\u escape");
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        // Steps back so the error points at the offending character.
        --pos_;
        return error("invalid \\u escape");
      }
    }
    return v;
  }

  // At the opening quote; leaves pos_ after the closing one. Checks the escapes and gives the
  // raw text between the quotes.
  std::optional<std::string_view> string() {
    // Bytes of 0x80 and above pass unchecked; only bytes below 0x20 are refused.
    const std::size_t start = ++pos_;
    while (true) {
      if (pos_ >= s_.size()) return error("unterminated string");
      char c = s_[pos_];
      if (c == '"') return s_.substr(start, pos_++ - start);
      if (static_cast<unsigned char>(c) < 0x20) return error("control character in a string");
      ++pos_;
      if (c != '\\') continue;
      if (pos_ >= s_.size()) return error("unterminated string");
      char e = s_[pos_++];
      if (e == 'u') {
        if (!hex4()) return std::nullopt;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        // Steps back so the error points at the escape letter.
        --pos_;
        return error("invalid escape in a string");
      }
    }
  }

  std::string_view s_;
  bool build_;
  std::size_t pos_ = 0;
  Tree tree_;
  std::string error_;
  std::size_t error_pos_ = 0;
};

}  // namespace

const Member* Tree::find(const Node& object, std::string_view key) const {
  const Member* found = nullptr;
  for (const auto& m : object.members) {
    // Every member is scanned, so the last of duplicate keys wins.
    if (m.key_is(key)) found = &m;
  }
  return found;
}

bool Member::key_is(std::string_view key) const {
  if (key_raw.find('\\') == std::string_view::npos) return key_raw == key;
  return unescape(key_raw) == key;
}

std::string Node::text() const { return unescape(raw); }

std::string unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  // Digits map through c - '0'. Letters are lowercased with | 0x20 before 'a' is subtracted.
  auto hex = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4 && i < raw.size(); ++i) {
      char c = raw[i];
      v = (v << 4) | static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A backslash as the last byte is copied as it is.
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    char e = raw[++i];
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t cp = hex(i + 1);
        i += 4;
        // A lone surrogate reads as U+FFFD, as lenient readers take it.
        if (cp >= 0xD800 && cp < 0xDC00 && raw.substr(i + 1, 2) == "\\u") {
          std::uint32_t low = hex(i + 3);
          if (low >= 0xDC00 && low < 0xE000) {
            append_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
            i += 6;
            break;
          }
        }
        append_utf8(out, cp >= 0xD800 && cp < 0xE000 ? 0xFFFD : cp);
        break;
      }
      default:
        // The escapes '"', '\\' and '/' stand for themselves.
        out += e;
    }
  }
  return out;
}

bool is_valid(std::string_view text) { return Parser(text, false).run().ok(); }

bool Tree::line_comment_ends_within(std::size_t from, std::size_t to) const {
  // lower_bound finds the first comment end at or after `from`. Example: ends {10, 40} with [12,
  // 50) finds 40, so the answer is true.
  auto it = std::lower_bound(line_comment_ends.begin(), line_comment_ends.end(), from);
  return it != line_comment_ends.end() && *it < to;
}

Result<Tree> parse(std::string_view text) { return Parser(text, true).run(); }

std::string quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace ombrisk::jsonc
