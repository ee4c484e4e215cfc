/*
 * Handlers for the contact-support window. Showing stores the page's context in the shared support
 * slot and then focuses an existing window or builds a hidden one near the main window. The
 * details call reads that slot back with the identity and, when its document is still open, facts
 * about the image. Sending checks the screenshot count and the attached image under the document
 * lock. It then base64-encodes the file and posts the message on the blocking pool, so the lock is
 * never held during the network exchange. The request record is moved into the job.
 */
#include "app/commands/support.h"

#include "app/commands/arguments.h"
#include "platform/net_config.h"
#include "support/app_identity.h"
#include "support/base64.h"
#include "support/contact_message.h"

namespace ombrisk {

Result<ShowSupportArgs> decode_show_support(const Json& args) {
  ArgReader r("show_support", args);
  // The "context" field is turned into a Context by deserialize_context; any failure is reported
  // by the reader.
  ShowSupportArgs out{r.record("context", deserialize_context)};
  if (!r.ok()) return r.error();
  return out;
}

Result<SendSupportArgs> decode_send_support(const Json& args) {
  ArgReader r("send_support", args);
  SendSupportArgs out{r.record("request", deserialize_request)};
  if (!r.ok()) return r.error();
  return out;
}

namespace {

// Label of the one support window; checking for it by this label keeps a second copy from being
// built.
constexpr std::string_view kSupportLabel = "support";

WindowSpec support_window(ShellPort& shell) {
  WindowSpec w;
  w.label = kSupportLabel;
  w.page = "support.html";
  w.title = "Contact Support";
  w.size = {560, 640};
  w.min_size = WindowSize{440, 420};
  // Placed beside the main window when a position can be found for it; otherwise centred on the
  // screen.
  if (auto at = place_near_main(shell.window_frame("main"), w.size.width, w.size.height)) {
    w.placement = Placement::At;
    w.position = *at;
  } else {
    w.placement = Placement::Centred;
  }
  w.minimizable = false;
  w.maximizable = false;
  w.visible = false;  // its page shows it once laid out
  // If the page never shows the window, it is shown anyway after three seconds.
  w.show_if_hidden_after = std::chrono::seconds(3);
  return w;
}

}  // namespace

void show_support_task(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_show_support(call.args);
  if (!args) return reply.error(args.error());
  // Stored first, so the page finds it even when the window cannot be built.
  ctx.support.replace(std::move(args->context));
  if (ctx.shell.window_exists(kSupportLabel)) {
    ctx.shell.bring_to_front(kSupportLabel);
    // No payload is sent: the new context is already in the support slot.
    ctx.shell.emit_to(kSupportLabel, "support-context", nullptr);
    return reply.json(nullptr);
  }
  if (const Status opened = ctx.shell.open_window(support_window(ctx.shell)); !opened)
    return reply.error(opened.error());
  reply.json(nullptr);
}

void support_details(AppContext& ctx, const Call&, Responder reply) {
  const AppIdentity identity = app_identity();
  const Context context = ctx.support.copy();
  Json image = nullptr;
  // The image facts stay null when the context names no document or another one is now open.
  if (context.doc_id) {
    std::lock_guard lock(ctx.state.document_mutex);
    const auto& doc = ctx.state.document;
    if (doc && doc->id == *context.doc_id) {
      // A document without stored file bytes reports a size of 0 and is never too large.
      const std::uint64_t size = doc->bytes ? doc->bytes->size() : 0;
      image = Json::object();
      image["format"] = doc->format;
      image["width"] = doc->image->width;
      image["height"] = doc->image->height;
      image["bytes"] = size;
      image["too_large"] = size > kMaxImageBytes;
    }
  }
  Json out = Json::object();
  out["app_version"] = identity.app_version;
  out["os"] = identity.os;
  out["install_id"] = identity.install_id;
  out["diagnostics"] = context.diagnostics;
  out["image"] = std::move(image);
  out["max_image_bytes"] = kMaxImageBytes;
  out["max_attached_bytes"] = kMaxAttachedBytes;
  reply.json(std::move(out));
}

void send_support_task(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_send_support(call.args);
  if (!args) return reply.error(args.error());
  const AppIdentity identity = app_identity();
  const Context context = ctx.support.copy();
  const NetConfig config = net_config();
  Request& request = args->request;
  // Checked before any lock or encoding, so an oversized request costs nothing.
  if (request.screenshots.size() > kMaxScreenshots) return reply.error(too_many_screenshots_text());

  // The file as it was read at open: a shared reference under the lock, never a second read.
  std::shared_ptr<const Bytes> image;
  if (request.image) {
    {
      std::lock_guard lock(ctx.state.document_mutex);
      const auto& doc = ctx.state.document;
      // Only the document named in the stored context counts; a later open of another file gives
      // no image.
      if (context.doc_id && doc && doc->id == *context.doc_id) image = doc->bytes;
    }
    if (!image) return reply.error(image_gone_text());
    // The reply names the support address so the user can send the file another way.
    if (image->size() > kMaxImageBytes)
      return reply.error(image_too_large_text(config.support_email));
  }

  // Encoding and the exchange run without any lock, on the growing pool.
  spawn_blocking(
      ctx.tasks, ctx.blocking,
      [identity, request = std::move(request), log = context.diagnostics, image, config] {
        std::optional<std::string> image_base64;
        if (image) image_base64 = base64_encode(*image);
        return post_contact(config, identity, contact_body(identity, request, log, image_base64));
      },
      [reply](Outcome<Status> outcome) {
        if (!outcome.value) return reply.error(outcome.failure);
        if (!outcome.value->ok()) return reply.error(outcome.value->error());
        reply.json(nullptr);
      });
}

}  // namespace ombrisk
