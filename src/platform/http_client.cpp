#include "platform/http_client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/ascii.h"

namespace ombrisk {
namespace {

struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// Global set-up is not safe to race with other threads' first use; do it once, for the process.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) std::abort();
  });
}

// What arrives while the exchange runs.
struct Exchange {
  std::size_t max_body = 0;
  std::string body;
  bool body_too_large = false;
  // Header blocks: a status line, fields, a blank line. A block that curl will follow (a redirect
  // with a location) or an interim 1xx is not the answer.
  long block_status = 0;
  bool block_has_location = false;
  bool final_headers = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (starts_with_ignoring_case(line, "http/")) {
    ex.block_status = 0;
    ex.block_has_location = false;
    const auto space = line.find(' ');
    if (space != std::string_view::npos) ex.block_status = std::atol(line.data() + space + 1);
  } else if (starts_with_ignoring_case(line, "location:")) {
    ex.block_has_location = true;
  } else if (line == "\r\n" || line == "\n") {
    const bool interim = ex.block_status >= 100 && ex.block_status < 200;
    const bool followed = ex.block_status >= 300 && ex.block_status < 400 && ex.block_has_location;
    ex.final_headers = !interim && !followed;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  if (ex.body.size() + n > ex.max_body) {
    ex.body_too_large = true;
    return 0;  // ends the transfer with a write error
  }
  ex.body.append(data, n);
  return n;
}

template <class T>
void set(CURL* h, CURLoption option, T value) {
  // Options set here are all supported by the libcurl the program is built against; a failure
  // would be a build fault, not a runtime condition.
  curl_easy_setopt(h, option, value);
}

}  // namespace

Result<HttpResponse> http_send(const HttpRequest& request) {
  global_init();
  Easy easy(curl_easy_init());
  if (!easy) return fail("could not start an HTTP client");
  CURL* h = easy.get();

  char error_text[CURL_ERROR_SIZE] = {};
  Exchange ex;
  ex.max_body = request.max_body;

  set(h, CURLOPT_ERRORBUFFER, error_text);
  set(h, CURLOPT_URL, request.url.c_str());
  set(h, CURLOPT_NOSIGNAL, 1L);
  set(h, CURLOPT_PROTOCOLS_STR, "http,https");
  set(h, CURLOPT_FOLLOWLOCATION, 1L);
  set(h, CURLOPT_MAXREDIRS, 10L);
  // A secure start never continues over plain http.
  const bool secure = starts_with_ignoring_case(request.url, "https:");
  set(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  set(h, CURLOPT_SSL_VERIFYPEER, 1L);
  set(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) set(h, CURLOPT_CAINFO, request.ca_file.c_str());
  set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
  set(h, CURLOPT_ACCEPT_ENCODING, "");  // every decoding libcurl has; the cap counts decoded bytes
  if (!request.user_agent.empty()) set(h, CURLOPT_USERAGENT, request.user_agent.c_str());

  HeaderList headers;
  auto add_header = [&](const std::string& line) {
    curl_slist* head = curl_slist_append(headers.get(), line.c_str());
    if (!head) return false;
    if (!headers) headers.reset(head);  // the head stays the same after the first append
    return true;
  };
  for (const auto& [name, value] : request.headers)
    if (!add_header(name + ": " + value)) return fail("out of memory");
  if (request.method == "POST") {
    // No wait for an interim 100 before large bodies.
    if (!add_header("Expect:")) return fail("out of memory");
    set(h, CURLOPT_POST, 1L);
    set(h, CURLOPT_POSTFIELDS, request.body.data());
    set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    set(h, CURLOPT_HTTPGET, 1L);
  }
  if (headers) set(h, CURLOPT_HTTPHEADER, headers.get());

  set(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's answer is not the server's
  set(h, CURLOPT_HEADERFUNCTION, on_header);
  set(h, CURLOPT_HEADERDATA, &ex);
  set(h, CURLOPT_WRITEFUNCTION, on_body);
  set(h, CURLOPT_WRITEDATA, &ex);

  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  auto error_message = [&] {
    return error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(rc));
  };

  if (rc == CURLE_OK) return HttpResponse{status, std::move(ex.body), std::nullopt};
  if (!ex.final_headers || status == 0) return fail(error_message());
  // The answer's status came, its body did not come whole.
  HttpResponse out{status, std::move(ex.body), std::nullopt};
  out.body_error = ex.body_too_large
                       ? "the reply is larger than " + std::to_string(request.max_body) + " bytes"
                       : error_message();
  return out;
}

}  // namespace ombrisk
