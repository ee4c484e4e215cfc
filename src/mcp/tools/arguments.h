#pragma once
// Reading the tools' arguments: lenient types, clamped numbers, a few refusals.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/result.h"
#include "engine/image.h"
#include "engine/settings.h"
#include "mcp/json_line.h"

namespace ombrisk::mcp {

// A path argument: absent, an absolute path, or the message refusing a relative one.
struct PathAbsent {};
struct PathRefused {
  std::string message;
};
using PathArg = std::variant<PathAbsent, std::filesystem::path, PathRefused>;

// "~/" is expanded with HOME (else USERPROFILE); the result must be absolute.
PathArg absolute_path_arg(const Json& arguments, std::string_view key);

// A JSON integer written without sign, fraction or exponent; anything else is absent.
std::optional<std::uint64_t> u64_arg(const Json& arguments, std::string_view key);

inline constexpr std::string_view kPathRequired = "`path` is required.";

// compress_image's arguments up to the point where the source is needed.
struct CompressRequest {
  std::filesystem::path path;
  Settings settings;  // everything but `resize`
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;
  PathArg output;
  bool overwrite = false;
};

// Refuses a missing or relative `path` and unknown format, method or compression texts, in that
// order; the other arguments fall back to their defaults or are clamped. A relative `output` is
// kept for later, so that it is refused only after the source loaded.
Result<CompressRequest> read_compress_request(const Json& arguments);

// The (width, height) for Settings.resize from the asked sizes and the base size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> resize_for(
    std::optional<std::uint64_t> width, std::optional<std::uint64_t> height,
    std::uint32_t base_width, std::uint32_t base_height);

std::string_view default_stem();

// The source's folder, file stem + "-optimized." + format.
std::filesystem::path default_output_path(const std::filesystem::path& source, Format format);

// Percent saved, one decimal, half away from zero; 0.0 for an empty source.
double saved_percent(std::uint64_t original_bytes, std::uint64_t output_bytes);

std::string already_exists_text(const std::filesystem::path& output);
std::string quality_too_low_text(std::uint8_t min_quality, std::uint32_t colors);
std::string missing_folder_text(const std::filesystem::path& folder);
std::string save_error_text(const std::filesystem::path& output, std::string_view error);

// Distinct colours, all fully transparent pixels counting as one.
std::uint64_t count_distinct_colors(const Pixels& rgba);

}  // namespace ombrisk::mcp
