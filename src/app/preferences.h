#pragma once
#include <filesystem>
#include <optional>

namespace ombrisk {

// "preferences.json" in the user's program folder; nothing when that folder cannot be named.
std::optional<std::filesystem::path> preferences_path();

}  // namespace ombrisk
