/*
 * Decodes UTF-8 one sequence at a time through read_sequence, which all four public checks share.
 * is_valid_utf8 stops at the first invalid sequence. utf8_lossy swaps each invalid span for one
 * U+FFFD. is_blank and trim_white_space decode each code point and test it against the Unicode
 * White_Space set.
 */
#include "base/utf8.h"

#include <cstdint>

namespace ombrisk {
namespace {

struct Sequence {
  bool valid;
  std::size_t length;  // of the valid sequence, or of the invalid part one U+FFFD stands for
};

// Reads one sequence at i. Overlong forms, surrogates and values above U+10FFFF are invalid;
// an invalid sequence spans the longest prefix that could still have begun a valid one.
Sequence read_sequence(std::string_view s, std::size_t i) {
  // Callers keep i below s.size().
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) return {true, 1};
  std::size_t len = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    // Narrowing the second byte's range rules out overlong three-byte forms after E0 and
    // surrogates after ED; F0 and F4 likewise bound the four-byte values.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 up can never start a sequence, so each one is a single
    // invalid byte.
    return {false, 1};
  }
  std::size_t n = 1;
  // The loop also stops at the end of the text, so a truncated sequence gives n < len. E2 82 at
  // the end gives {false, 2}, which becomes one U+FFFD.
  for (; n < len && i + n < s.size(); ++n) {
    const auto b = static_cast<std::uint8_t>(s[i + n]);
    const bool fits = n == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!fits) break;
  }
  return {n == len, n};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point of a valid sequence.
char32_t code_point(std::string_view s, std::size_t i, std::size_t length) {
  static constexpr std::uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // Masks off the length marker of the lead byte, then appends six bits per continuation byte. E2
  // 82 AC gives 0x2, then 0x82, then 0x20AC.
  char32_t cp = static_cast<std::uint8_t>(s[i]) & kLeadMask[length];
  for (std::size_t k = 1; k < length; ++k)
    cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
  return cp;
}

}  // namespace

bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Sequence seq = read_sequence(text, i);
    // Invalid bytes end the check at once, so text counts as blank only if it is also valid.
    if (!seq.valid || !is_white_space(code_point(text, i, seq.length))) return false;
    i += seq.length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  auto space_at = [&](std::size_t i, std::size_t& length) {
    const Sequence seq = read_sequence(text, i);
    length = seq.length;
    return seq.valid && is_white_space(code_point(text, i, seq.length));
  };
  std::size_t length = 0;
  while (!text.empty() && space_at(0, length)) text.remove_prefix(length);
  while (!text.empty()) {
    // Steps back over at most three continuation bytes to find where the last character starts.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
      --start;
    // Trimming stops when that character is not white space, or when the bytes from start do not
    // form exactly one valid sequence reaching the end.
    if (!space_at(start, length) || start + length != text.size()) break;
    text.remove_suffix(length);
  }
  return text;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence seq = read_sequence(bytes, i);
    if (!seq.valid) return false;
    i += seq.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence seq = read_sequence(bytes, i);
    if (seq.valid) {
      out.append(bytes.substr(i, seq.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += seq.length;
  }
  return out;
}

}  // namespace ombrisk
