/*
 * Argument records for the image commands, each filled from a call's JSON by its decode function,
 * and the task entry points that take the shared context, the call and a responder. Every record
 * except the open one names its document by `doc_id`, which a task compares with the open document
 * before it acts.
 */
#pragma once
// The document and image commands: open, close, render, original, save, count.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "base/result.h"
#include "engine/settings.h"

namespace ombrisk {

struct OpenImageArgs {
  std::string path;
};
struct RenderArgs {
  std::uint64_t doc_id = 0;
  Settings settings;
};
struct OriginalImageArgs {
  std::uint64_t doc_id = 0;
  // Absent means the source is encoded as it stands, with no trim or resize.
  std::optional<Settings> settings;
};
struct SaveImageArgs {
  std::uint64_t doc_id = 0;
  Settings settings;
  std::string path;
  bool image_optim = false;
};
struct CountColorsArgs {
  std::uint64_t doc_id = 0;
};

Result<OpenImageArgs> decode_open_image(const Json& args);
Result<RenderArgs> decode_render(const Json& args);
Result<OriginalImageArgs> decode_original_image(const Json& args);
Result<SaveImageArgs> decode_save_image(const Json& args);
Result<CountColorsArgs> decode_count_colors(const Json& args);

void open_image_task(AppContext& ctx, const Call& call, Responder reply);
void close_image(AppContext& ctx, const Call& call, Responder reply);
void render_task(AppContext& ctx, const Call& call, Responder reply);
void original_image_task(AppContext& ctx, const Call& call, Responder reply);
void save_image_task(AppContext& ctx, const Call& call, Responder reply);
void count_colors_task(AppContext& ctx, const Call& call, Responder reply);

}  // namespace ombrisk
