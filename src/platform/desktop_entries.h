#pragma once
// Installed desktop applications as the freedesktop specifications place them: desktop entries
// in the XDG data folders (Flatpak's and Snap's exported ones included) and their icons in the
// hicolor theme or the pixmaps folder. Only metadata is read; nothing is started.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrisk {

// The XDG data folders in search order; relative entries are ignored, as the specification asks.
std::vector<std::filesystem::path> xdg_data_dirs(const std::optional<std::filesystem::path>& home);

// The first "{id}.desktop" that is a regular file, ids outer and folders inner.
std::optional<std::filesystem::path> find_desktop_entry(
    std::span<const std::string_view> ids, const std::vector<std::filesystem::path>& data_dirs);

// The Icon= value of the entry's [Desktop Entry] group.
std::optional<std::string> desktop_entry_icon(const std::filesystem::path& entry);

// The icon's file: an absolute Icon= as it stands, else the hicolor theme's app icon closest to
// `size` (the smallest at least that large, else the largest), then scalable, then pixmaps.
std::optional<std::filesystem::path> find_icon_file(
    std::string_view icon, unsigned size, const std::optional<std::filesystem::path>& home,
    const std::vector<std::filesystem::path>& data_dirs);

}  // namespace ombrisk
