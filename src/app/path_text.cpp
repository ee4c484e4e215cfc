/*
 * Converts paths to page text with invalid UTF-8 replaced; a last component of "." or ".." gives
 * empty text.
 */
#include "app/path_text.h"

#include "base/utf8.h"

namespace ombrisk {

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::string path_name_text(const std::filesystem::path& path) {
  const auto name = path.filename();
  if (name == "." || name == "..") return {};
  return path_text(name);
}

}  // namespace ombrisk
