/*
 * Renders the open document with the given settings and replies with a frame made of a length,
 * statistics JSON and the encoded file. A per-document cache keyed by the settings label is
 * checked under the document lock, and a hit is answered at once. On a miss the shared image is
 * encoded on the blocking pool with a cancel token built from a generation ticket, so that later
 * render calls can stop earlier work. The result is cached only if the same document is still
 * open. DPI is never part of cached bytes: it is added to each reply by apply_keep_dpi, which
 * saving also uses.
 */
#include "app/commands/render.h"

#include <cstring>

#include "app/commands/arguments.h"
#include "app/commands/image.h"
#include "engine/save/dpi.h"
#include "engine/settings_label.h"

namespace ombrisk {

Result<RenderArgs> decode_render(const Json& args) {
  ArgReader r("render", args);
  RenderArgs out;
  out.doc_id = r.u64("docId");
  out.settings = r.settings("settings");
  if (!r.ok()) return r.error();
  return out;
}

namespace {

// Turns an empty optional into JSON null and a present one into its value.
Json optional_json(const auto& v) { return v ? Json(*v) : Json(nullptr); }

void reply_frame(const Responder& reply, const ImageReply& image) {
  reply.bytes(render_frame(image.stats, *image.bytes));
}

}  // namespace

ImageReply apply_keep_dpi(ImageReply image, const std::optional<Dpi>& dpi,
                          const Settings& settings) {
  // Without a kept DPI the cached buffer itself is returned, with no copy.
  if (!keeps_dpi(settings, dpi)) return image;
  auto with_dpi = std::make_shared<const Bytes>(png_with_dpi(*image.bytes, dpi->x, dpi->y));
  // The reported size follows the rewritten file, which is larger than the cached one.
  image.stats.bytes = with_dpi->size();
  image.bytes = std::move(with_dpi);
  return image;
}

std::string render_stats_json(const RenderStats& stats) {
  Json out = Json::object();
  out["bytes"] = stats.bytes;
  out["colors"] = optional_json(stats.colors);
  out["quality"] = optional_json(stats.quality);
  out["millis"] = stats.millis;
  out["width"] = stats.width;
  out["height"] = stats.height;
  return to_compact(out);
}

Bytes render_frame(const RenderStats& stats, std::span<const std::uint8_t> image) {
  const std::string text = render_stats_json(stats);
  // The length field is 32 bits, so statistics text must stay under 4 GiB.
  const auto n = static_cast<std::uint32_t>(text.size());
  Bytes frame(4 + text.size() + image.size());
  // Least significant byte first: a text of 300 bytes gives 0x2C, 0x01, 0x00, 0x00.
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<std::uint8_t>(n >> (8 * i));
  std::memcpy(frame.data() + 4, text.data(), text.size());
  // Skipped for an empty image, where the data pointer may be null.
  if (!image.empty()) std::memcpy(frame.data() + 4 + text.size(), image.data(), image.size());
  return frame;
}

void insert_render(Document& doc, const std::string& label, CachedRender entry) {
  auto [it, inserted] = doc.render_cache.insert_or_assign(label, std::move(entry));
  // A replaced label keeps its old place, so eviction goes by first insertion, not by last use.
  if (!inserted) return;
  doc.cache_order.push_back(label);
  // With the limit at N, the (N+1)th distinct label evicts the label inserted earliest.
  while (doc.cache_order.size() > kRenderCacheLimit) {
    doc.render_cache.erase(doc.cache_order.front());
    doc.cache_order.pop_front();
  }
}

void render_task(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_render(call.args);
  if (!args) return reply.error(args.error());
  const std::uint64_t doc_id = args->doc_id;
  const Settings settings = args->settings;
  std::string label = settings_label(settings);
  // Every call takes a ticket before it looks at anything, refused and cached ones included.
  const std::uint64_t ticket = ctx.state.render_generation->fetch_add(1) + 1;

  std::shared_ptr<const Image> image;
  std::optional<Dpi> dpi;
  {
    std::unique_lock lock(ctx.state.document_mutex);
    auto& doc = ctx.state.document;
    // A different or closed document answers "superseded", the same word a page sees for stale
    // work.
    if (!doc || doc->id != doc_id) return reply.error("superseded");
    if (auto hit = doc->render_cache.find(label); hit != doc->render_cache.end()) {
      ImageReply image = apply_keep_dpi({hit->second.bytes, hit->second.stats}, doc->dpi, settings);
      // The lock is released before the reply is sent, so a slow responder never holds up other
      // commands.
      lock.unlock();
      return reply_frame(reply, image);
    }
    image = doc->image;
    dpi = doc->dpi;
  }

  const Cancel cancel(ctx.state.render_generation, ticket);
  spawn_blocking(
      ctx.tasks, ctx.blocking,
      // The DPI stays out of the cached bytes: it is added to each reply.
      [image, settings, cancel] { return compress(image->view(), settings, cancel, std::nullopt); },
      [ctx, reply, doc_id, settings, dpi,
       label = std::move(label)](Outcome<Result<Encoded, EncodeError>> outcome) {
        if (!outcome.value) return reply.error(outcome.failure);
        if (!outcome.value->ok()) return reply.error(encode_error_string(outcome.value->error()));
        Encoded& encoded = **outcome.value;
        CachedRender entry{std::make_shared<const Bytes>(std::move(encoded.bytes)), encoded.stats};
        ImageReply image;
        {
          std::lock_guard lock(ctx.state.document_mutex);
          auto& doc = ctx.state.document;
          // A close or reopen during encoding only skips caching; the reply is still sent.
          if (doc && doc->id == doc_id) insert_render(*doc, label, entry);
          // Uses the DPI read at the start, not the current document's.
          image = apply_keep_dpi({entry.bytes, entry.stats}, dpi, settings);
        }
        reply_frame(reply, image);
      });
}

}  // namespace ombrisk
