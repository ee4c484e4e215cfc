/*
 * Edits a client's JSON-with-comments configuration as a list of splices, each a byte range of the
 * text and its replacement, so every byte outside them comes back unchanged. edit_json_config
 * parses the effective text and finds the server map under the layout's key. It then has an Editor
 * append a new map, replace the entry's value, append the entry, or remove every entry of the
 * server name. The Editor measures the file's newline, indentation unit and layout once, so
 * inserted text matches them. The spliced text gets a final newline and is parsed again, and text
 * that no longer parses is refused.
 */
#include "clients/json_entry.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "clients/server_name.h"

namespace ombrisk {
namespace {

using jsonc::Kind;
using jsonc::Node;
using jsonc::Tree;

// Only JSON's four white-space characters count; comments are not white space here.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool all_space(std::string_view s) { return std::all_of(s.begin(), s.end(), is_space); }

// Replaces text[begin, end) with `text`; begin == end is a pure insertion. Offsets are into the
// text the Editor was built on.
struct Splice {
  std::size_t begin;
  std::size_t end;
  std::string text;
};

// The stable sort keeps two insertions at one offset in the order they were listed. The loop
// copies each gap text[at, begin) and then the splice, so splices must not overlap. Example: "{}"
// with {1, 1, "\"a\": 1"} gives {"a": 1}.
std::string apply(std::string_view text, std::vector<Splice> splices) {
  std::stable_sort(splices.begin(), splices.end(),
                   [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size() + 256);
  std::size_t at = 0;
  for (const auto& s : splices) {
    out.append(text.substr(at, s.begin - at));
    out += s.text;
    at = s.end;
  }
  out.append(text.substr(at));
  return out;
}

// The file's own habits, so inserted text looks as if its author wrote it.
struct Style {
  std::string newline = "\n";
  std::string unit = "  ";  // one level of indentation
  // Whether the root spans lines or is empty with only white space inside; multiline() uses it to
  // lay out the first member of an empty object.
  bool root_multiline = true;
};

// The line's first byte is one past the last '\n' before pos, or 0. The search starts at pos - 1,
// so a '\n' at pos itself belongs to the line it ends. After "\r\n" the line also starts past the
// '\n'.
std::size_t line_start(std::string_view text, std::size_t pos) {
  auto nl = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// The run of spaces and tabs that opens pos's line, whatever follows it.
std::string_view line_indent(std::string_view text, std::size_t pos) {
  std::size_t start = line_start(text, pos);
  std::size_t end = start;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return text.substr(start, end - start);
}

// True when only spaces or tabs come before pos on its line, so pos is the line's first visible
// byte.
bool starts_line(std::string_view text, std::size_t pos) {
  std::size_t start = line_start(text, pos);
  return text.substr(start, pos - start).find_first_not_of(" \t") == std::string_view::npos;
}

// Walks back over white space only. A comment before pos stops the walk, so text inserted at the
// result lands after the comment.
std::size_t after_last_nonspace(std::string_view text, std::size_t pos) {
  while (pos > 0 && is_space(text[pos - 1])) --pos;
  return pos;
}

// The bytes strictly between the braces; obj.end is one past the '}'.
std::string_view interior(std::string_view text, const Node& obj) {
  return text.substr(obj.begin + 1, obj.end - 1 - (obj.begin + 1));
}

// The newline comes from the first line break alone: CRLF when that '\n' follows '\r'. The unit
// comes from the first line whose leading spaces or tabs precede a visible byte. All tabs gives
// "\t", and all spaces gives that many spaces, capped at 8. A mix of tabs and spaces is passed
// over and the scan goes on. Example: a second line "    \"mcpServers\": {" gives a four-space
// unit. With no such line, "\n" and two spaces stay.
Style detect_style(std::string_view text, const Tree& tree) {
  Style style;
  if (auto nl = text.find('\n'); nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') {
    style.newline = "\r\n";
  }
  // The first indented line shows one level: the root's first property, in a usual file.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    if (end > start && end < text.size() && !is_space(text[end])) {
      auto lead = text.substr(start, end - start);
      if (lead.find_first_not_of('\t') == std::string_view::npos) {
        style.unit = "\t";
        break;
      }
      if (lead.find_first_not_of(' ') == std::string_view::npos) {
        style.unit = std::string(std::min<std::size_t>(lead.size(), 8), ' ');
        break;
      }
    }
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // Needs a root: edit_json_config builds the Editor only after checking that the root is an
  // object.
  const Node& root = *tree.root_node();
  auto inside = interior(text, root);
  style.root_multiline = inside.find_first_of("\r\n") != std::string_view::npos ||
                         (root.members.empty() && all_space(inside));
  return style;
}

// Builds splices against one text and its tree. text_, tree_ and program_ are references or views,
// so the text, the tree and the program string must outlive the Editor.
class Editor {
 public:
  Editor(std::string_view text, const Tree& tree, std::string_view program, bool stdio_type)
      : text_(text),
        tree_(tree),
        style_(detect_style(text, tree)),
        program_(program),
        stdio_type_(stdio_type) {}

  // Appends `key` with the value `render(indent, multiline)` at the end of the object.
  std::vector<Splice> append(const Node& obj, std::string_view key,
                             const std::function<std::string(const std::string&, bool)>& render) {
    // Whether the new member goes on a line of its own.
    const bool multi = multiline(obj);
    const std::string indent = member_indent(obj);
    const std::string member = jsonc::quote(key) + ": " + render(indent, multi);
    const std::size_t close = obj.end - 1;
    // Just after the last value, comma or comment before the '}'. The white space that leads to
    // the closing brace therefore stays after the new member.
    const std::size_t p = after_last_nonspace(text_, close);
    // A multiline object gets a line break and indentation. A single-line one gets a space after
    // an existing member, and nothing when it has no members.
    const std::string sep = multi ? style_.newline + indent : (obj.members.empty() ? "" : " ");
    if (obj.members.empty()) {
      // An object holding only white space is rewritten whole between its braces. In multiline
      // form the member sits on its own line, and the brace goes back to the object's line
      // indentation. Example: "{}" at column 0 with a two-space unit becomes "{\n  \"key\": …\n}".
      if (all_space(interior(text_, obj))) {
        std::string inner = multi ? style_.newline + indent + member + style_.newline +
                                        std::string(line_indent(text_, obj.begin))
                                  : member;
        return {{obj.begin + 1, close, inner}};
      }
      // No members but a comment inside: the member goes after the comment.
      return {{p, p, (multi ? sep : std::string(" ")) + member}};
    }
    const auto& last = obj.members.back();
    // A trailing comma after the last member is kept as the file's habit, and the new member gets
    // one too.
    if (last.comma) return {{p, p, sep + member + ","}};
    const std::size_t value_end = tree_.value(last).end;
    // Otherwise a comma goes right after the last value, ahead of any comment that follows it, and
    // the member goes at p. value_end <= p, so apply sorts them in that order.
    return {{value_end, value_end, ","}, {p, p, sep + member}};
  }

  // Every property named `key` goes, with its separating comma; a strict file stays strict.
  std::vector<Splice> remove_all(const Node& obj, std::string_view key) {
    std::vector<Splice> out;
    // The latest member not removed; its comma may have to go.
    const jsonc::Member* last_kept = nullptr;
    for (const auto& m : obj.members) {
      if (!m.key_is(key)) {
        last_kept = &m;
        continue;
      }
      // The cut starts at the last non-space byte before the key. It takes the line break and
      // indentation before the key, so no blank line is left.
      const std::size_t p = after_last_nonspace(text_, m.key_begin);
      // A member with its own comma goes up to and including that comma, and the next member keeps
      // its leading white space.
      if (m.comma) {
        std::size_t end = *m.comma + 1;
        // {"ombrisk": 1, "a": 2} closes up to {"a": 2}.
        if (p == m.key_begin && text_[p - 1] == '{') {
          while (end < text_.size() && (text_[end] == ' ' || text_[end] == '\t')) ++end;
        }
        out.push_back({p, end, keep_line_break(p, end)});
      } else {
        // A last member has no comma. The cut ends at its value, and the comma after the previous
        // kept member goes too. Example: {"a": 1, "ombrisk": 2} loses ' "ombrisk": 2' and then
        // ',', leaving {"a": 1}.
        const std::size_t end = tree_.value(m).end;
        out.push_back({p, end, keep_line_break(p, end)});
        if (last_kept && last_kept->comma) {
          out.push_back({*last_kept->comma, *last_kept->comma + 1, ""});
        }
      }
    }
    if (!out.empty() && !last_kept) {
      // Nothing left but white space: the object closes up again, as it was before an add.
      std::string rest = apply(interior(text_, obj), shifted(out, obj.begin + 1));
      if (all_space(rest)) return {{obj.begin + 1, obj.end - 1, ""}};
    }
    return out;
  }

  // A cut that takes the line break ending a "//" comment puts one back, unless one follows.
  std::string keep_line_break(std::size_t from, std::size_t to) const {
    if (!tree_.line_comment_ends_within(from, to)) return "";
    std::size_t next = to;
    while (next < text_.size() && (text_[next] == ' ' || text_[next] == '\t')) ++next;
    if (next < text_.size() && (text_[next] == '\n' || text_[next] == '\r')) return "";
    return style_.newline;
  }

  // Only the value's bytes change; the key and any comments around it stay. The indentation is the
  // key's own when the key starts a line, and otherwise the computed member indentation.
  std::vector<Splice> replace(const jsonc::Member& m, const Node& obj) {
    const Node& v = tree_.value(m);
    const std::string indent = starts_line(text_, m.key_begin)
                                   ? std::string(line_indent(text_, m.key_begin))
                                   : member_indent(obj);
    return {{v.begin, v.end, entry(indent, multiline(obj))}};
  }

  // The properties in order: "type": "stdio" when the layout asks for it, the program as a quoted
  // string, and args holding kServerArg.
  std::string entry(const std::string& indent, bool multi) const {
    std::vector<std::string> props;
    if (stdio_type_) props.push_back("\"type\": \"stdio\"");
    props.push_back("\"command\": " + jsonc::quote(program_));
    props.push_back("\"args\": [" + jsonc::quote(kServerArg) + "]");
    return object_text(props, indent, multi);
  }

  // The entry sits one level inside the new map, so it is laid out at indent plus one unit.
  std::string map_with_entry(const std::string& indent, bool multi) const {
    const std::string inner = indent + style_.unit;
    return object_text({jsonc::quote(kServerName) + ": " + entry(inner, multi)}, indent, multi);
  }

  const Style& style() const { return style_; }

 private:
  // Multiline form, with indent "  " and a two-space unit: "{\n    a,\n    b\n  }". Single-line
  // form: "{a, b}".
  std::string object_text(const std::vector<std::string>& props, const std::string& indent,
                          bool multi) const {
    std::string out = "{";
    for (std::size_t i = 0; i < props.size(); ++i) {
      if (multi) {
        out += style_.newline + indent + style_.unit;
      } else if (i > 0) {
        out += " ";
      }
      out += props[i];
      if (i + 1 < props.size()) out += ",";
    }
    if (multi) out += style_.newline + indent;
    return out + "}";
  }

  // Callers pass only splices at or after `by`; the offsets are unsigned.
  static std::vector<Splice> shifted(std::vector<Splice> splices, std::size_t by) {
    for (auto& s : splices) {
      s.begin -= by;
      s.end -= by;
    }
    return splices;
  }

  bool multiline(const Node& obj) const {
    auto inside = interior(text_, obj);
    if (inside.find_first_of("\r\n") != std::string_view::npos) return true;
    // An empty object holding only white space follows the root's habit. Example: "{}" in a
    // multiline file opens up across lines.
    return obj.members.empty() && all_space(inside) && style_.root_multiline;
  }

  // Copies the last member's indentation when that member starts a line. Otherwise it is the
  // object's line indentation plus one unit.
  std::string member_indent(const Node& obj) const {
    if (!obj.members.empty() && starts_line(text_, obj.members.back().key_begin)) {
      return std::string(line_indent(text_, obj.members.back().key_begin));
    }
    return std::string(line_indent(text_, obj.begin)) + style_.unit;
  }

  // The effective text, which the tree's offsets point into.
  std::string_view text_;
  const Tree& tree_;
  Style style_;
  std::string_view program_;
  bool stdio_type_;
};

std::string with_final_newline(std::string text, const Style& style) {
  // "\r\n" ends in '\n', so a CRLF file gets no second line break.
  if (text.empty() || text.back() != '\n') text += style.newline;
  return text;
}

}  // namespace

// An empty or white-space text, optionally after a UTF-8 byte-order mark, reads as "{}\n". Any
// other text is returned whole, mark included, because the parser skips the mark.
std::string_view effective_json_text(std::string_view text) {
  auto body = text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
  return all_space(body) ? std::string_view("{}\n") : text;
}

Result<jsonc::Tree> parse_json_config(std::string_view text, std::string_view path) {
  auto tree = jsonc::parse(text);
  if (!tree) {
    return fail(std::string(path) + " isn't valid JSON (" + tree.error() +
                "), so it was left alone. Fix it, or add the entry by hand.");
  }
  return tree;
}

Result<std::optional<std::string>> edit_json_config(std::string_view original,
                                                    std::string_view path, const JsonLayout& layout,
                                                    std::string_view program, bool add) {
  // Splice offsets are into this effective text, so a blank file is rebuilt from "{}\n".
  const std::string_view text = effective_json_text(original);
  auto tree = parse_json_config(text, path);
  if (!tree) return fail(tree.error());
  const Node* root = tree->root_node();
  // A text of only comments has no root and is refused here too.
  if (!root || root->kind != Kind::Object) {
    return fail(std::string(path) + " doesn't hold a JSON object, so it was left alone.");
  }
  const jsonc::Member* map_member = tree->find(*root, layout.map_key);
  const Node* map = map_member ? &tree->value(*map_member) : nullptr;
  // A server map that is not an object leaves nothing to remove, but adding to it is refused.
  if (map && map->kind != Kind::Object) {
    if (!add) return std::optional<std::string>();
    return fail("`" + std::string(layout.map_key) + "` in " + std::string(path) +
                " isn't an object.");
  }

  Editor editor(text, *tree, program, layout.stdio_type);
  std::vector<Splice> splices;
  if (!add) {
    // Nothing of the server's name in the map: no text, so nothing is written.
    if (!map || !tree->find(*map, kServerName)) return std::optional<std::string>();
    splices = editor.remove_all(*map, kServerName);
  } else if (!map) {
    splices = editor.append(*root, layout.map_key, [&](const std::string& indent, bool multi) {
      return editor.map_with_entry(indent, multi);
    });
  } else if (const auto* entry = tree->find(*map, kServerName)) {
    splices = editor.replace(*entry, *map);
  } else {
    splices = editor.append(*map, kServerName, [&](const std::string& indent, bool multi) {
      return editor.entry(indent, multi);
    });
  }
  std::string out = with_final_newline(apply(text, std::move(splices)), editor.style());
  // Never hand back text the clients could no longer read.
  if (!jsonc::is_valid(out)) {
    return fail(std::string(path) + " couldn't be edited safely, so it was left alone. " +
                "Add the entry by hand.");
  }
  return std::optional<std::string>(std::move(out));
}

// Walks root, then map_key, then kServerName, then "command", each step taking the last member of
// that name. A parse failure, any non-object on the way, or a command that is not a string gives
// none. The command comes back unescaped.
std::optional<std::string> json_config_command(std::string_view original,
                                               std::string_view map_key) {
  auto tree = jsonc::parse(effective_json_text(original));
  if (!tree) return std::nullopt;
  const Node* node = tree->root_node();
  for (std::string_view key : {map_key, kServerName, std::string_view("command")}) {
    if (!node || node->kind != Kind::Object) return std::nullopt;
    const auto* m = tree->find(*node, key);
    node = m ? &tree->value(*m) : nullptr;
  }
  if (!node || node->kind != Kind::String) return std::nullopt;
  return node->text();
}

}  // namespace ombrisk
