/*
 * Tests write_atomic, which puts bytes at a path through a hidden temporary named as a dot, the
 * file name and ".ombrisk-tmp" in the same folder, and tests the lookup of the app data folder.
 * TempDir gives each test a fresh folder that is removed when it goes out of scope, and read and
 * span_of move data between files, strings and byte spans. write_atomic returns an error code that
 * is false on success and is compared with std::errc values on failure. The tests check that no
 * temporary is left after success or failure, that a link at the temporary's name is never
 * followed, and that permissions survive a replacement. The last test runs app_data_dir through
 * APPDATA, XDG_CONFIG_HOME, HOME and the password database, in that order.
 */
#include "engine/write_atomic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/app_data_dir.h"
#include "support/user_folder.h"

namespace fs = std::filesystem;
using namespace ombrisk;

namespace {

struct TempDir {
  fs::path path;
  // The pid keeps parallel test processes apart, and the object's address keeps apart TempDirs
  // that are alive at the same time in one process.
  TempDir() {
    path = fs::temp_directory_path() / ("ombrisk-test-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path);
  }
  // remove_all also runs when a failed ASSERT ends the test early.
  ~TempDir() { fs::remove_all(path); }
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // istreambuf_iterator reads raw bytes; a missing file reads as an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> span_of(std::string_view s) {
  // The span points into the string's own storage without copying, so the string must outlive the
  // call.
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST(WriteAtomic, CreatesAndReplacesLeavingNoTemporary) {
  TempDir dir;
  fs::path target = dir.path / "photo.png";
  ASSERT_FALSE(write_atomic(target, span_of("first")));
  // A second, longer write replaces the first one completely.
  ASSERT_FALSE(write_atomic(target, span_of("second, longer")));
  EXPECT_EQ(read(target), "second, longer");
  EXPECT_FALSE(fs::exists(dir.path / ".photo.png.ombrisk-tmp"));
  // Exactly one entry in the folder proves that no temporary of any name is left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(WriteAtomic, MissingFolderFailsAndCreatesNothing) {
  TempDir dir;
  auto ec = write_atomic(dir.path / "nope" / "a.png", span_of("x"));
  // The missing parent is reported as no_such_file_or_directory, and write_atomic does not create
  // it.
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir.path / "nope"));
}

TEST(WriteAtomic, FolderAsTargetFailsAndRemovesTemporary) {
  TempDir dir;
  fs::create_directory(dir.path / "out.png");
  // A folder at the target's name gives is_a_directory and is left in place.
  EXPECT_EQ(write_atomic(dir.path / "out.png", span_of("data")), std::errc::is_a_directory);
  EXPECT_TRUE(fs::is_directory(dir.path / "out.png"));
  EXPECT_FALSE(fs::exists(dir.path / ".out.png.ombrisk-tmp"));
}

TEST(WriteAtomic, FailedWriteRemovesTemporary) {
  TempDir dir;
  // A file-size limit makes the write itself fail part-way.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so the old limits can be restored without privileges; 1024
  // bytes is less than the 4096 written, so the write fails part way.
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const std::string big(4096, 'x');
  const auto ec = write_atomic(dir.path / "big.png", span_of(big));
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(ec, std::errc::file_too_large);
  // An empty folder shows that neither the target nor the temporary remains.
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(WriteAtomic, TemporaryNameNeverFollowsALink) {
  TempDir dir;
  const fs::path victim = dir.path / "victim.txt";
  std::ofstream(victim) << "keep";
  // A link to an existing file and a link to a missing one must both give file_exists, so nothing
  // is written through either link.
  for (const char* link_to : {"victim.txt", "absent.txt"}) {
    fs::create_symlink(link_to, dir.path / ".out.png.ombrisk-tmp");
    EXPECT_EQ(write_atomic(dir.path / "out.png", span_of("data")), std::errc::file_exists);
    EXPECT_EQ(read(victim), "keep");
    EXPECT_FALSE(fs::exists(dir.path / "absent.txt"));
    EXPECT_FALSE(fs::exists(dir.path / "out.png"));
    // The link is not removed by write_atomic, so the test removes it itself before the next
    // round.
    EXPECT_TRUE(fs::is_symlink(dir.path / ".out.png.ombrisk-tmp")) << "not ours to remove";
    fs::remove(dir.path / ".out.png.ombrisk-tmp");
  }
}

TEST(WriteAtomic, StaleTemporaryFromACrashDoesNotBlockWriting) {
  TempDir dir;
  // A regular file left at the temporary's name does not block the write, unlike a link.
  std::ofstream(dir.path / ".out.png.ombrisk-tmp") << "half a file";
  ASSERT_FALSE(write_atomic(dir.path / "out.png", span_of("data")));
  EXPECT_EQ(read(dir.path / "out.png"), "data");
  EXPECT_FALSE(fs::exists(dir.path / ".out.png.ombrisk-tmp"));
}

TEST(WriteAtomic, ReplacedFileKeepsItsPermissionBits) {
  TempDir dir;
  const fs::path target = dir.path / "shared.png";
  // 0400 leaves even the owner without write permission, yet the target is still replaced, and
  // each mode must come back exactly, with no umask effect.
  for (const auto perms : {fs::perms(0640), fs::perms(0604), fs::perms(0400)}) {
    std::ofstream(target) << "old";
    fs::permissions(target, perms);
    ASSERT_FALSE(write_atomic(target, span_of("new")));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), perms);
    fs::remove(target);
  }
}

TEST(AppDataDir, FollowsTheEnvironmentAndNeverNamesARelativeFolder) {
  const passwd* user = ::getpwuid(::getuid());
  const std::string pw_home = user && user->pw_dir ? user->pw_dir : "";
  const std::optional<fs::path> from_passwd =
      fs::path(pw_home).is_absolute() ? std::optional(fs::path(pw_home) / ".config") : std::nullopt;
  struct Case {
    const char* appdata;
    const char* xdg;
    const char* home;
    std::optional<fs::path> expected;
  };
  // Each source is used only when it is set, non-empty and absolute; an empty or relative APPDATA
  // or HOME gives no folder at all, while an empty or relative XDG_CONFIG_HOME falls through to
  // HOME.
  const Case cases[] = {
      {"/a/roaming", "/x", "/h", "/a/roaming"},  // APPDATA first
      {"", "/x", "/h", std::nullopt},            // set but empty: no folder
      {"roaming", "/x", "/h", std::nullopt},     // relative: no folder
      {nullptr, "/x", "/h", "/x"},               // then XDG_CONFIG_HOME
      {nullptr, "", "/h", "/h/.config"},
      {nullptr, "config", "/h", "/h/.config"},  // a relative one is ignored
      {nullptr, nullptr, "/h", "/h/.config"},
      {nullptr, nullptr, "h", std::nullopt},     // a relative HOME: no folder
      {nullptr, nullptr, nullptr, from_passwd},  // the password database's entry
      {nullptr, nullptr, "", from_passwd},
  };
  auto set = [](const char* name, const char* value) {
    // nullptr means that the variable is unset, which the cases treat differently from set but
    // empty.
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  };
  for (const auto& c : cases) {
    set("APPDATA", c.appdata);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(app_data_dir(), c.expected)
        << (c.appdata ? c.appdata : "-") << " " << (c.xdg ? c.xdg : "-") << " "
        << (c.home ? c.home : "-");
    // The window's files and the MCP server's files live in one folder, or in none.
    const auto folder = app_folder();
    // app_folder must be the app data folder plus kAppIdentifier, and user_app_folder must be
    // equal to it, including when there is none.
    EXPECT_EQ(folder, c.expected ? std::optional(*c.expected / kAppIdentifier) : std::nullopt);
    EXPECT_EQ(user_app_folder(), folder);
  }
}
