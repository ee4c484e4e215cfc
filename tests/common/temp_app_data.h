/*
 * Gives one test a private data folder. The constructor creates a randomly named directory under
 * the system temp path, saves the current APPDATA and points APPDATA at the new directory. The
 * destructor restores or unsets APPDATA and deletes the tree. The helpers name the app folder and
 * log file beneath it, write preferences there, and read a file back as lines.
 */
#pragma once
// A private data folder for one test: APPDATA points at a fresh temporary directory.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ombrisk::test {

class TempAppData {
 public:
  TempAppData() {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() /
            ("ombrisk-mcp-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(root_);
    const char* old = std::getenv("APPDATA");
    if (old) old_ = old;
    // Records whether APPDATA was set at all, so the destructor can tell an empty value from an
    // absent one.
    had_old_ = old != nullptr;
    setenv("APPDATA", root_.c_str(), 1);
  }
  ~TempAppData() {
    if (had_old_) {
      setenv("APPDATA", old_.c_str(), 1);
    } else {
      unsetenv("APPDATA");
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempAppData(const TempAppData&) = delete;
  TempAppData& operator=(const TempAppData&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path folder() const { return root_ / "app.ombrisk.desktop"; }
  std::filesystem::path log() const { return folder() / "mcp-log.jsonl"; }

  void write_preferences(const std::string& text) const {
    std::filesystem::create_directories(folder());
    std::ofstream(folder() / "preferences.json", std::ios::binary) << text;
  }

  std::vector<std::string> log_lines() const { return lines_of(log()); }

  static std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    // A missing file opens as a failed stream, so the result is an empty vector rather than an
    // exception.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path root_;
  std::string old_;
  bool had_old_ = false;
};

}  // namespace ombrisk::test
