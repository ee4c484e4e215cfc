/*
 * Runs the image_info tool: it takes an absolute path argument, loads the image and returns its
 * path, format, size, byte count, alpha flag, DPI and distinct color count as a JSON object.
 */
#include <cmath>

#include "engine/load/load.h"
#include "mcp/tools/arguments.h"
#include "mcp/tools/tools.h"

namespace ombrisk::mcp {

namespace {

// Non-finite DPI values become null, since JSON has no NaN or infinity.
Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(); }

}  // namespace

ToolOutcome tool_image_info(const Json& arguments) {
  auto path_arg = absolute_path_arg(arguments, "path");
  if (std::holds_alternative<PathAbsent>(path_arg)) return fail(std::string(kPathRequired));
  if (auto* refused = std::get_if<PathRefused>(&path_arg)) return fail(refused->message);
  const auto& path = std::get<std::filesystem::path>(path_arg);

  auto loaded = load_image_file(path);
  if (!loaded) return fail(loaded.error());
  const LoadedImage& image = loaded.value();

  // dpi stays null when the file carries no resolution.
  Json dpi;
  if (image.dpi) {
    dpi = Json::object();
    dpi["x"] = finite_or_null(image.dpi->x);
    dpi["y"] = finite_or_null(image.dpi->y);
  }
  Json r = Json::object();
  r["path"] = path.string();
  r["format"] = image.format;
  r["width"] = image.width;
  r["height"] = image.height;
  r["bytes"] = image.bytes.size();
  r["hasAlpha"] = image.has_alpha;
  r["dpi"] = dpi;
  r["colors"] = count_distinct_colors(image.rgba);
  return r;
}

}  // namespace ombrisk::mcp
