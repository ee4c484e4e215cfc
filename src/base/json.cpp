/*
 * Guards JSON parsing with a cheap scan of the raw text before nlohmann's parser sees it, and
 * wraps member lookup and serialising. parse_bounded_json runs nests_too_deep first, so the
 * recursive parser only ever gets text no deeper than kMaxJsonDepth.
 */
#include "base/json.h"

#include <cstddef>

namespace ombrisk {

bool nests_too_deep(std::string_view text, std::size_t* at) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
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
      // With the limit at 512, the 513th bracket still open at once is the one reported and
      // refused.
      if (++depth > static_cast<std::size_t>(kMaxJsonDepth)) {
        if (at) *at = i;
        return true;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::optional<Json> parse_bounded_json(std::string_view text) {
  if (nests_too_deep(text)) return std::nullopt;
  // With exceptions off, text that is not JSON yields a discarded value instead of throwing.
  auto value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

const Json* find_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::string to_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ombrisk
