/*
 * Checks how pending_open_from_args picks at most one file to open from command-line arguments.
 * The check runs against a temporary folder that holds two files, a subfolder and a symlink.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

using namespace ombrisk;
namespace fs = std::filesystem;

TEST(Startup, OnlyTheFirstArgumentThatIsNotAnOptionCanBePending) {
  // The process id keeps this folder apart from other test runs.
  const fs::path dir = fs::temp_directory_path() / ("ombrisk-args-" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder");
  const std::string photo = (dir / "photo.png").string();
  const std::string other = (dir / "other.png").string();
  std::ofstream(photo) << "x";
  std::ofstream(other) << "x";
  fs::create_symlink(photo, dir / "link.png");
  const std::string missing = (dir / "missing.png").string();
  const std::string folder = (dir / "folder").string();
  const std::string link = (dir / "link.png").string();

  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> pending;
  };
  // Options starting with a dash are skipped, and only the first remaining argument is judged. A
  // folder, a missing path or an empty string gives nothing rather than falling through to the
  // next argument, and a link keeps its own path.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"-x", photo}, photo},
      {{"--automation", "--MCP", photo, other}, photo},
      {{photo, other}, photo},
      {{folder}, std::nullopt},
      {{missing, photo}, std::nullopt},
      {{"", photo}, std::nullopt},
      {{link}, link},
  };
  for (const Case& c : cases) {
    auto got = pending_open_from_args(c.args);
    // The result is turned into a string to compare with the table, and the last argument labels a
    // failing case.
    EXPECT_EQ(got ? std::optional(got->string()) : std::nullopt, c.pending)
        << (c.args.empty() ? "" : c.args.back());
  }
  fs::remove_all(dir);
}
