#pragma once
// UTF-8 checks for text read from files and file names.
#include <string>
#include <string_view>

namespace ombrisk {

bool is_valid_utf8(std::string_view bytes);

// Each invalid or truncated sequence becomes U+FFFD; valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace ombrisk
