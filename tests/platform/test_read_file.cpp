/*
 * Tests read_whole_file into a string and into a byte vector. A file exactly at the cap is read
 * whole; missing paths, folders, FIFOs, devices and files over the cap give an error code and
 * leave the output empty.
 */
#include "platform/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace ombrisk;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("ombrisk-read-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(ReadFile, WholeRegularFilesOnlyAndNeverMoreThanTheCap) {
  TempDir dir;
  const fs::path file = dir.path / "f.bin";
  std::ofstream(file, std::ios::binary) << std::string("ab\0cd", 5);
  const fs::path fifo = dir.path / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  std::string text;
  // A false error code means success: the cap of 5 equals the file's 5 bytes, and the embedded NUL
  // byte is kept.
  EXPECT_FALSE(read_whole_file(file, 5, text));
  EXPECT_EQ(text, std::string("ab\0cd", 5));
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(read_whole_file(file, 5, bytes));
  EXPECT_EQ(bytes.size(), 5u);

  struct Case {
    fs::path path;
    std::uint64_t cap;
    std::string error;
  };
  const Case cases[] = {
      {dir.path / "missing", 100, "No such file or directory"},
      {dir.path, 100, "Is a directory"},
      {fifo, 100, "Not a regular file"},         // would block the open and then every read
      {"/dev/zero", 100, "Not a regular file"},  // would be read until memory runs out
      {file, 4, "File too large"},
  };
  for (const auto& c : cases) {
    // The output is preset to "stale" so the check below shows that a failure clears it.
    text = "stale";
    const auto ec = read_whole_file(c.path, c.cap, text);
    EXPECT_EQ(ec.message(), c.error) << c.path;
    EXPECT_EQ(text, "") << c.path;
  }
}
