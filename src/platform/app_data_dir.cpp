/*
 * Finds the user's home and application-data folders from environment variables, falling back to
 * the password database, and rejects any folder that is not absolute.
 */
#include "platform/app_data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace ombrisk {
namespace {

std::optional<std::filesystem::path> absolute_or_nothing(std::filesystem::path path) {
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::string password_database_home() {
  // The sysconf hint may be -1; then 4096 bytes are tried first.
  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  // On ERANGE the buffer doubles (4096, 8192, 16384 and so on) and stops growing once it reaches 1
  // MiB.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  // No entry gives an empty string, which absolute_or_nothing turns into nothing.
  return found && found->pw_dir ? found->pw_dir : "";
}

}  // namespace

std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  return absolute_or_nothing(home && *home ? std::string(home) : password_database_home());
}

std::optional<std::filesystem::path> app_data_dir() {
  // A set APPDATA is final even when it is empty or relative; unlike XDG_CONFIG_HOME, it never
  // falls through.
  if (const char* appdata = std::getenv("APPDATA")) return absolute_or_nothing(appdata);
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    if (auto config = absolute_or_nothing(xdg)) return config;
  }
  auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / ".config";
}

}  // namespace ombrisk
