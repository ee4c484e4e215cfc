/*
 * Saves the open document to a path with the given settings. The source DPI and either the cached
 * render for the same settings label or the shared image are taken under the document lock. Then a
 * blocking job writes them, encoding first when there was no cached render. Cached bytes get the
 * DPI through apply_keep_dpi, while a fresh encode receives the DPI directly. The reply gives the
 * path and the number of bytes written.
 */
#include "app/commands/arguments.h"
#include "app/commands/image.h"
#include "app/commands/render.h"
#include "app/path_text.h"
#include "engine/settings_label.h"
#include "platform/write_atomic.h"

namespace ombrisk {

Result<SaveImageArgs> decode_save_image(const Json& args) {
  ArgReader r("save_image", args);
  SaveImageArgs out;
  out.doc_id = r.u64("docId");
  out.settings = r.settings("settings");
  out.path = r.path("path");
  out.image_optim = r.boolean("imageOptim");
  if (!r.ok()) return r.error();
  return out;
}

namespace {

// Held by a shared pointer so the blocking job and its copies share one record.
struct SaveInput {
  std::string path;
  Settings settings;
  std::optional<Dpi> dpi;
  // Exactly one of `cached` and `image` is set by save_image_task.
  std::shared_ptr<const Bytes> cached;  // a render with the same label, when there is one
  std::shared_ptr<const Image> image;
};

// Encodes on a miss (never cancelled), adds the DPI when asked, writes. The reply text on
// failure.
Result<std::uint64_t> save_blocking(const SaveInput& in) {
  std::shared_ptr<const Bytes> bytes;
  if (in.cached) {
    // Stats are left empty: only the bytes are used, and the written size comes from them.
    bytes = apply_keep_dpi({in.cached, {}}, in.dpi, in.settings).bytes;
  } else {
    // A default Cancel has no generation, so later render calls cannot stop a save.
    auto encoded = compress(in.image->view(), in.settings, Cancel{}, in.dpi);
    if (!encoded) return fail(encode_error_string(encoded.error()));
    bytes = std::make_shared<const Bytes>(std::move(encoded->bytes));
  }
  // A failed write replies with the path in readable form and the system's message.
  if (auto ec = write_atomic(in.path, *bytes)) {
    return fail("Couldn't save " + path_text(in.path) + ": " + ec.message());
  }
  return static_cast<std::uint64_t>(bytes->size());
}

}  // namespace

void save_image_task(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_save_image(call.args);
  if (!args) return reply.error(args.error());
  const std::string label = settings_label(args->settings);
  auto in = std::make_shared<SaveInput>();
  in->path = args->path;
  in->settings = args->settings;
  {
    std::lock_guard lock(ctx.state.document_mutex);
    const auto& doc = ctx.state.document;
    if (!doc || doc->id != args->doc_id) return reply.error("No image open.");
    in->dpi = doc->dpi;
    // The label is made from the same settings, so a hit holds exactly the bytes a render would
    // produce.
    if (auto hit = doc->render_cache.find(label); hit != doc->render_cache.end()) {
      in->cached = hit->second.bytes;
    } else {
      in->image = doc->image;
    }
  }
  spawn_blocking(
      ctx.tasks, ctx.blocking, [in] { return save_blocking(*in); },
      [reply, path = args->path](Outcome<Result<std::uint64_t>> outcome) {
        if (!outcome.value) return reply.error(outcome.failure);
        if (!outcome.value->ok()) return reply.error(outcome.value->error());
        Json saved = Json::object();
        saved["path"] = path;
        saved["bytes"] = **outcome.value;
        // Always false: no external optimiser is started from this handler.
        saved["imageOptimLaunched"] = false;
        reply.json(std::move(saved));
      });
}

}  // namespace ombrisk
