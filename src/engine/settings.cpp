/*
 * Reads a `Settings` record from JSON, given either as an object keyed by field name or as an
 * array in field order. In both forms a field's index into `kFieldNames` is also its case in
 * `read_field` and its array position, so the three must stay in the same order. The first six
 * fields are required, and any field not given keeps the default of `Settings`. Each reader
 * returns an error text on failure, the first failure ends the read, and `fail` turns that text
 * into the result. The file also maps enumerators to their wire and display names by their
 * position in the name tables.
 */
#include "engine/settings.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/json_phrases.h"

namespace ombrisk {
namespace {

// Must equal the number of names in `kFieldNames` and the number of cases in `read_field`.
constexpr std::size_t kFieldCount = 16;
// Indices 0..5, "method" through "compression"; the object form checks `seen` for them, and the
// array form requires at least six elements.
constexpr std::size_t kRequiredCount = 6;  // the first six fields have no default
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "method",     "colors",        "dither",  "ditherLevel", "speed",     "compression",
    "minQuality", "posterizeBits", "keepDpi", "levels",      "tolerance", "format",
    "lossy",      "quality",       "trim",    "resize"};

// An enumerator's value is its index in each table, so the tables must follow the enumerator
// order.
constexpr std::array<std::string_view, 5> kMethodWire = {"pngquant", "posterize", "blurize",
                                                         "lossy", "original"};
constexpr std::array<std::string_view, 5> kMethodDisplay = {"Pngquant", "Posterize", "Blurize",
                                                            "Lossy", "Original"};
constexpr std::array<std::string_view, 3> kCompressionWire = {"fast", "better", "best"};
constexpr std::array<std::string_view, 3> kCompressionDisplay = {"Fast", "Better", "Best"};
constexpr std::array<std::string_view, 3> kFormatWire = {"png", "webp", "avif"};
constexpr std::array<std::string_view, 3> kFormatDisplay = {"Png", "Webp", "Avif"};

// Exact, case-sensitive comparison: "PNG" matches nothing.
template <class E, std::size_t N>
std::optional<E> parse_in(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

// An enumerator value past the table gives an empty view.
template <class E, std::size_t N>
std::string_view name_in(const std::array<std::string_view, N>& names, E value) {
  auto i = static_cast<std::size_t>(value);
  return i < N ? names[i] : std::string_view{};
}

using Error = std::optional<std::string>;  // empty when the value was read

// Used only in error texts; any type other than u8 or u32 is named "i32".
template <class Int>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<Int, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
  return "i32";
}

template <class Int>
Error read_int(const Json& v, Int& out) {
  // Non-integer numbers, strings and the like get a type error, and `out` is left untouched on
  // every error path.
  if (!v.is_number_integer()) return invalid_type(v, int_name<Int>());
  // The limits are widened to 64 bits so that the comparisons below cannot wrap. For u8, 300 fails
  // on the unsigned path and -1 fails against `lo`.
  constexpr auto lo = static_cast<std::int64_t>(std::numeric_limits<Int>::min());
  constexpr auto hi = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > hi)
      return "invalid value: integer `" + std::to_string(n) + "`, expected " +
             std::string(int_name<Int>());
    out = static_cast<Int>(n);
    return std::nullopt;
  }
  const auto n = v.get<std::int64_t>();
  // The n >= 0 test comes first so that a negative value is never reinterpreted as a huge unsigned
  // one.
  if (n < lo || (n >= 0 && static_cast<std::uint64_t>(n) > hi))
    return "invalid value: integer `" + std::to_string(n) + "`, expected " +
           std::string(int_name<Int>());
  out = static_cast<Int>(n);
  return std::nullopt;
}

template <class Int>
Error read_optional_int(const Json& v, std::optional<Int>& out) {
  // Null clears the option; any other value must fit `Int`.
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  Int n{};
  if (auto e = read_int(v, n)) return e;
  out = n;
  return std::nullopt;
}

Error read_bool(const Json& v, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.get<bool>();
  return std::nullopt;
}

// Nearest 32-bit float; beyond the float range it becomes infinite, as a narrowing cast does.
float narrow(double d) {
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
    const float big =
        std::fabs(d) >= 0x1.ffffffp127 ? std::numeric_limits<float>::infinity() : FLT_MAX;
    return d < 0 ? -big : big;
  }
  return static_cast<float>(d);
}

// Integers go to the nearest float, so 16777217 reads as 16777216.
Error read_float(const Json& v, float& out) {
  if (v.is_number_unsigned()) {
    out = static_cast<float>(v.get<std::uint64_t>());
  } else if (v.is_number_integer()) {
    out = static_cast<float>(v.get<std::int64_t>());
  } else if (v.is_number_float()) {
    out = narrow(v.get<double>());
  } else {
    return invalid_type(v, "f32");
  }
  return std::nullopt;
}

template <class E, std::size_t N>
Error read_enum(const Json& v, const std::array<std::string_view, N>& names, E& out) {
  // The message lists every name of the table in order.
  auto unknown = [&](std::string_view text) {
    std::string msg = "unknown variant `" + std::string(text) + "`, expected one of ";
    for (std::size_t i = 0; i < N; ++i) {
      if (i) msg += ", ";
      msg += "`" + std::string(names[i]) + "`";
    }
    return msg;
  };
  if (v.is_string()) {
    const auto& text = v.get_ref<const std::string&>();
    auto e = parse_in<E>(names, text);
    if (!e) return unknown(text);
    out = *e;
    return std::nullopt;
  }
  if (v.is_object()) {
    // The general form of an enumeration value: {"png": null}.
    const auto& obj = v.get_ref<const Json::object_t&>();
    // An empty object or one with two keys is rejected before any key is looked at.
    if (obj.size() != 1) return "invalid value: map, expected map with a single key";
    const auto& [key, inner] = *obj.begin();
    auto e = parse_in<E>(names, key);
    if (!e) return unknown(key);
    // {"png": null} is accepted; {"png": 1} gets a type error.
    if (!inner.is_null()) return invalid_type(inner, "unit");
    out = *e;
    return std::nullopt;
  }
  return invalid_type(v, "string or map");
}

// The elements are checked in order before the length is, so ["a"] reports the element's type and
// [5] reports length 1, while [1,2,3] reports too many only after both sides are read.
Error read_size(const Json& v, std::optional<std::pair<std::uint32_t, std::uint32_t>>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  constexpr std::string_view expected = "an array of length 2";
  if (!v.is_array()) return invalid_type(v, expected);
  const auto n = v.size();
  std::array<std::uint32_t, 2> side{};
  for (std::size_t i = 0; i < 2; ++i) {
    if (i >= n)
      return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
    if (auto e = read_int(v[i], side[i])) return e;
  }
  if (n > 2) return "invalid length " + std::to_string(n) + ", expected fewer elements in array";
  out.emplace(side[0], side[1]);
  return std::nullopt;
}

// An index of 16 or more leaves `s` alone with no error; both callers keep the index below
// `kFieldCount`.
Error read_field(std::size_t index, const Json& v, Settings& s) {
  switch (index) {
    case 0:
      return read_enum(v, kMethodWire, s.method);
    case 1:
      return read_int(v, s.colors);
    case 2:
      return read_bool(v, s.dither);
    case 3:
      return read_float(v, s.dither_level);
    case 4:
      return read_int(v, s.speed);
    case 5:
      return read_enum(v, kCompressionWire, s.compression);
    case 6:
      return read_int(v, s.min_quality);
    case 7:
      return read_int(v, s.posterize_bits);
    case 8:
      return read_bool(v, s.keep_dpi);
    case 9:
      return read_optional_int(v, s.levels);
    case 10:
      return read_optional_int(v, s.tolerance);
    case 11:
      return read_enum(v, kFormatWire, s.format);
    case 12:
      return read_bool(v, s.lossy);
    case 13:
      return read_int(v, s.quality);
    case 14:
      return read_bool(v, s.trim);
    case 15:
      return read_size(v, s.resize);
  }
  return std::nullopt;
}

// The value must be an object. Fields are read in the object's own iteration order, and unknown
// keys are skipped without being checked.
Result<Settings> read_object(const Json& value) {
  Settings s;
  std::array<bool, kFieldCount> seen{};
  for (const auto& [key, v] : value.get_ref<const Json::object_t&>()) {
    std::size_t index = 0;
    while (index < kFieldCount && kFieldNames[index] != key) ++index;
    if (index == kFieldCount) continue;  // unknown keys are ignored, whatever they hold
    // Tested before reading, so a repeated key fails even when both values are valid.
    if (seen[index]) return fail("duplicate field `" + key + "`");
    seen[index] = true;
    if (auto e = read_field(index, v, s)) return fail(std::move(*e));
  }
  // Runs only after every present field has been read; the first missing field in table order is
  // the one reported.
  for (std::size_t i = 0; i < kRequiredCount; ++i)
    if (!seen[i]) return fail("missing field `" + std::string(kFieldNames[i]) + "`");
  return s;
}

// Element i fills field i, so seven elements set "method" through "minQuality" and the later
// fields keep their defaults.
Result<Settings> read_array(const Json& value) {
  Settings s;
  const auto n = value.size();
  // The length is tested before any element is read.
  if (n < kRequiredCount)
    return fail("invalid length " + std::to_string(n) +
                ", expected struct Settings with 16 elements");
  if (n > kFieldCount)
    return fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
  for (std::size_t i = 0; i < n; ++i) {
    if (auto e = read_field(i, value[i], s)) return fail(std::move(*e));
  }
  return s;
}

}  // namespace

// Strings, numbers, booleans and null all get the same type error.
Result<Settings> deserialize_settings(const Json& value) {
  if (value.is_object()) return read_object(value);
  if (value.is_array()) return read_array(value);
  return fail(invalid_type(value, "struct Settings"));
}

std::string_view display_name(Method m) { return name_in(kMethodDisplay, m); }
std::string_view display_name(Compression c) { return name_in(kCompressionDisplay, c); }
std::string_view display_name(Format f) { return name_in(kFormatDisplay, f); }

std::string_view wire_name(Method m) { return name_in(kMethodWire, m); }
std::string_view wire_name(Compression c) { return name_in(kCompressionWire, c); }
std::string_view wire_name(Format f) { return name_in(kFormatWire, f); }

std::optional<Method> parse_method(std::string_view text) {
  return parse_in<Method>(kMethodWire, text);
}
std::optional<Compression> parse_compression(std::string_view text) {
  return parse_in<Compression>(kCompressionWire, text);
}
std::optional<Format> parse_format(std::string_view text) {
  return parse_in<Format>(kFormatWire, text);
}

}  // namespace ombrisk
