/*
 * Builds and sends a support message: the texts shown on failure, a user agent made from the app
 * identity, Unicode-aware trimming of the person's text, the JSON body, and the POST to the
 * support service. trim_white_space walks UTF-8 by hand with decode_one and last_start, and a
 * malformed byte simply stops the trimming. contact_body trims the name, email and message, then
 * copies the identity and the screenshots in a fixed key order. It adds the log and the image only
 * when they apply. post_contact sends that body and turns the reply into nothing on success, or
 * into a text to show.
 */
#include "support/contact_message.h"

#include <array>

#include <nlohmann/json.hpp>

#include "platform/http_client.h"

namespace ombrisk {
namespace {

using Json = nlohmann::ordered_json;

// Unicode White_Space beyond ASCII.
constexpr std::array<char32_t, 19> kWideSpaces = {
    0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_space(char32_t c) {
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return true;
  for (char32_t w : kWideSpaces)
    if (c == w) return true;
  return false;
}

// Length of the UTF-8 sequence at the start of `s` and its code point; invalid bytes count as one
// byte that is not white space.
std::size_t decode_one(std::string_view s, char32_t& c) {
  const auto b = static_cast<unsigned char>(s[0]);
  // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
  // 11110xxx is 4; a continuation byte, or any byte from 0xF8 up, gives 0.
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  // A bad lead byte, or a sequence cut off by the end of s, counts as one byte decoding to U+FFFD,
  // which is not white space, so trimming stops there.
  if (n == 0 || n > s.size()) {
    c = 0xFFFD;
    return 1;
  }
  // 0x7F >> n keeps the lead byte's payload bits (0x1F, 0x0F, 0x07 for n of 2, 3, 4); for E3 80 80
  // the loop gives 3, then 0xC0, then 0x3000, which is in kWideSpaces.
  c = n == 1 ? b : (b & (0x7F >> n));
  for (std::size_t i = 1; i < n; ++i) {
    const auto cont = static_cast<unsigned char>(s[i]);
    if ((cont & 0xC0) != 0x80) {
      c = 0xFFFD;
      return 1;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  return n;
}

// Where the last code point of `s` starts.
std::size_t last_start(std::string_view s) {
  // s must not be empty, since s.size() - 1 would wrap; the loop steps back over at most three
  // continuation bytes and never past index 0.
  std::size_t i = s.size() - 1;
  while (i > 0 && s.size() - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string general_failure_text(std::string_view support_email) {
  return "Your message could not be sent. Please try again, or email " +
         std::string(support_email) + ".";
}

std::string too_many_screenshots_text() {
  return "At most " + std::to_string(kMaxScreenshots) + " screenshots can be sent.";
}

std::string image_gone_text() {
  return "The image isn't open any more, so it can't be sent. Untick it, or open it again and "
         "reopen Contact Support.";
}

std::string image_too_large_text(std::string_view support_email) {
  return "The image is too large to send; untick it and email it to " + std::string(support_email) +
         " instead.";
}

std::string support_user_agent(const AppIdentity& identity) {
  return "Ombrisk/" + identity.app_version + " (" + identity.os + ")";
}

std::string_view trim_white_space(std::string_view text) {
  char32_t c = 0;
  while (!text.empty()) {
    const std::size_t n = decode_one(text, c);
    if (!is_space(c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    const std::size_t start = last_start(text);
    // The tail is removed only when the code point decoded from start covers exactly the bytes to
    // the end and is white space; a stray continuation byte or a cut-off sequence at the end stops
    // the trimming.
    if (decode_one(text.substr(start), c) != text.size() - start || !is_space(c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string contact_body(const AppIdentity& identity, const Request& request, std::string_view log,
                         const std::optional<std::string>& image_base64) {
  Json body = Json::object();
  body["source"] = "app";
  body["name"] = trim_white_space(request.name);
  body["email"] = trim_white_space(request.email);
  body["message"] = trim_white_space(request.message);
  body["app_version"] = identity.app_version;
  body["os"] = identity.os;
  body["install_id"] = identity.install_id;
  body["website"] = "";
  Json shots = Json::array();
  for (const auto& s : request.screenshots) {
    Json shot = Json::object();
    shot["name"] = s.name;
    shot["type"] = s.type;
    shot["data"] = s.data;
    shots.push_back(std::move(shot));
  }
  body["screenshots"] = std::move(shots);
  // The log key appears only when details was asked for and the log holds something besides white
  // space.
  if (request.details && !is_blank(log)) body["log"] = log;
  if (image_base64) body["image"] = Json{{"data", *image_base64}};
  // Indent -1 gives compact output, false keeps non-ASCII text unescaped, and
  // error_handler_t::replace puts U+FFFD in place of invalid UTF-8 instead of throwing, so
  // malformed text in the person's fields still yields a body.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> post_contact(const NetConfig& config, const AppIdentity& identity,
                                        std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.url = config.support_url + "/api/contact";
  request.headers = {{"Content-Type", "application/json"}};
  request.user_agent = support_user_agent(identity);
  request.body = std::move(body);
  request.time_limit = config.support_time_limit;
  request.max_body = kContactReplyMaxBytes;
  request.ca_file = config.ca_file;
  // Getting no response at all is reported as having no connection, followed by the general text.
  const auto response = http_send(request);
  if (!response)
    return "There seems to be no connection. " + general_failure_text(config.support_email);

  // A body that cannot be read or parsed counts as null.
  Json reply;
  // With exceptions off, bad JSON parses to a discarded value, which is not an object, so it falls
  // through to the general text.
  if (!response->body_error) reply = Json::parse(response->body, nullptr, false);
  const bool is_object = reply.is_object();
  // Success needs all three: a 2xx status, an object body and a boolean "ok" that is true; a 200
  // with "ok": false, or with the string "true", is a failure.
  if (response->status >= 200 && response->status <= 299 && is_object) {
    const auto ok = reply.find("ok");
    if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) return std::nullopt;
  }
  // An object's string "error" is shown as given, whatever the status, and that includes a 2xx
  // reply without ok set to true.
  if (is_object) {
    const auto error = reply.find("error");
    if (error != reply.end() && error->is_string()) return error->get<std::string>();
  }
  return general_failure_text(config.support_email);
}

}  // namespace ombrisk
