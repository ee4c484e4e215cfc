#pragma once
// Every file the program keeps for the user, named in one place. They share one folder inside the
// application-data folder, which the window process and the MCP server processes both use.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/app_data_dir.h"

namespace ombrisk {

// The application identifier: the name of the program's own folder inside app_data_dir().
inline constexpr std::string_view kAppIdentifier = "app.ombrisk.desktop";

struct AppFiles {
  std::filesystem::path folder;

  std::filesystem::path preferences() const { return folder / "preferences.json"; }
  std::filesystem::path install_id() const { return folder / "install-id"; }
  // The MCP activity log, and the copy it is rotated into.
  std::filesystem::path activity_log() const { return folder / "mcp-log.jsonl"; }
  std::filesystem::path rotated_log() const { return folder / "mcp-log.1.jsonl"; }
  // Where the windows were, for the next run.
  std::filesystem::path window_state() const { return folder / ".window-state.json"; }
};

// Nothing when there is no data folder: the program's files never land in the working folder.
inline std::optional<AppFiles> app_files() {
  auto base = app_data_dir();
  if (!base) return std::nullopt;
  return AppFiles{*base / kAppIdentifier};
}

}  // namespace ombrisk
