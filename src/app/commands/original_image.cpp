/*
 * Answers a request for the source image of the open document. When the stored file can be shown
 * as it is and no trim or resize is asked, its bytes are returned directly. Otherwise the decoded
 * image is optionally trimmed or resized and encoded as PNG on the blocking pool. The document's
 * shared buffers are copied under the lock, so the work does not depend on the document staying
 * open.
 */
#include "app/commands/arguments.h"
#include "app/commands/image.h"
#include "engine/save/png.h"
#include "engine/transform/transform.h"

namespace ombrisk {

Result<OriginalImageArgs> decode_original_image(const Json& args) {
  ArgReader r("original_image", args);
  OriginalImageArgs out;
  out.doc_id = r.u64("docId");
  out.settings = r.optional_settings("settings");
  if (!r.ok()) return r.error();
  return out;
}

namespace {

// A lossless PNG of the (trimmed, resized) source, always with fast compression.
Result<Bytes> original_image_blocking(const Image& source,
                                      const std::optional<Settings>& settings) {
  // With no settings, or when the transform returns nothing, the untouched source is encoded.
  const std::optional<Image> transformed =
      settings ? transform_if_needed(source.view(), *settings) : std::nullopt;
  const Image& image = transformed ? *transformed : source;
  return encode_png_rgba(image, Compression::Fast);
}

}  // namespace

void original_image_task(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_original_image(call.args);
  if (!args) return reply.error(args.error());
  // Shared references taken under the lock keep both buffers alive after a close or a new open.
  std::shared_ptr<const Bytes> bytes;
  std::shared_ptr<const Image> image;
  bool web_displayable = false;
  {
    std::lock_guard lock(ctx.state.document_mutex);
    const auto& doc = ctx.state.document;
    if (!doc || doc->id != args->doc_id) return reply.error("No image open.");
    bytes = doc->bytes;
    image = doc->image;
    web_displayable = doc->web_displayable;
  }
  const auto& settings = args->settings;
  // Fast path: other settings fields such as format or quality do not matter here, only trim and
  // resize.
  if (web_displayable && (!settings || (!settings->trim && !settings->resize))) {
    return reply.bytes(*bytes);
  }
  spawn_blocking(
      ctx.tasks, ctx.blocking,
      [image, settings] { return original_image_blocking(*image, settings); },
      [reply](Outcome<Result<Bytes>> outcome) {
        if (!outcome.value) return reply.error(outcome.failure);
        if (!outcome.value->ok()) return reply.error(outcome.value->error());
        reply.bytes(std::move(**outcome.value));
      });
}

}  // namespace ombrisk
