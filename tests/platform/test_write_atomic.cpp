/*
 * Tests write_atomic, which writes through a hidden ".<name>.ombrisk-tmp" file beside the target,
 * and app_data_dir, which picks its folder from APPDATA, XDG_CONFIG_HOME and HOME.
 */
#include "platform/write_atomic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/app_data_dir.h"

namespace fs = std::filesystem;
using namespace ombrisk;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    // The pid plus the object's address keeps folders of several TempDirs in one process apart.
    path = fs::temp_directory_path() / ("ombrisk-test-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST(WriteAtomic, CreatesAndReplacesLeavingNoTemporary) {
  TempDir dir;
  fs::path target = dir.path / "photo.png";
  // write_atomic returns an error code, so false means success.
  ASSERT_FALSE(write_atomic(target, span_of("first")));
  ASSERT_FALSE(write_atomic(target, span_of("second, longer")));
  EXPECT_EQ(read(target), "second, longer");
  EXPECT_FALSE(fs::exists(dir.path / ".photo.png.ombrisk-tmp"));
  // After two writes only the target is left, with no temporary beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(WriteAtomic, MissingFolderFailsAndCreatesNothing) {
  TempDir dir;
  auto ec = write_atomic(dir.path / "nope" / "a.png", span_of("x"));
  // The missing folder is reported and is not created.
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir.path / "nope"));
}

TEST(WriteAtomic, FolderAsTargetFailsAndKeepsTemporary) {
  TempDir dir;
  fs::create_directory(dir.path / "out.png");
  // With a folder at the target path the write fails, and the temporary is left holding the data.
  EXPECT_TRUE(write_atomic(dir.path / "out.png", span_of("data")));
  EXPECT_TRUE(fs::is_directory(dir.path / "out.png"));
  EXPECT_EQ(read(dir.path / ".out.png.ombrisk-tmp"), "data");
}

TEST(AppDataDir, FollowsTheEnvironment) {
  struct Case {
    const char* appdata;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // APPDATA wins whenever it is set, even when empty, which gives an empty path. When it is unset,
  // XDG_CONFIG_HOME is used unless it is empty or unset, and then HOME plus ".config".
  const Case cases[] = {
      {"/a/roaming", "/x", "/h", "/a/roaming"},
      {"", "/x", "/h", ""},
      {nullptr, "/x", "/h", "/x"},
      {nullptr, "", "/h", "/h/.config"},
      {nullptr, nullptr, "/h", "/h/.config"},
  };
  auto set = [](const char* name, const char* value) {
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  };
  for (const auto& c : cases) {
    set("APPDATA", c.appdata);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(app_data_dir(), fs::path(c.expected)) << (c.appdata ? c.appdata : "(unset)");
  }
  EXPECT_EQ(app_folder().filename(), kAppIdentifier);
}
