#pragma once
// One HTTP exchange over libcurl: certificates always checked, a time limit on the whole
// exchange, redirects followed but never from https down to http, and a cap on the body read.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/result.h"

namespace ombrisk {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::string user_agent;
  std::string body;  // sent with POST
  std::chrono::milliseconds time_limit{30000};
  std::size_t max_body = 1 << 20;  // bytes of the reply body kept; more is a body failure
  std::string ca_file;             // trusted certificates; empty means the system's store
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // Set when the status arrived but the body could not be read whole (too large, cut off).
  std::optional<std::string> body_error;
};

// The response, or the client's error text when no status arrived (no connection, TLS, time
// limit, redirect refused). Safe to call from any thread.
Result<HttpResponse> http_send(const HttpRequest& request);

// "Not Found" for 404; nothing for a number with no standard phrase. HTTP/2 carries no phrase on
// the wire, so callers name the status from this table.
std::optional<std::string_view> http_reason_phrase(long status);

// "404 Not Found", or "599 <unknown status code>".
std::string http_status_text(long status);

}  // namespace ombrisk
