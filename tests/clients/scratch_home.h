/*
 * ScratchHome gives a test private home, bin and share folders under a numbered temporary root. It
 * points HOME, PATH and XDG_DATA_DIRS at them and unsets the other location variables. set records
 * each variable's value before its first change, so the destructor can restore the environment and
 * then delete the root.
 */
#pragma once
// A private HOME, data folders and PATH for one test, restored afterwards.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace ombrisk::testing {

class ScratchHome {
 public:
  ScratchHome() {
    // The counter with the process id gives every instance in a run its own root.
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("ombrisk-home-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(root_ / "bin");
    std::filesystem::create_directories(root_ / "share");
    set("HOME", home().string());
    set("PATH", (root_ / "bin").string());
    set("XDG_DATA_DIRS", (root_ / "share").string());
    set("XDG_DATA_HOME", std::nullopt);
    set("XDG_CONFIG_HOME", std::nullopt);
    set("CODEX_HOME", std::nullopt);
  }
  ~ScratchHome() {
    // Each touched variable gets its saved value back, or is unset if it had none.
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    // The error_code form keeps a failed removal from throwing in the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  void set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first change of a name records the old value, so later calls cannot overwrite it
    // with a test's own value.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path bin() const { return root_ / "bin"; }
  std::filesystem::path share() const { return root_ / "share"; }

  // Writes a file, creating its folders.
  static void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary so bytes are unchanged; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace ombrisk::testing
