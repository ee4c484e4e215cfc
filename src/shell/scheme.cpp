/*
 * Answers every request on the app's own scheme. Asset paths are read from the built-in asset
 * table, while paths under /ipc/ and /shell/ form the bridge from pages to the core and to shell
 * operations. Bridge calls must come from a shell window showing an app page, use POST, and carry
 * a JSON object or no body at all. Replies may be produced on any thread, so reply_to holds a
 * reference to the request and finishes it on the main loop. Every response passes through
 * respond, which adds the same security and caching headers.
 */
#include "shell/scheme.h"

#include <cstring>
#include <memory>

#include "app/dispatcher.h"
#include "base/json.h"
#include "shell/asset_table.h"
#include "shell/main_loop.h"
#include "shell/shell_ops.h"

namespace ombrisk::shell {
namespace {

void respond(WebKitURISchemeRequest* req, int status, const char* reason, const char* mime,
             GBytes* body) {
  // The caller's reference to body is consumed: it is dropped at the end, after the stream has
  // been built on it.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* r =
      webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(r, guint(status), reason);
  webkit_uri_scheme_response_set_content_type(r, mime);
  // The header map replaces what set_content_type recorded: the type goes in here as well.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime);
  // Every response carries these, error replies included: the content policy, no type sniffing,
  // and no caching.
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(r, headers);
  webkit_uri_scheme_request_finish_with_response(req, r);
  g_object_unref(r);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// The string is moved to the heap so the GBytes can point at its data without a copy. The free
// function deletes it when the last reference goes.
GBytes* bytes_of(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
}

void respond_error(WebKitURISchemeRequest* req, int status, const char* reason,
                   const std::string& text) {
  // The error text travels as a JSON string. Example: Not allowed. is sent as "Not allowed." with
  // the quotes.
  respond(req, status, reason, "application/json", bytes_of(to_compact(Json(text))));
}

// Json replies are serialized, and byte replies are sent as octet-stream straight from their own
// buffer. Anything else is taken as a ReplyError and answered with 400.
void finish(WebKitURISchemeRequest* req, Reply reply) {
  if (auto* json = std::get_if<Json>(&reply)) {
    respond(req, 200, "OK", "application/json", bytes_of(to_compact(*json)));
  } else if (auto* bytes = std::get_if<Bytes>(&reply)) {
    auto* owned = new Bytes(std::move(*bytes));
    respond(req, 200, "OK", "application/octet-stream",
            g_bytes_new_with_free_func(
                owned->data(), owned->size(), [](gpointer p) { delete static_cast<Bytes*>(p); },
                owned));
  } else {
    respond_error(req, 400, "Bad Request", std::get<ReplyError>(reply).text);
  }
}

// A reply may come from any thread; the request is finished, and released, on the main loop.
ReplyFn reply_to(WebKitURISchemeRequest* req) {
  g_object_ref(req);
  // The deleter drops the extra reference. The last copy of the reply function may be destroyed on
  // a task thread, and in that case the unref is sent to the main loop.
  std::shared_ptr<WebKitURISchemeRequest> held(req, [](WebKitURISchemeRequest* r) {
    if (on_main_thread()) {
      g_object_unref(r);
    } else {
      post_to_main([r] { g_object_unref(r); });
    }
  });
  return [held](Reply reply) {
    // Posted even when already on the main thread, so the request is never finished inside the
    // handler that received it.
    post_to_main(
        [held, reply = std::move(reply)]() mutable { finish(held.get(), std::move(reply)); });
  };
}

// Copies the whole body into memory in one blocking splice, and the splice flags close both
// streams. With no body, an empty string is returned, which the caller reads as no arguments.
std::string read_body(WebKitURISchemeRequest* req) {
  GInputStream* in = webkit_uri_scheme_request_get_http_body(req);
  if (!in) return {};
  GOutputStream* out = g_memory_output_stream_new_resizable();
  g_output_stream_splice(out, in,
                         GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                  G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                         nullptr, nullptr);
  auto* mem = G_MEMORY_OUTPUT_STREAM(out);
  std::string body(static_cast<const char*>(g_memory_output_stream_get_data(mem)),
                   g_memory_output_stream_get_data_size(mem));
  g_object_unref(out);
  g_object_unref(in);
  return body;
}

bool on_our_origin(const char* uri) {
  const std::string origin = std::string(kOrigin) + "/";
  return uri && std::strncmp(uri, origin.c_str(), origin.size()) == 0;
}

void serve_bridge(GtkShell& shell, WebKitURISchemeRequest* req, std::string_view path) {
  // The calling window is the request's own view, and only our pages may call.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
  ShellWindow* window = view ? shell.find_by_view(view) : nullptr;
  if (!window || !on_our_origin(webkit_web_view_get_uri(view))) {
    return respond_error(req, 403, "Forbidden", "Not allowed.");
  }
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  if (!method || std::strcmp(method, "POST") != 0) {
    return respond_error(req, 405, "Method Not Allowed", "Calls are POST requests.");
  }
  const std::string body = read_body(req);
  Json args = Json::object();
  // An empty body counts as an empty argument object.
  if (!body.empty()) {
    // Repeated keys are kept, so the argument readers can refuse them.
    auto parsed = parse_bounded_json_keeping_repeats(body);
    if (!parsed || !parsed->is_object()) {
      return respond_error(req, 400, "Bad Request", "The arguments must be a JSON object.");
    }
    args = std::move(*parsed);
  }
  // "/ipc/open" is dispatched to the core as the call "open", with the window's label as the
  // caller. The other branch drops the 7 characters of "/shell/".
  if (path.starts_with("/ipc/")) {
    dispatch(shell.ctx(), Call{window->label, std::string(path.substr(5)), std::move(args)},
             reply_to(req));
  } else {
    run_shell_op(shell, *window, path.substr(7), args, Responder(reply_to(req)));
  }
}

void serve_asset(WebKitURISchemeRequest* req, std::string_view path) {
  const Asset* asset = find_asset(path);
  if (!asset) {
    // A page (not a text document), so it shows on the window's own background.
    return respond(req, 404, "Not Found", "text/html; charset=utf-8",
                   bytes_of("<!doctype html><meta charset=utf-8><title>Not found</title>"));
  }
  auto bytes = inflate_asset(*asset);
  // A failure to inflate a known asset is answered with 500 rather than 404.
  if (!bytes) return respond_error(req, 500, "Internal Server Error", "A page is damaged.");
  const std::string mime(asset->mime);
  respond(req, 200, "OK", mime.c_str(), bytes_of(std::move(*bytes)));
}

// Off-origin requests are refused before any path is read. Only the two bridge prefixes reach
// serve_bridge; every other path, "/" included, is an asset lookup.
void on_request(WebKitURISchemeRequest* req, gpointer data) {
  auto& shell = *static_cast<GtkShell*>(data);
  if (!on_our_origin(webkit_uri_scheme_request_get_uri(req))) {
    return respond_error(req, 404, "Not Found", "No such page.");
  }
  const std::string_view path = webkit_uri_scheme_request_get_path(req);
  if (path.starts_with("/ipc/") || path.starts_with("/shell/")) {
    serve_bridge(shell, req, path);
  } else {
    serve_asset(req, path);
  }
}

}  // namespace

void register_scheme(GtkShell& shell) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(shell.context(), scheme.c_str(), on_request, &shell,
                                         nullptr);
  // Registered as secure, so WebKit treats pages on this scheme as a secure origin.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(shell.context()), scheme.c_str());
}

}  // namespace ombrisk::shell
