#pragma once
// The clients' own program icons as PNG data URLs, from their desktop entries, cached for the
// life of the process by entry file and modification time, failures included.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ombrisk::clients {

struct IconPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Client id → data URL, for the clients the latest mcp_info found with a desktop entry.
nlohmann::ordered_json collect_client_icons();

// The icon pixels for a desktop entry, none when it names no icon that can be read.
std::optional<IconPixels> file_icon_rgba(const std::filesystem::path& entry);

// Fitted within 64 × 64 (larger icons only, aspect kept), encoded as a PNG data URL; none for
// a pixel buffer shorter than its size says.
std::optional<std::string> icon_data_url(const IconPixels& icon);

}  // namespace ombrisk::clients
