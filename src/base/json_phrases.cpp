/*
 * Builds the phrases that JSON type errors use. float_text lays out a double from the shortest
 * round-trip digits of std::to_chars. quoted_text escapes a string. found_phrase picks a phrase
 * for each nlohmann value type, and invalid_type wraps that phrase in the full message.
 */
#include "base/json_phrases.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ombrisk {

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out = std::signbit(value) ? "-" : "";
  // Zero, negative zero included, skips digit extraction; -0.0 gives "-0.0" because the sign was
  // taken first.
  if (value == 0) return out + "0.0";

  // Shortest round-trip digits, then laid out by magnitude.
  char buf[64];
  // Scientific form of the magnitude, e.g. 1234.5 gives "1.2345e+03": digits "12345" and exponent
  // 3.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  auto e_pos = sci.find('e');
  std::string digits;
  for (char ch : sci.substr(0, e_pos))
    if (ch != '.') digits += ch;
  int exp10 = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

  const int length = static_cast<int>(digits.size());
  // For 1234.5, kk is 4 and k is -1, so the point goes after four digits, giving "1234.5". For 80,
  // digits "8", kk 2 and k 1 give "80.0".
  const int kk = exp10 + 1;  // 10^(kk-1) <= value < 10^kk
  const int k = kk - length;
  // Whole numbers up to 16 digits are written in full with padding zeros; longer ones take the
  // exponent form.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (unsigned char ch : text) {
    switch (ch) {
      case '\0':
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (ch < 0x20 || ch == 0x7f) {
          char hex[16];
          std::snprintf(hex, sizeof hex, "\\u{%x}", ch);
          out += hex;
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  out += '"';
  return out;
}

std::string found_phrase(const Json& value) {
  using T = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case T::null:
    // A discarded value is worded the same as null.
    case T::discarded:
      return "null";
    case T::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case T::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case T::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case T::string:
      return "string " + quoted_text(value.get_ref<const std::string&>());
    case T::array:
      return "sequence";
    case T::object:
      return "map";
    case T::binary:
      return "byte array";
  }
  return "null";
}

std::string invalid_type(const Json& found, std::string_view expected) {
  std::string out = "invalid type: " + found_phrase(found) + ", expected ";
  out += expected;
  return out;
}

}  // namespace ombrisk
