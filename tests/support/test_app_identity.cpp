/*
 * Tests app_identity, which reports the app version, the OS and an install id read from
 * "install-id" in the given folder. Accepted UUID forms come back trimmed, and the file is left as
 * it was. Any other content, a folder or FIFO of that name, or a missing file gets a fresh v4 id,
 * written back when possible. With no folder the id is empty and nothing is written.
 */
#include "support/app_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>

using namespace ombrisk;
namespace fs = std::filesystem;

namespace {

struct Folder {
  // The folder sits under a per-pid parent, and the destructor removes that parent.
  fs::path path = fs::temp_directory_path() / ("ombrisk-id-" + std::to_string(::getpid())) / "app";
  ~Folder() { fs::remove_all(path.parent_path()); }
  fs::path file() const { return path / "install-id"; }
  void put(std::string_view text) const {
    fs::create_directories(path);
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string get() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

const std::regex kFresh("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

}  // namespace

TEST(AppIdentity, MissingFileGetsAFreshIdentifierThatThenStays) {
  Folder folder;
  const AppIdentity first = app_identity(folder.path);
  EXPECT_EQ(first.app_version, "1.0.2");
  EXPECT_EQ(first.os, "Linux (x86_64)");
  EXPECT_TRUE(std::regex_match(first.install_id, kFresh)) << first.install_id;
  // The file holds exactly the 36 characters, with no line break.
  EXPECT_EQ(folder.get(), first.install_id) << "36 bytes, no line break";
  EXPECT_EQ(app_identity(folder.path).install_id, first.install_id);
}

TEST(AppIdentity, AcceptedFormsComeBackAsStored) {
  Folder folder;
  const char* accepted[] = {
      "  0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\n",      "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}",
      "URN:uuid:0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "0a1b2c3d4e5f60718293a4b5c6d7e8f9",
      "\t00000000-0000-0000-0000-000000000000\r\n",  // version and variant are not examined
  };
  for (const char* text : accepted) {
    folder.put(text);
    std::string_view trimmed(text);
    // The expected id drops leading spaces and tabs and trailing CR and LF, so "\t0000…\r\n" gives
    // the 36 inner characters; case, braces and the URN prefix are kept.
    trimmed.remove_prefix(trimmed.find_first_not_of(" \t"));
    trimmed = trimmed.substr(0, trimmed.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(app_identity(folder.path).install_id, trimmed);
    EXPECT_EQ(folder.get(), text) << "an accepted file is left unchanged";
  }
}

TEST(AppIdentity, AnythingElseIsReplaced) {
  Folder folder;
  for (const char* text :
       {"hello", "", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f", "{0a1b2c3d4e5f60718293a4b5c6d7e8f9}",
        "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg", "0a1b2c3d-4e5f-6071-8293\xFF-a4b5c6d7e8f9"}) {
    folder.put(text);
    const std::string id = app_identity(folder.path).install_id;
    EXPECT_TRUE(std::regex_match(id, kFresh)) << text;
    EXPECT_EQ(folder.get(), id);
  }
}

TEST(AppIdentity, NoFolderGivesAnEmptyIdentifierAndTouchesNothing) {
  EXPECT_EQ(app_identity(std::nullopt).install_id, "");
  const char* previous = std::getenv("APPDATA");
  const std::string saved = previous ? previous : "";
  ::setenv("APPDATA", "", 1);
  EXPECT_EQ(app_identity().install_id, "");
  EXPECT_FALSE(fs::exists("app.ombrisk.desktop"));
  if (previous)
    ::setenv("APPDATA", saved.c_str(), 1);
  else
    ::unsetenv("APPDATA");
}

TEST(AppIdentity, SpecialFilesNeitherBlockNorFail) {
  Folder folder;
  fs::create_directories(folder.file());  // a folder of that name
  EXPECT_TRUE(std::regex_match(app_identity(folder.path).install_id, kFresh));
  fs::remove(folder.file());
  // With no reader, opening a FIFO would wait; the call must still return a fresh id.
  ASSERT_EQ(::mkfifo(folder.file().c_str(), 0600), 0);  // with no reader, opening would wait
  EXPECT_TRUE(std::regex_match(app_identity(folder.path).install_id, kFresh));
}

TEST(AppIdentity, UnwritableFolderStillReportsAFreshIdentifier) {
  Folder folder;
  fs::create_directories(folder.path.parent_path());
  // A file where the folder should be makes writing fail, so no id persists and each call returns
  // a different fresh one.
  std::ofstream(folder.path) << "a file where the folder should be";
  const std::string a = app_identity(folder.path).install_id;
  const std::string b = app_identity(folder.path).install_id;
  EXPECT_TRUE(std::regex_match(a, kFresh));
  EXPECT_NE(a, b);
}
