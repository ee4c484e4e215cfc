#pragma once
// Downloading the change log of a release from the code host.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/result.h"
#include "platform/net_config.h"

namespace ombrisk {

// A change log is a few kilobytes; a reply beyond this is not one, and is not read further.
inline constexpr std::size_t kChangelogMaxBytes = 4u << 20;

// The release's change-log text, unchanged, or one of the fetch's error texts.
Result<std::string> fetch_changelog(std::string_view version, const NetConfig& config);

}  // namespace ombrisk
