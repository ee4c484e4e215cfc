/*
 * Runs the compress_image tool: it reads the request, loads the source image, works out a resize
 * from the requested width or height, picks the output path, encodes the image and writes the
 * result atomically, then reports sizes and stats as a JSON object. Each failing step returns
 * fail() with a text message and stops there. The check for an existing output comes before
 * encoding, and the missing-folder check comes after it, so nothing is written until both have
 * passed. engine_tools pairs this tool with tool_image_info for the server.
 */
#include <system_error>

#include "engine/compress.h"
#include "engine/load/load.h"
#include "engine/transform/transform.h"
#include "mcp/tools/arguments.h"
#include "mcp/tools/tools.h"
#include "platform/write_atomic.h"

namespace ombrisk::mcp {

namespace {

// A quality-too-low failure gets a message naming the minimum quality and the color count. Every
// other kind uses the generic encode error text.
std::string encode_error_text(std::uint32_t colors, std::uint8_t min_quality,
                              const EncodeError& error) {
  if (error.kind == EncodeError::Kind::QualityTooLow) {
    return quality_too_low_text(min_quality, colors);
  }
  return encode_error_string(error);
}

// An empty optional becomes JSON null, so the field is present in the reply either way.
template <class T>
Json optional_json(const std::optional<T>& v) {
  return v ? Json(*v) : Json();
}

}  // namespace

ToolOutcome tool_compress_image(const Json& arguments) {
  namespace fs = std::filesystem;
  auto read = read_compress_request(arguments);
  if (!read) return fail(read.error());
  CompressRequest& request = read.value();
  Settings& settings = request.settings;

  auto loaded = load_image_file(request.path);
  if (!loaded) return fail(loaded.error());
  const LoadedImage& source = loaded.value();

  // With trim on, the resize base is the trimmed box, so a requested width scales the trimmed
  // image and not the full source.
  if (request.width || request.height) {
    std::uint32_t base_w = source.width, base_h = source.height;
    if (settings.trim) {
      const Box box = trim_box(source.view());
      base_w = box.width, base_h = box.height;
    }
    settings.resize = resize_for(request.width, request.height, base_w, base_h);
  }

  fs::path output;
  // A refused path fails at once. An absent one falls through to a default named from the source
  // path and the format.
  if (auto* refused = std::get_if<PathRefused>(&request.output)) return fail(refused->message);
  if (auto* given = std::get_if<fs::path>(&request.output)) {
    output = *given;
  } else {
    output = default_output_path(request.path, settings.format);
  }

  std::error_code ec;
  // With the error code, exists does not throw; a failed check counts as not existing.
  if (fs::exists(output, ec) && !request.overwrite) return fail(already_exists_text(output));

  auto encoded = compress(source.view(), settings, Cancel{}, source.dpi);
  if (!encoded)
    return fail(encode_error_text(settings.colors, settings.min_quality, encoded.error()));
  const Bytes& bytes = encoded->bytes;
  const RenderStats& stats = encoded->stats;

  const fs::path folder = output.parent_path();
  if (!folder.empty() && !fs::exists(folder, ec)) return fail(missing_folder_text(folder));

  if (auto error = write_atomic(output, bytes))
    return fail(save_error_text(output, error.message()));

  const std::uint64_t original_bytes = source.bytes.size();
  const std::uint64_t output_bytes = bytes.size();
  // Equal sizes count as larger: 5000 bytes in and 5000 out sets larger and adds the warning.
  const bool larger = output_bytes >= original_bytes;
  Json r = Json::object();
  r["output"] = output.string();
  r["format"] = wire_name(settings.format);
  r["width"] = stats.width;
  r["height"] = stats.height;
  r["originalBytes"] = original_bytes;
  r["outputBytes"] = output_bytes;
  r["savedPercent"] = saved_percent(original_bytes, output_bytes);
  r["colors"] = optional_json(stats.colors);
  r["quality"] = optional_json(stats.quality);
  r["millis"] = stats.millis;
  r["larger"] = larger;
  r["warning"] = larger
                     ? Json("The result is no smaller than the source (" +
                            std::to_string(output_bytes) + " vs " + std::to_string(original_bytes) +
                            " bytes). It was saved anyway; try fewer colors or another method, "
                            "or keep the original.")
                     : Json();
  return r;
}

Tools engine_tools() { return Tools{tool_image_info, tool_compress_image}; }

}  // namespace ombrisk::mcp
