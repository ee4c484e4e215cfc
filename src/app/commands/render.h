#pragma once
// Pieces of the render command that saving and the tests share.
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/app_state.h"
#include "engine/compress.h"
#include "engine/load/load.h"
#include "engine/settings.h"

namespace ombrisk {

struct ImageReply {
  std::shared_ptr<const Bytes> bytes;
  RenderStats stats;
};

// Adds the source resolution to PNG output when the settings keep it and the source has one;
// otherwise returns its input. `stats.bytes` follows the new length.
ImageReply apply_keep_dpi(ImageReply image, const std::optional<Dpi>& dpi,
                          const Settings& settings);

// {"bytes":…,"colors":…,"quality":…,"millis":…,"width":…,"height":…}
std::string render_stats_json(const RenderStats& stats);

// 4-byte little-endian length of the statistics text, the text, then the image file.
Bytes render_frame(const RenderStats& stats, std::span<const std::uint8_t> image);

// Adds an entry under the document lock: a new label goes to the back of the order, evicting the
// oldest beyond the limit; a known label only has its value replaced.
void insert_render(Document& doc, const std::string& label, CachedRender entry);

}  // namespace ombrisk
