#pragma once
// File names as text for the pages.
#include <filesystem>
#include <string>

namespace ombrisk {

// The path's bytes with every invalid UTF-8 sequence replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The last component as text; "" when the path has none (it ends in a separator, "." or "..").
std::string path_name_text(const std::filesystem::path& path);

}  // namespace ombrisk
