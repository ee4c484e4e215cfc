#pragma once
// Whether a client's program is on this machine: its desktop entry, or its command in the
// folders where such commands are usually installed and on PATH.
#include <filesystem>
#include <optional>
#include <vector>

#include "clients/catalogue.h"

namespace ombrisk::clients {

namespace fs = std::filesystem;

struct PresenceSearch {
  std::vector<std::filesystem::path> command_dirs;  // in search order
  std::vector<std::filesystem::path> data_dirs;     // XDG data folders, for desktop entries
};

// The folders to search, read from the environment now.
PresenceSearch presence_search(const std::optional<std::filesystem::path>& home);

// Installed with the desktop entry's path, Installed without a path (only the command found),
// or, when nothing is found, Unknown for a client that may be installed where the search
// cannot see or that has no desktop entry to look for, and Missing otherwise.
AppPresence find_presence(const ClientRow& row, const PresenceSearch& search);

}  // namespace ombrisk::clients
