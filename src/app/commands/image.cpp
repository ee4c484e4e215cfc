/*
 * Opens and closes the document image. open_image_task decodes the path and loads the file on the
 * blocking pool. Its completion computes the trim box, takes a new id and bumps the render
 * generation, then stores the Document under the document mutex, replacing any earlier one, and
 * replies with a JSON description. close_image bumps the generation and clears the document, so a
 * later count or render with the old id finds no match.
 */
#include <memory>

#include "app/commands/arguments.h"
#include "app/commands/image.h"
#include "app/path_text.h"
#include "engine/load/load.h"
#include "engine/transform/transform.h"

namespace ombrisk {

Result<OpenImageArgs> decode_open_image(const Json& args) {
  ArgReader r("open_image", args);
  OpenImageArgs out{r.path("path")};
  if (!r.ok()) return r.error();
  return out;
}

namespace {

Json opened_image_json(const Document& doc, const std::string& path, std::uint64_t original_size,
                       bool has_alpha, const Box& trim) {
  Json out = Json::object();
  out["id"] = doc.id;
  // Path and name go through the text helpers rather than being sent as raw bytes.
  out["path"] = path_text(path);
  out["name"] = path_name_text(path);
  out["width"] = doc.image->width;
  out["height"] = doc.image->height;
  out["originalSize"] = original_size;
  out["hasAlpha"] = has_alpha;
  out["format"] = doc.format;
  // dpi is null when the file gave none, and is [x, y] otherwise.
  out["dpi"] = doc.dpi ? Json::array({doc.dpi->x, doc.dpi->y}) : Json(nullptr);
  // The trim box is sent as [x, y, width, height].
  out["trim"] = Json::array({trim.x, trim.y, trim.width, trim.height});
  return out;
}

Result<LoadedImage> open_image_blocking(const std::filesystem::path& path) {
  return load_image_file(path);
}

}  // namespace

void open_image_task(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_open_image(call.args);
  if (!args) return reply.error(args.error());
  std::string path = std::move(args->path);
  spawn_blocking(
      ctx.tasks, ctx.blocking, [path] { return open_image_blocking(path); },
      [ctx, path, reply](Outcome<Result<LoadedImage>> outcome) {
        if (!outcome.value) return reply.error(outcome.failure);
        if (!outcome.value->ok()) return reply.error(outcome.value->error());
        // Only reached on success; the loaded image is moved out of the outcome.
        LoadedImage loaded = std::move(**outcome.value);

        const Box trim = trim_box(loaded.view());
        // Number first, generation second, both before the document is stored.
        const std::uint64_t id = ctx.state.next_doc_id.fetch_add(1) + 1;
        ctx.state.render_generation->fetch_add(1);

        Document doc;
        doc.id = id;
        doc.format = loaded.format;
        doc.dpi = loaded.dpi;
        doc.web_displayable = loaded.web_displayable;
        // The byte count must be read before the bytes are moved into the document.
        const std::uint64_t original_size = loaded.bytes.size();
        doc.bytes = std::make_shared<const Bytes>(std::move(loaded.bytes));
        doc.image = std::make_shared<const Image>(std::move(static_cast<Image&>(loaded)));
        Json opened = opened_image_json(doc, path, original_size, loaded.has_alpha, trim);
        {
          std::lock_guard lock(ctx.state.document_mutex);
          // Replaces any earlier document; requests holding its id then receive "superseded".
          ctx.state.document = std::move(doc);
        }
        reply.json(std::move(opened));
      });
}

void close_image(AppContext& ctx, const Call&, Responder reply) {
  // Bumping the generation before clearing matches the open path, where the generation changes
  // before the document is stored.
  ctx.state.render_generation->fetch_add(1);
  {
    std::lock_guard lock(ctx.state.document_mutex);
    ctx.state.document.reset();
  }
  reply.json(nullptr);
}

}  // namespace ombrisk
