/*
 * Parses JSON text of uncertain origin into ordered values. Before the parser runs, it refuses a
 * leading byte-order mark and nesting past 512 levels. A byte scan counts brackets outside
 * strings, and only text that passes reaches nlohmann's parser. One entry point uses the library's
 * ordinary parse. The other drives a SAX handler that builds the tree itself, appending each
 * object member so that repeated keys survive.
 */
#include "mcp/bounded_json.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ombrisk {
namespace {

constexpr std::size_t kMaxDepth = 512;

// Backslash escapes are tracked so that an escaped quote does not end a string, and brackets
// inside strings never count; a closer with nothing open is ignored.
bool nests_too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // E.g. 512 opening brackets in a row pass, and the 513th returns true at once without
      // scanning the rest.
      if (++depth > kMaxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Builds the value as the parser meets it, appending every object member, so that a repeated
// key stays a member of its own instead of replacing the first.
class KeepRepeats : public nlohmann::json_sax<nlohmann::ordered_json> {
 public:
  using Json = nlohmann::ordered_json;

  Json root;

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(std::move(v)); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  // Returning false makes sax_parse stop and report failure, which the caller turns into nothing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Places the value in the open container (or at the root) and returns where it went.
  Json* place(Json v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    // Reaching the object's underlying vector of pairs lets emplace_back add a member whose key is
    // already present, where operator[] would overwrite the first.
    auto& members = static_cast<Json::object_t::Container&>(parent.get_ref<Json::object_t&>());
    // key_ holds the key reported just before this value and is moved out here; inside an object
    // every value is preceded by a key callback.
    members.emplace_back(std::move(key_), std::move(v));
    return &members.back().second;
  }
  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  bool open(Json container) {
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<Json*> open_;  // each points into its parent, which grows only after it closes
  std::string key_;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::optional<nlohmann::ordered_json> parse_bounded_json(std::string_view text) {
  // Both checks work on the raw text, so too-deep or marked text is refused before any parsing
  // starts.
  if (text.starts_with(kByteOrderMark) || nests_too_deep(text)) return std::nullopt;
  // With exceptions disabled, invalid text yields a discarded value instead of throwing.
  auto value = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<nlohmann::ordered_json> parse_bounded_json_keeping_repeats(std::string_view text) {
  if (text.starts_with(kByteOrderMark) || nests_too_deep(text)) return std::nullopt;
  KeepRepeats builder;
  if (!nlohmann::ordered_json::sax_parse(text, &builder)) return std::nullopt;
  return std::move(builder.root);
}

}  // namespace ombrisk
