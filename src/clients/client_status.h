#pragma once
// What the settings page shows of each client: whether this program's entry is in the client's
// configuration and whether it starts this very copy. Reading never changes a file.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "clients/catalogue.h"

namespace ombrisk::clients {

using Json = nlohmann::ordered_json;

// The command of this program's entry in the client's file, when there is one.
std::optional<std::string> configured_command(const Client& client);

// ClientStatus: id, label, path, detected, appMissing, status, note.
Json client_status(const Client& client, std::string_view program);

// McpInfo: command, args, devBuild, clients. Also refreshes the icon sources.
Json collect_mcp_info();

// The (id, desktop entry) pairs of the latest collect_mcp_info.
std::vector<std::pair<std::string, std::filesystem::path>> icon_sources();

}  // namespace ombrisk::clients
