#pragma once
// Adding, replacing or removing this program's entry in one client's configuration file.
#include <filesystem>
#include <string>
#include <string_view>

#include "clients/client_status.h"
#include "engine/result.h"

namespace ombrisk::clients {

// The client's fresh status, read back from disk, or the message for the user.
Result<Json> set_client_entry(std::string_view id, bool add);

// Creates the missing folders, backs an existing file up once beside it (a failed backup does
// not stop the write), then replaces the file atomically.
Result<bool> write_client_config(const std::filesystem::path& path, std::string_view text);

}  // namespace ombrisk::clients
