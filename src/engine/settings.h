#pragma once
// The record that says how an image is reduced and written, and the names of its choices.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ombrisk {

enum class Method { Pngquant, Posterize, Blurize, Lossy, Original };
enum class Compression { Fast, Better, Best };
enum class Format { Png, Webp, Avif };

// Values are kept as sent; every consumer clamps what it uses.
struct Settings {
  Method method = Method::Pngquant;
  std::uint32_t colors = 256;
  bool dither = true;
  float dither_level = 1.0f;
  std::int32_t speed = 4;
  Compression compression = Compression::Fast;
  std::uint8_t min_quality = 0;
  std::uint8_t posterize_bits = 0;
  bool keep_dpi = true;
  std::optional<std::uint32_t> levels;
  std::optional<std::uint8_t> tolerance;
  Format format = Format::Png;
  bool lossy = false;
  std::uint8_t quality = 80;
  bool trim = false;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> resize;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The names of each choice, in the order of its enumerators.
constexpr std::array<std::string_view, 5> kMethodWire = {"pngquant", "posterize", "blurize",
                                                         "lossy", "original"};
constexpr std::array<std::string_view, 5> kMethodDisplay = {"Pngquant", "Posterize", "Blurize",
                                                            "Lossy", "Original"};
constexpr std::array<std::string_view, 3> kCompressionWire = {"fast", "better", "best"};
constexpr std::array<std::string_view, 3> kCompressionDisplay = {"Fast", "Better", "Best"};
constexpr std::array<std::string_view, 3> kFormatWire = {"png", "webp", "avif"};
constexpr std::array<std::string_view, 3> kFormatDisplay = {"Png", "Webp", "Avif"};

// The enumerator whose name in `names` is `text`.
template <class E, std::size_t N>
std::optional<E> enum_from_text(const std::array<std::string_view, N>& names,
                                std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

// Display names as the settings label prints them (Pngquant, Fast, Png, …).
std::string_view display_name(Method m);
std::string_view display_name(Compression c);
std::string_view display_name(Format f);

// Wire texts ("pngquant", "fast", "png", …) and their parsing.
std::string_view wire_name(Method m);
std::string_view wire_name(Compression c);
std::string_view wire_name(Format f);
std::optional<Method> parse_method(std::string_view text);
std::optional<Compression> parse_compression(std::string_view text);
std::optional<Format> parse_format(std::string_view text);

}  // namespace ombrisk
