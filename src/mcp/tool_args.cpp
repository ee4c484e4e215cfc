/*
 * Turns compress_image's JSON arguments into a CompressRequest, and supplies helpers the tools use
 * once the source is loaded: resize sizes, the default output path, the percentage saved, message
 * texts and a distinct-colour count. Arguments are read leniently: a value of the wrong type
 * counts as absent and takes its default, numbers are clamped to their ranges, and only a bad path
 * or an unknown enumeration text is refused. A bad `output` is kept in the request rather than
 * refused here.
 */
#include "mcp/tool_args.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/outside_path.h"

namespace ombrisk::mcp {

namespace {

// A non-boolean such as the string "true" gives the fallback.
bool bool_arg(const Json& arguments, std::string_view key, bool fallback) {
  const Json* v = find_member(arguments, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::optional<std::string> text_arg(const Json& arguments, std::string_view key) {
  const Json* v = find_member(arguments, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// An absent value takes the fallback before the clamp: for colors, 1000 gives 256, 1 gives 2 and
// absent gives 256.
std::uint64_t clamp_u64(std::optional<std::uint64_t> v, std::uint64_t fallback, std::uint64_t lo,
                        std::uint64_t hi) {
  return std::clamp(v.value_or(fallback), lo, hi);
}

// The enumeration texts the tool accepts; "blurizer" is an old name of "blurize".
std::optional<Method> tool_method(std::string_view text) {
  if (text == "pngquant") return Method::Pngquant;
  if (text == "posterize") return Method::Posterize;
  if (text == "blurize" || text == "blurizer") return Method::Blurize;
  if (text == "lossy") return Method::Lossy;
  return std::nullopt;
}

// round(numerator / denominator × factor) as the resize rule wants it: at least 1.
std::uint64_t scaled_side(std::uint32_t base_other, std::uint64_t asked, std::uint32_t base_same) {
  const double v = std::round(static_cast<double>(base_other) * static_cast<double>(asked) /
                              static_cast<double>(base_same));
  std::uint64_t side = 0;
  // NaN and values that are not positive become 0, which the final max raises to 1; 0/0 from an
  // empty base ends here.
  if (std::isnan(v) || v <= 0) {
    side = 0;
  } else if (v >= 4294967295.0) {
    side = 4294967295u;
  } else {
    side = static_cast<std::uint64_t>(v);
  }
  return std::max<std::uint64_t>(side, 1);
}

std::uint32_t clamp_side(std::uint64_t v) {
  // The final side always lies in 1..32768: 0 gives 1 and 100000 gives 32768.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v, 1, 32768));
}

}  // namespace

PathArg absolute_path_arg(const Json& arguments, std::string_view key) {
  auto text = text_arg(arguments, key);
  // An empty string counts as absent, just like a missing key or a non-string.
  if (!text || text->empty()) return PathAbsent{};
  // When path_from_outside rejects the text, the refusal uses kPathHoldsNul.
  auto checked = path_from_outside(*text);
  if (!checked)
    return PathRefused{"`" + std::string(key) + "` " + std::string(kPathHoldsNul) + "."};
  std::filesystem::path path = std::move(*checked);
  // "~/x" becomes HOME/x; with neither HOME nor USERPROFILE set it stays "~/x", which is relative
  // and is refused below.
  if (text->size() >= 2 && text->starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (!home) home = std::getenv("USERPROFILE");
    if (home) path = std::filesystem::path(home) / text->substr(2);
  }
  if (path.is_absolute()) return path;
  return PathRefused{"`" + std::string(key) + "` must be an absolute path: " + path.string()};
}

std::optional<std::uint64_t> u64_arg(const Json& arguments, std::string_view key) {
  const Json* v = find_member(arguments, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  // Floats such as 3.0 are not integers and read as absent; a negative signed value also reads as
  // absent.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  // The reader stores non-negative integers unsigned; built values may hold them signed.
  const auto i = v->get<std::int64_t>();
  if (i < 0) return std::nullopt;
  return static_cast<std::uint64_t>(i);
}

Result<CompressRequest> read_compress_request(const Json& arguments) {
  CompressRequest request;
  auto path = absolute_path_arg(arguments, "path");
  // The path is checked first, so a bad path hides an unknown format or method.
  if (std::holds_alternative<PathAbsent>(path)) return fail(std::string(kPathRequired));
  if (auto* refused = std::get_if<PathRefused>(&path)) return fail(refused->message);
  request.path = std::get<std::filesystem::path>(path);

  Settings& s = request.settings;
  if (auto text = text_arg(arguments, "format")) {
    auto f = parse_format(*text);
    if (!f) return fail("Unknown format: " + *text + " (png, webp or avif).");
    s.format = *f;
  }
  if (auto text = text_arg(arguments, "method")) {
    auto m = tool_method(*text);
    if (!m) return fail("Unknown method: " + *text + " (pngquant, posterize, blurize or lossy).");
    s.method = *m;
  }
  if (auto text = text_arg(arguments, "compression")) {
    auto c = parse_compression(*text);
    if (!c) return fail("Unknown compression: " + *text + " (fast, better or best).");
    s.compression = *c;
  }

  request.width = u64_arg(arguments, "width");
  request.height = u64_arg(arguments, "height");

  s.colors = static_cast<std::uint32_t>(clamp_u64(u64_arg(arguments, "colors"), 256, 2, 256));
  s.dither = bool_arg(arguments, "dither", true);
  double level = 1.0;
  // Any JSON number is taken and clamped to 0..1, so 1.5 becomes 1.0; a non-number keeps 1.0.
  if (const Json* v = find_member(arguments, "dither_level"); v && v->is_number()) {
    level = v->get<double>();
  }
  s.dither_level = static_cast<float>(std::clamp(level, 0.0, 1.0));
  s.speed = static_cast<std::int32_t>(clamp_u64(u64_arg(arguments, "speed"), 4, 1, 10));
  s.min_quality =
      static_cast<std::uint8_t>(clamp_u64(u64_arg(arguments, "min_quality"), 0, 0, 100));
  s.posterize_bits =
      static_cast<std::uint8_t>(clamp_u64(u64_arg(arguments, "posterize_bits"), 0, 0, 4));
  s.keep_dpi = bool_arg(arguments, "keep_dpi", true);
  s.lossy = bool_arg(arguments, "webp_lossy", false);
  s.quality = static_cast<std::uint8_t>(clamp_u64(u64_arg(arguments, "quality"), 80, 0, 100));
  s.trim = bool_arg(arguments, "trim", false);

  // Kept as a PathArg, so a refused `output` travels on in the request instead of failing here.
  request.output = absolute_path_arg(arguments, "output");
  request.overwrite = bool_arg(arguments, "overwrite", false);
  return request;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> resize_for(
    std::optional<std::uint64_t> width, std::optional<std::uint64_t> height,
    std::uint32_t base_width, std::uint32_t base_height) {
  // With neither size asked for, there is no resize.
  if (!width && !height) return std::nullopt;
  std::uint64_t w, h;
  if (width && height) {
    // With both sizes given, they are used as they are and the aspect ratio is not kept.
    w = *width, h = *height;
  } else if (width) {
    w = *width, h = scaled_side(base_height, *width, base_width);
  } else {
    h = *height, w = scaled_side(base_width, *height, base_height);
  }
  return std::pair{clamp_side(w), clamp_side(h)};
}

std::string_view default_stem() { return "image"; }

std::filesystem::path default_output_path(const std::filesystem::path& source, Format format) {
  // A source with no file name, such as "/dir/", gets the stem "image"; "/a/photo.png" becomes
  // "/a/photo-optimized." followed by wire_name(format).
  std::string stem = source.filename().empty() ? std::string() : source.stem().string();
  if (stem.empty()) stem = default_stem();
  return source.parent_path() / (stem + "-optimized." + std::string(wire_name(format)));
}

double saved_percent(std::uint64_t original_bytes, std::uint64_t output_bytes) {
  if (original_bytes == 0) return 0.0;
  const double saved =
      100.0 - static_cast<double>(output_bytes) * 100.0 / static_cast<double>(original_bytes);
  // 1000 bytes down to 333 gives 66.7; an output larger than the source gives a negative number,
  // 1500 from 1000 gives -50.0.
  return std::round(saved * 10.0) / 10.0;
}

std::string already_exists_text(const std::filesystem::path& output) {
  return output.string() +
         " already exists. Pass overwrite: true to replace it, or another output path.";
}

std::string quality_too_low_text(std::uint8_t min_quality, std::uint32_t colors) {
  return "Couldn't reach min_quality " + std::to_string(min_quality) + " with " +
         std::to_string(colors) + " colors: allow more colors or a lower min_quality.";
}

std::string missing_folder_text(const std::filesystem::path& folder) {
  return "The folder " + folder.string() + " doesn't exist.";
}

std::string save_error_text(const std::filesystem::path& output, std::string_view error) {
  return "Couldn't save " + output.string() + ": " + std::string(error);
}

std::uint64_t count_distinct_colors(const Pixels& rgba) {
  std::vector<std::uint32_t> values;
  values.reserve(rgba.size() / 4);
  // A trailing group of fewer than four bytes is ignored.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const std::uint32_t a = rgba[i + 3];
    // Packs R, G, B and A into one word; every fully transparent pixel becomes 0, and any other
    // pixel has a nonzero low byte, so the two kinds never collide.
    values.push_back(a == 0 ? 0
                            : (std::uint32_t{rgba[i]} << 24) | (std::uint32_t{rgba[i + 1]} << 16) |
                                  (std::uint32_t{rgba[i + 2]} << 8) | a);
  }
  // Sorting and then unique counts the distinct words, using one word of memory per pixel.
  std::sort(values.begin(), values.end());
  return static_cast<std::uint64_t>(std::unique(values.begin(), values.end()) - values.begin());
}

}  // namespace ombrisk::mcp
