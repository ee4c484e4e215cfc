#pragma once
// A JSON-with-comments reader that keeps where every value sits in the text, so edits can be
// spliced over the original bytes and everything else comes back unchanged. Accepts line and
// block comments, trailing commas in objects and arrays, and a leading UTF-8 byte-order mark.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"

namespace ombrisk::jsonc {

enum class Kind { Object, Array, String, Number, Literal };

// Strings are kept as the raw text between their quotes and unescaped only when asked: a
// configuration of megabytes parses without copying every string in it.
struct Member {
  std::size_t key_begin = 0;         // the key's opening quote
  std::string_view key_raw;          // between the quotes, escapes as written
  std::size_t value = 0;             // index into Tree::nodes
  std::optional<std::size_t> comma;  // offset of the comma that follows the value, if any

  bool key_is(std::string_view key) const;
};

struct Node {
  Kind kind = Kind::Literal;
  std::size_t begin = 0;        // first byte of the value
  std::size_t end = 0;          // one past its last byte (the closing brace of an object)
  std::vector<Member> members;  // objects, in text order, duplicates kept
  std::string_view raw;         // strings: between the quotes, escapes as written

  std::string text() const;  // strings: the unescaped value
};

struct Tree {
  std::vector<Node> nodes;
  std::optional<std::size_t> root;  // none when the text holds only white space and comments
  std::vector<std::size_t> line_comment_ends;  // ascending: where each "//" comment stops

  // True when a "//" comment stops at an offset in [from, to).
  bool line_comment_ends_within(std::size_t from, std::size_t to) const;

  const Node* root_node() const { return root ? &nodes[*root] : nullptr; }
  // The last member of that name, as readers take duplicates; none when absent.
  const Member* find(const Node& object, std::string_view key) const;
  const Node& value(const Member& m) const { return nodes[m.value]; }
};

// The fault is described with its line and column, both from 1. The tree points into `text`.
Result<Tree> parse(std::string_view text);

// Whether the text parses, without building a tree.
bool is_valid(std::string_view text);

// The value of a string literal's raw text, which parse has checked.
std::string unescape(std::string_view raw);

// A JSON string literal for `text`: quotes, backslashes and control characters escaped.
std::string quote(std::string_view text);

}  // namespace ombrisk::jsonc
