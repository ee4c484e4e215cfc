/*
 * Tests saving and loading window positions. write_window_states saves named WindowState entries
 * to a JSON file and reports only failures, and read_window_states returns what it can parse,
 * dropping damaged files whole and bad entries one by one.
 */
#include "app/window_state_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

using namespace ombrisk;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  // The process id keeps this folder apart from other runs.
  fs::path path = fs::temp_directory_path() / ("ombrisk-ws-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(WindowStateFile, RoundTripsAndLeavesOutTheWindowsThatPlaceThemselves) {
  TempDir dir;
  const fs::path file = dir.path / kWindowStateFile;
  WindowStates states;
  states["main"] = {100, 50, 900, 600, true, false, true};
  states["license"] = {-20, 10, 560, 640, false, true, false};
  states["setup"] = {1, 2, 600, 460, false, false, false};
  states["filename-tokens"] = {1, 2, 300, 300, false, false, false};
  // A false result means the write succeeded.
  ASSERT_FALSE(write_window_states(file, states));
  const WindowStates back = read_window_states(file);
  // setup and filename-tokens are not saved, so two entries come back.
  EXPECT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at("main"), states["main"]);
  EXPECT_EQ(back.at("license"), states["license"]);
  // Writing leaves no temporary file beside the saved one.
  EXPECT_FALSE(fs::exists(dir.path / ".window-state.json.ombrisk-tmp"));
}

TEST(WindowStateFile, DamagedFilesAndEntriesAreSkipped) {
  TempDir dir;
  const fs::path file = dir.path / kWindowStateFile;
  EXPECT_TRUE(read_window_states(file).empty()) << "no file";
  for (const char* text : {"", "not json", "[1,2]", "{\"main\": 5}"}) {
    std::ofstream(file) << text;
    EXPECT_TRUE(read_window_states(file).empty()) << text;
  }
  // Entries whose width is not a number, is zero or is too large are dropped singly, leaving only
  // changelog.
  std::ofstream(file) << R"({"main": {"x": 1, "y": 2, "width": "wide", "height": 3},
    "about": {"x": 1, "y": 2, "width": 0, "height": 3},
    "license": {"x": 1, "y": 2, "width": 1e12, "height": 3},
    "changelog": {"x": 5, "y": 6, "width": 560, "height": 640}})";
  const WindowStates states = read_window_states(file);
  ASSERT_EQ(states.size(), 1u);
  // The three flags absent from the entry come back as false, false and true.
  EXPECT_EQ(states.at("changelog"), (WindowState{5, 6, 560, 640, false, false, true}));
}
