/*
 * Builds the tools/list answer: two tool entries, each with a name, title, description, input
 * schema and behaviour hints. Argument rows are turned into schema properties by schema(), which
 * writes only the members a row sets, and every schema requires "path". The numeric ranges and
 * defaults listed for compress_image match the clamps read_compress_request applies.
 */
#include "mcp/tools/catalogue.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace ombrisk::mcp {

namespace {

// One argument's schema; members appear only when given, in the order the schema reads them.
struct Arg {
  const char* name;
  const char* type;
  // Left empty, no "enum" is written.
  std::initializer_list<const char*> enumeration = {};
  // Left unset, no "minimum" is written.
  std::optional<int> minimum = std::nullopt;
  std::optional<int> maximum = std::nullopt;
  // Null means no "default"; false and 0 are not null and are written.
  Json default_value = nullptr;
  // Left null, no "description" is written.
  const char* description = nullptr;
};

// Properties are keyed by name, so a name given twice keeps only its last row.
Json schema(std::initializer_list<Arg> args) {
  Json properties = Json::object();
  for (const Arg& a : args) {
    Json p = Json::object();
    p["type"] = a.type;
    if (a.enumeration.size() > 0) {
      Json e = Json::array();
      for (const char* v : a.enumeration) e.push_back(v);
      p["enum"] = e;
    }
    if (a.minimum) p["minimum"] = *a.minimum;
    if (a.maximum) p["maximum"] = *a.maximum;
    if (!a.default_value.is_null()) p["default"] = a.default_value;
    if (a.description) p["description"] = a.description;
    properties[a.name] = p;
  }
  Json s = Json::object();
  s["type"] = "object";
  s["properties"] = properties;
  // Fixed for every tool, since both tools take a "path".
  s["required"] = Json::array({"path"});
  return s;
}

Json tool(const char* name, const char* title, const char* description, Json input_schema,
          Json annotations) {
  Json t = Json::object();
  t["name"] = name;
  t["title"] = title;
  t["description"] = description;
  t["inputSchema"] = std::move(input_schema);
  t["annotations"] = std::move(annotations);
  return t;
}

Json image_info_tool() {
  Json annotations = Json::object();
  // image_info only reads the file and touches nothing beyond the local system.
  annotations["readOnlyHint"] = true;
  annotations["openWorldHint"] = false;
  return tool(
      "image_info", "Image info",
      "Size, format, transparency, DPI and number of distinct colors of an image file "
      "(PNG, JPEG, GIF, WebP, BMP, TIFF; HEIC and AVIF where the system can decode them).",
      schema({{.name = "path", .type = "string", .description = "Absolute path of the image."}}),
      annotations);
}

Json compress_image_tool() {
  Json annotations = Json::object();
  // compress_image is marked as writing, yet also as non-destructive and idempotent, and as
  // touching nothing beyond the local system.
  annotations["readOnlyHint"] = false;
  annotations["destructiveHint"] = false;
  annotations["idempotentHint"] = true;
  annotations["openWorldHint"] = false;
  // Width and height get only a minimum here, but resize_for clamps each side to 1..32768, and a 0
  // from u64_arg becomes 1. The method list leaves out "blurizer", which tool_method still
  // accepts.
  return tool(
      "compress_image", "Compress image",
      "Make a smaller copy of an image, keeping its transparency: quantize to a palette "
      "(pngquant), posterize, blur flat areas (blurizer) or apply a lossy filter, and save as PNG, "
      "WebP or AVIF. Writes beside the source as NAME-optimized.EXT unless `output` is given; "
      "never overwrites an existing file unless `overwrite` is true. Returns the sizes and the "
      "saving.",
      schema({
          {.name = "path", .type = "string", .description = "Absolute path of the source image."},
          {.name = "output",
           .type = "string",
           .description =
               "Absolute path to write. Default: beside the source, NAME-optimized.EXT."},
          {.name = "overwrite",
           .type = "boolean",
           .default_value = false,
           .description = "Replace `output` if it exists (including the source itself)."},
          {.name = "format",
           .type = "string",
           .enumeration = {"png", "webp", "avif"},
           .default_value = "png"},
          {.name = "method",
           .type = "string",
           .enumeration = {"pngquant", "posterize", "blurize", "lossy"},
           .default_value = "pngquant",
           .description = "pngquant: palette of up to `colors`; posterize: fewer levels per "
                          "channel; blurize: smooths flat areas; lossy: a lossy filter that keeps "
                          "PNG."},
          {.name = "colors",
           .type = "integer",
           .minimum = 2,
           .maximum = 256,
           .default_value = 256,
           .description = "Palette size (pngquant), or how strong the other methods are (fewer = "
                          "smaller)."},
          {.name = "dither", .type = "boolean", .default_value = true},
          {.name = "dither_level",
           .type = "number",
           .minimum = 0,
           .maximum = 1,
           .default_value = 1},
          {.name = "webp_lossy",
           .type = "boolean",
           .default_value = false,
           .description = "WebP only: encode lossily with `quality` instead of losslessly from the "
                          "method's pixels."},
          {.name = "quality",
           .type = "integer",
           .minimum = 0,
           .maximum = 100,
           .default_value = 80,
           .description = "WebP lossy and AVIF quality."},
          {.name = "min_quality",
           .type = "integer",
           .minimum = 0,
           .maximum = 100,
           .default_value = 0,
           .description = "pngquant: fail instead of going below this quality (0 = off)."},
          {.name = "speed",
           .type = "integer",
           .minimum = 1,
           .maximum = 10,
           .default_value = 4,
           .description = "pngquant speed: 1 slowest and best, 10 fastest."},
          {.name = "compression",
           .type = "string",
           .enumeration = {"fast", "better", "best"},
           .default_value = "fast",
           .description = "PNG compression effort (best = Zopfli, slow)."},
          {.name = "posterize_bits",
           .type = "integer",
           .minimum = 0,
           .maximum = 4,
           .default_value = 0,
           .description = "pngquant: round off this many low bits per channel first (posterize "
                          "floor), for displays with fewer bits per channel."},
          {.name = "keep_dpi",
           .type = "boolean",
           .default_value = true,
           .description = "PNG: keep the source's DPI."},
          {.name = "trim",
           .type = "boolean",
           .default_value = false,
           .description = "Crop away fully transparent edges first."},
          {.name = "width",
           .type = "integer",
           .minimum = 1,
           .description = "Resize to this width (keeps the aspect ratio unless height is also "
                          "given)."},
          {.name = "height",
           .type = "integer",
           .minimum = 1,
           .description = "Resize to this height."},
      }),
      annotations);
}

}  // namespace

// Both entries are built afresh on every call, image_info first.
Json mcp_tool_list() { return Json::array({image_info_tool(), compress_image_tool()}); }

}  // namespace ombrisk::mcp
