#include "platform/app_data_dir.h"

#include <cstdlib>

namespace ombrisk {

std::filesystem::path app_data_dir() {
  if (const char* appdata = std::getenv("APPDATA")) return appdata;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "") / ".config";
}

}  // namespace ombrisk
