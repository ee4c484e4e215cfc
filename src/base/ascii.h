#pragma once
// ASCII-only text checks for protocol and identifier text, independent of the locale.
#include <string_view>

namespace ombrisk {

// True when `text` begins with `lower_prefix`, ASCII letters compared without case.
// `lower_prefix` is written in lower case.
inline bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

}  // namespace ombrisk
