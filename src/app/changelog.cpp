/*
 * Fetches a release's change log over HTTP and answers the fetch_changelog command with it. The
 * task decodes the version and runs fetch_changelog on the blocking pool. fetch_changelog checks
 * the version text and builds the URL from the configured base. It sends the request with a time
 * limit, a body cap and a CA file, and accepts only a 2xx reply whose body starts with the
 * changelog heading. Each failure has its own text, which the completion handler sends back as the
 * error reply.
 */
#include "app/changelog.h"

#include "app/args.h"
#include "app/commands.h"
#include "platform/http_client.h"

namespace ombrisk {
namespace {

// Letters, digits, dots and hyphens only: the version becomes part of a path.
bool is_version_text(std::string_view v) {
  // An empty version is refused before any request is made.
  if (v.empty()) return false;
  for (const char c : v) {
    // Example: "1.4.0-beta" passes, while "../x" fails at the '/'.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool looks_like_changelog(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r\n\f\v");
  // Leading whitespace is skipped; an empty or all-whitespace body gives npos and is refused.
  return start != std::string_view::npos && text.substr(start).starts_with("# Changelog");
}

}  // namespace

Result<std::string> fetch_changelog(std::string_view version, const NetConfig& config) {
  if (!is_version_text(version)) return fail("not a version number");
  HttpRequest request;
  // Example: version 2.1.0 gives the configured base followed by
  // "/the-quorvane/ombrisk/-/raw/v2.1.0/CHANGELOG.md".
  request.url = config.changelog_url + "/the-quorvane/ombrisk/-/raw/v" + std::string(version) +
                "/CHANGELOG.md";
  request.time_limit = config.changelog_time_limit;
  request.max_body = kChangelogMaxBytes;
  request.ca_file = config.ca_file;
  auto response = http_send(request);
  // A transport failure, such as no connection or timeout, surfaces here as the response error.
  if (!response) return fail("could not load the changelog: " + response.error());
  // Any status outside 200 to 299 fails, with the status text in the message.
  if (response->status < 200 || response->status > 299)
    return fail("could not load the changelog (" + http_status_text(response->status) + ")");
  // A body that was cut off or unreadable is refused even after a 2xx status.
  if (response->body_error) return fail("could not read the changelog: " + *response->body_error);
  if (!looks_like_changelog(response->body)) return fail("the changelog was not returned");
  return std::move(response->body);
}

void fetch_changelog_task(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_fetch_changelog(call.args);
  if (!args) return reply.error(args.error());
  // The wait for the code host belongs to the growing pool, not to the few task threads.
  spawn_blocking(
      ctx.tasks, ctx.blocking,
      [version = std::move(args->version)] { return fetch_changelog(version, net_config()); },
      [reply](Outcome<Result<std::string>> outcome) {
        // An empty value means the blocking work itself did not finish, and outcome.failure holds
        // the reason.
        if (!outcome.value) return reply.error(outcome.failure);
        // The work ran but fetch_changelog returned one of its error texts.
        if (!*outcome.value) return reply.error(outcome.value->error());
        reply.json(std::move(outcome.value->value()));
      });
}

}  // namespace ombrisk
