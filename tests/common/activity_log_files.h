/*
 * LogFolder gives each test its own temporary folder and points APPDATA at it while the object
 * lives, restoring or clearing the variable afterwards; stamps reads the ts back from parsed
 * entries.
 */
#pragma once
// A private log folder for the activity-log tests.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"

#include "mcp/log/files.h"

namespace ombrisk::test {

struct LogFolder {
  std::filesystem::path root;
  std::string previous;
  bool had_previous = false;

  LogFolder() {
    // The process id and a per-process counter keep folders from parallel runs and successive
    // fixtures apart.
    static int counter = 0;
    root = std::filesystem::temp_directory_path() /
           ("ombrisk-log-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // The kAppIdentifier subfolder exists up front, so log files can be written into it at once.
    std::filesystem::create_directories(root / kAppIdentifier);
    if (const char* v = std::getenv("APPDATA")) previous = v, had_previous = true;
    ::setenv("APPDATA", root.c_str(), 1);
  }
  ~LogFolder() {
    had_previous ? ::setenv("APPDATA", previous.c_str(), 1) : ::unsetenv("APPDATA");
    std::filesystem::remove_all(root);
  }
  static void append(const std::filesystem::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
  }
  static std::string entry(int n) {
    return R"({"ts":)" + std::to_string(n) +
           R"(,"method":"tools/call"})"
           "\n";
  }
};

// The "ts" of each entry, in order.
inline std::vector<int> stamps(const Json& entries) {
  std::vector<int> out;
  // Entries without ts give -1.
  for (const auto& e : entries) out.push_back(e.value("ts", -1));
  return out;
}

}  // namespace ombrisk::test
