#pragma once
// UTF-8 checks for text read from files, file names and the protocol.
#include <string>
#include <string_view>

namespace ombrisk {

bool is_valid_utf8(std::string_view bytes);

// Each invalid or truncated sequence becomes U+FFFD; valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// True when the text holds only Unicode White_Space characters (or nothing); false for invalid
// UTF-8.
bool is_blank(std::string_view text);

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace ombrisk
