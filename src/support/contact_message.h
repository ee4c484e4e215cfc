#pragma once
// A support message: the body posted to the product web site's contact endpoint, and what the
// service's reply means for the person who sent it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net_config.h"
#include "support/app_identity.h"
#include "support/support_request.h"

namespace ombrisk {

inline constexpr std::size_t kMaxScreenshots = 3;
inline constexpr std::uint64_t kMaxImageBytes = 3'000'000;
inline constexpr std::uint64_t kMaxAttachedBytes = 4'000'000;  // checked by the page only
// The service answers with a small JSON object; anything longer is not such an answer.
inline constexpr std::size_t kContactReplyMaxBytes = 1u << 20;

std::string general_failure_text(std::string_view support_email);
std::string too_many_screenshots_text();
std::string image_gone_text();
std::string image_too_large_text(std::string_view support_email);

// "Ombrisk/1.0.2 (Linux (x86_64))".
std::string support_user_agent(const AppIdentity& identity);

// True when the text holds nothing but white space (Unicode's White_Space, in UTF-8).
bool is_blank(std::string_view text);
// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

// The contact body as compact JSON. `log` is the stored diagnostics (sent only when asked for and
// not blank); `image_base64` the open image's file, when it is to be attached.
std::string contact_body(const AppIdentity& identity, const Request& request, std::string_view log,
                         const std::optional<std::string>& image_base64);

// Posts the body and reads the reply: nothing when the service accepted the message, else the
// text to show.
std::optional<std::string> post_contact(const NetConfig& config, const AppIdentity& identity,
                                        std::string body);

}  // namespace ombrisk
