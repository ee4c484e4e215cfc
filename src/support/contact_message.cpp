#include "support/contact_message.h"

#include <array>

#include "base/json.h"
#include "base/utf8.h"
#include "platform/http_client.h"

namespace ombrisk {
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
  if (request.details && !is_blank(log)) body["log"] = log;
  if (image_base64) body["image"] = Json{{"data", *image_base64}};
  return to_compact(body);
}

Status post_contact(const NetConfig& config, const AppIdentity& identity, std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.url = config.support_url + "/api/contact";
  request.headers = {{"Content-Type", "application/json"}};
  request.user_agent = support_user_agent(identity);
  request.body = std::move(body);
  request.time_limit = config.support_time_limit;
  request.max_body = kContactReplyMaxBytes;
  request.ca_file = config.ca_file;
  const auto response = http_send(request);
  if (!response)
    return fail("There seems to be no connection. " + general_failure_text(config.support_email));

  // A body that cannot be read or parsed counts as null.
  Json reply;
  if (!response->body_error) reply = Json::parse(response->body, nullptr, false);
  const bool is_object = reply.is_object();
  if (response->status >= 200 && response->status <= 299 && is_object) {
    const auto ok = reply.find("ok");
    if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) return {};
  }
  if (is_object) {
    const auto error = reply.find("error");
    if (error != reply.end() && error->is_string()) return fail(error->get<std::string>());
  }
  return fail(general_failure_text(config.support_email));
}

}  // namespace ombrisk
