#include "engine/settings.h"

namespace ombrisk {
namespace {

template <class E, std::size_t N>
std::string_view name_in(const std::array<std::string_view, N>& names, E value) {
  auto i = static_cast<std::size_t>(value);
  return i < N ? names[i] : std::string_view{};
}

}  // namespace

std::string_view display_name(Method m) { return name_in(kMethodDisplay, m); }
std::string_view display_name(Compression c) { return name_in(kCompressionDisplay, c); }
std::string_view display_name(Format f) { return name_in(kFormatDisplay, f); }

std::string_view wire_name(Method m) { return name_in(kMethodWire, m); }
std::string_view wire_name(Compression c) { return name_in(kCompressionWire, c); }
std::string_view wire_name(Format f) { return name_in(kFormatWire, f); }

std::optional<Method> parse_method(std::string_view text) {
  return enum_from_text<Method>(kMethodWire, text);
}
std::optional<Compression> parse_compression(std::string_view text) {
  return enum_from_text<Compression>(kCompressionWire, text);
}
std::optional<Format> parse_format(std::string_view text) {
  return enum_from_text<Format>(kFormatWire, text);
}

}  // namespace ombrisk
