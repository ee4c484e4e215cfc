#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/harness.h"
#include "clients/catalogue.h"
#include "clients/program_path.h"
#include "clients/scratch_home.h"

using namespace ombrisk;
using namespace ombrisk::testing;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> ids(const Json& info) {
  std::vector<std::string> out;
  for (const auto& c : info["clients"]) out.push_back(c["id"]);
  return out;
}

Json client(const Json& info, const std::string& id) {
  for (const auto& c : info["clients"]) {
    if (c["id"] == id) return c;
  }
  return nullptr;
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

void make_executable(const fs::path& p) {
  ScratchHome::write(p, "#!/bin/sh\n");
  fs::permissions(p, fs::perms::owner_all);
}

}  // namespace

TEST(ClientCommands, InfoListsNineClientsDetectedFirst) {
  ScratchHome scratch;
  Core core;
  const Json empty = json_of(core.call("mcp_info"));
  EXPECT_EQ(ids(empty),
            (std::vector<std::string>{"claude-desktop", "claude-code", "codex", "cursor", "vscode",
                                      "windsurf", "gemini", "antigravity", "zed"}));
  EXPECT_EQ(empty["command"], clients::current_exe_string());
  EXPECT_EQ(empty["args"], Json::array({"--mcp"}));
  EXPECT_EQ(empty["devBuild"], false);
  EXPECT_EQ(client(empty, "cursor")["path"], (scratch.home() / ".cursor/mcp.json").string());
  EXPECT_EQ(client(empty, "zed")["path"], (core.data.root / "zed/settings.json").string());
  EXPECT_EQ(client(empty, "codex")["status"], "none");

  fs::create_directories(scratch.home() / ".cursor");
  fs::create_directories(core.data.root / "zed");
  const Json two = json_of(core.call("mcp_info"));
  EXPECT_EQ(ids(two)[0], "cursor");
  EXPECT_EQ(ids(two)[1], "zed");
  EXPECT_EQ(ids(two)[2], "claude-desktop");
  // Settings present, program nowhere: Cursor lists desktop entries to look for, so it is
  // missing; a client whose program cannot be looked for is never missing.
  EXPECT_EQ(client(two, "cursor")["appMissing"], true);
  fs::create_directories(scratch.home() / ".codex");
  EXPECT_EQ(client(json_of(core.call("mcp_info")), "codex")["appMissing"], false);
}

TEST(ClientCommands, DetectionEvidence) {
  ScratchHome scratch;
  Core core;
  make_executable(scratch.home() / ".local/bin/gemini");
  ScratchHome::write(scratch.bin() / "claude", "not executable");
  ScratchHome::write(scratch.share() / "applications/dev.zed.Zed.desktop", "[Desktop Entry]\n");
  fs::create_directories(scratch.bin() / "cursor");           // a folder does not count
  fs::create_directories(scratch.home() / ".gemini/config");  // Antigravity's, not Gemini's
  ScratchHome::write(scratch.home() / ".gemini/antigravity/mcp_config.json", "{}");

  const auto found = clients::detect_clients();
  std::map<std::string, clients::Client> by_id;
  for (const auto& c : found) by_id[std::string(c.row->id)] = c;
  EXPECT_EQ(by_id["gemini"].presence.kind, clients::Presence::Installed);
  EXPECT_FALSE(by_id["gemini"].presence.program);
  EXPECT_FALSE(by_id["gemini"].config_detected);
  EXPECT_EQ(by_id["claude-code"].presence.kind, clients::Presence::Unknown);
  EXPECT_EQ(by_id["cursor"].presence.kind, clients::Presence::Missing);
  EXPECT_EQ(by_id["zed"].presence.kind, clients::Presence::Installed);
  EXPECT_EQ(by_id["zed"].presence.program, scratch.share() / "applications/dev.zed.Zed.desktop");
  EXPECT_TRUE(by_id["antigravity"].config_detected);
  // The primary file is missing and the fallback exists, so the fallback is used.
  EXPECT_EQ(by_id["antigravity"].config_path,
            scratch.home() / ".gemini/antigravity/mcp_config.json");
  ScratchHome::write(scratch.home() / ".gemini/config/mcp_config.json", "{}");
  for (const auto& c : clients::detect_clients()) {
    if (c.row->id == "antigravity") {
      EXPECT_EQ(c.config_path, scratch.home() / ".gemini/config/mcp_config.json");
    }
  }
  // CODEX_HOME names the folder even when it does not exist.
  scratch.set("CODEX_HOME", (scratch.home() / "nowhere").string());
  for (const auto& c : clients::detect_clients()) {
    if (c.row->id != "codex") continue;
    EXPECT_EQ(c.config_path, scratch.home() / "nowhere/config.toml");
    EXPECT_FALSE(c.config_detected);
  }
}

// Without a usable home folder the home-based clients have no file, never one relative to the
// working folder.
TEST(ClientCommands, NoHomeNoPath) {
  ScratchHome scratch;
  Core core;
  scratch.set("HOME", "relative/home");
  const Json info = json_of(core.call("mcp_info"));
  EXPECT_EQ(client(info, "cursor")["path"], "");
  EXPECT_EQ(client(info, "codex")["path"], "");
  EXPECT_EQ(client(info, "zed")["path"], (core.data.root / "zed/settings.json").string());
  EXPECT_EQ(error_of(core.call("mcp_set", {{"id", "cursor"}, {"add", true}})),
            "No config file for this app on this system.");
  EXPECT_FALSE(fs::exists("relative"));
}

TEST(ClientCommands, SetCreatesBacksUpOnceAndKeepsModesAndLinks) {
  ScratchHome scratch;
  Core core;
  const std::string program = clients::current_exe_string();

  // A missing file and folder: both made, no backup.
  const Json codex = json_of(core.call("mcp_set", {{"id", "codex"}, {"add", true}}));
  EXPECT_EQ(codex["status"], "added");
  EXPECT_TRUE(fs::exists(scratch.home() / ".codex/config.toml"));
  EXPECT_FALSE(fs::exists(scratch.home() / ".codex/config.toml.ombrisk-backup"));

  // A private file behind a link: the link stays, the target is rewritten and stays private,
  // and the backup, made once, holds the old text with the same bits.
  const fs::path real = scratch.home() / "dotfiles/claude.json";
  const std::string old = "{\n  \"numStartups\": 4,\n  \"oauthToken\": \"secret\"\n}\n";
  ScratchHome::write(real, old);
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, scratch.home() / ".claude.json");
  const Json added = json_of(core.call("mcp_set", {{"id", "claude-code"}, {"add", true}}));
  EXPECT_EQ(added["status"], "added");
  EXPECT_EQ(added["detected"], true);
  EXPECT_TRUE(fs::is_symlink(scratch.home() / ".claude.json"));
  EXPECT_EQ(mode_of(real), 0600u);
  EXPECT_NE(ScratchHome::read(real).find(program), std::string::npos);
  const fs::path backup = scratch.home() / ".claude.json.ombrisk-backup";
  EXPECT_EQ(ScratchHome::read(backup), old);
  EXPECT_EQ(mode_of(backup), 0600u);

  const Json removed = json_of(core.call("mcp_set", {{"id", "claude-code"}, {"add", false}}));
  EXPECT_EQ(removed["status"], "none");
  // The created map stays behind, empty.
  EXPECT_EQ(ScratchHome::read(real),
            "{\n  \"numStartups\": 4,\n  \"oauthToken\": \"secret\",\n  \"mcpServers\": {}\n}\n");
  EXPECT_EQ(ScratchHome::read(backup), old);

  // Removing what is not there writes nothing and backs nothing up.
  const Json none = json_of(core.call("mcp_set", {{"id", "cursor"}, {"add", false}}));
  EXPECT_EQ(none["status"], "none");
  EXPECT_FALSE(fs::exists(scratch.home() / ".cursor"));
}

TEST(ClientCommands, SetRefusals) {
  ScratchHome scratch;
  Core core;
  EXPECT_EQ(error_of(core.call("mcp_set", {{"id", "Cursor"}, {"add", true}})),
            "Unknown app: Cursor");
  EXPECT_EQ(error_of(core.call("mcp_set", {{"id", "cursor"}})),
            "invalid args `add` for command `mcp_set`: missing required key add");

  const fs::path fifo = scratch.home() / ".cursor/mcp.json";
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(error_of(core.call("mcp_set", {{"id", "cursor"}, {"add", true}})),
            "Couldn't read " + fifo.string() + ": Not a regular file");
  EXPECT_EQ(client(json_of(core.call("mcp_info")), "cursor")["status"], "none");

  const fs::path zed = core.data.root / "zed/settings.json";
  ScratchHome::write(zed, "{\"context_servers\": \xff}");
  EXPECT_EQ(error_of(core.call("mcp_set", {{"id", "zed"}, {"add", true}})),
            "Couldn't read " + zed.string() + ": stream did not contain valid UTF-8");

  // A read-only folder: the write fails with the system's words and the file is unchanged.
  if (::geteuid() != 0) {
    const fs::path vscode = core.data.root / "Code/User/mcp.json";
    ScratchHome::write(vscode, "{}");
    fs::permissions(vscode.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    const std::string error = error_of(core.call("mcp_set", {{"id", "vscode"}, {"add", true}}));
    fs::permissions(vscode.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(error.rfind("Couldn't write " + vscode.string() + ": ", 0), 0u) << error;
    EXPECT_EQ(ScratchHome::read(vscode), "{}");
  }
}

TEST(ClientCommands, StatusTellsThisCopyFromAnother) {
  ScratchHome scratch;
  Core core;
  const std::string program = clients::current_exe_string();
  ScratchHome::write(scratch.home() / ".cursor/mcp.json",
                     "{\"mcpServers\": {\"ombrisk\": {\"command\": \"/elsewhere/ombrisk\"}}}");
  ScratchHome::write(scratch.home() / ".codex/config.toml",
                     "[mcp_servers.ombrisk]\ncommand = '" + program + "' # this copy\n");
  const Json info = json_of(core.call("mcp_info"));
  EXPECT_EQ(client(info, "cursor")["status"], "other");
  EXPECT_EQ(client(info, "codex")["status"], "added");
  EXPECT_TRUE(clients::is_dev_build("/src/app/target/release/ombrisk"));
  EXPECT_FALSE(clients::is_dev_build("/src/app/Target/Release/ombrisk"));
}

// After an update replaced the program, the kernel's link names the old file "… (deleted)":
// the file now at that path is written, never the marked name; a path that is not UTF-8 is
// refused rather than written with replacement characters.
TEST(ClientCommands, ProgramPathWrittenIsTheRealFile) {
  ScratchHome scratch;
  const fs::path program = scratch.bin() / "ombrisk";
  EXPECT_EQ(clients::exe_from_link(program.string() + " (deleted)"), std::nullopt);
  make_executable(program);
  EXPECT_EQ(clients::exe_from_link(program.string() + " (deleted)"), program);
  EXPECT_EQ(clients::exe_from_link(program), program);

  auto refused = clients::program_for_entry(fs::path("/opt/bad\xff/ombrisk"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "This program's path /opt/bad\xEF\xBF\xBD/ombrisk isn't valid UTF-8, so it can't be "
            "written into a configuration.");
  EXPECT_FALSE(clients::program_for_entry(std::nullopt));
  EXPECT_EQ(*clients::program_for_entry(program), program.string());
}
