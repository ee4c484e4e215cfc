/*
 * Tests client icon lookup in two parts. icon_data_url fits raw RGBA pixels into a PNG data URL no
 * larger than 64 pixels on either side. The mcp_icons command finds icons through desktop entries
 * and the hicolor theme in a scratch home. Helpers write solid PNG files of given sizes and decode
 * a data URL back into an image to read its size. The first test relies on running before any
 * mcp_info call in the process.
 */
#include <gtest/gtest.h>

#include "clients/client_icons.h"
#include "common/harness.h"
#include "common/scratch_home.h"
#include "engine/load/load.h"
#include "engine/save/png.h"

using namespace ombrisk;
using namespace ombrisk::test;
namespace fs = std::filesystem;

namespace {

// A minimal Base64 decoder that stops at the first character outside the alphabet, so '=' padding
// ends it. For "TWE=", the values 19, 22 and 4 yield 1238 >> 4 = 77 ('M') and then (79236 >> 2) &
// 0xFF = 0x61 ('a').
Bytes unbase64(std::string_view text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    auto v = kAlphabet.find(c);
    if (v == std::string::npos) break;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

// The size of the PNG inside a data URL.
std::pair<std::uint32_t, std::uint32_t> size_of(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(url.rfind(prefix, 0), 0u);
  auto image = load_image_bytes(unbase64(std::string_view(url).substr(prefix.size())));
  if (!image) return {0, 0};
  return {image->width, image->height};
}

clients::IconPixels solid(std::uint32_t w, std::uint32_t h) {
  // Every channel, alpha included, is 200; the product w * h * 4 is taken in size_t.
  return {w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 200)};
}

void write_png(const fs::path& path, std::uint32_t w, std::uint32_t h) {
  auto png = encode_png_rgba({solid(w, h).rgba, w, h}, Compression::Fast);
  ASSERT_TRUE(png);
  fs::create_directories(path.parent_path());
  ScratchHome::write(path, std::string(png->begin(), png->end()));
}

}  // namespace

// Runs first in this program: no mcp_info has named any icon source yet.
TEST(ClientIcons, EmptyBeforeAnyInfo) {
  ScratchHome scratch;
  Core core;
  write_png(scratch.share() / "icons/hicolor/64x64/apps/cursor.png", 64, 64);
  ScratchHome::write(scratch.share() / "applications/cursor.desktop",
                     "[Desktop Entry]\nIcon=cursor\n");
  EXPECT_EQ(json_of(core.call("mcp_icons")), Json::object());
}

TEST(ClientIcons, FittedWithin64) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  // Scaling keeps the aspect ratio and only shrinks: 128x64 becomes 64x32 and 48x48 stays. 64x300
  // becomes 64 * 64 / 300 = 13.65, given as 14, and 1000x1 keeps a height of 1 rather than 0.
  for (const auto& c : {Case{256, 256, 64, 64}, Case{128, 64, 64, 32}, Case{48, 48, 48, 48},
                        Case{64, 300, 14, 64}, Case{1000, 1, 64, 1}}) {
    auto url = clients::icon_data_url(solid(c.w, c.h));
    ASSERT_TRUE(url);
    EXPECT_EQ(size_of(*url), std::make_pair(c.want_w, c.want_h)) << c.w << "x" << c.h;
  }
  auto short_buffer = solid(8, 8);
  // A buffer one byte short of w * h * 4 is refused.
  short_buffer.rgba.pop_back();
  EXPECT_FALSE(clients::icon_data_url(short_buffer));
}

TEST(ClientIcons, FromDesktopEntriesThroughTheThemeAndCached) {
  ScratchHome scratch;
  Core core;
  const fs::path icons = scratch.share() / "icons/hicolor";
  write_png(icons / "256x256/apps/cursor.png", 256, 256);
  write_png(icons / "32x32/apps/cursor.png", 32, 32);
  // Only the [Desktop Entry] group's Icon counts, and spaces around '=' are accepted; since a
  // 48-pixel icon is not scaled up, the 64x64 result for cursor comes from the 256-pixel file.
  ScratchHome::write(
      scratch.share() / "applications/cursor.desktop",
      "[Desktop Action x]\nIcon=other\n[Desktop Entry]\nName=Cursor\nIcon = cursor\n");
  // An icon that exists only as SVG, 128x64, comes out fitted to 64x32.
  ScratchHome::write(icons / "scalable/apps/dev.zed.Zed.svg",
                     "<svg xmlns='http://www.w3.org/2000/svg' width='128' height='64'>"
                     "<rect width='128' height='64' fill='#f00'/></svg>");
  ScratchHome::write(scratch.share() / "applications/dev.zed.Zed.desktop",
                     "[Desktop Entry]\nIcon=dev.zed.Zed\n");
  const fs::path code_entry = scratch.share() / "applications/code.desktop";
  ScratchHome::write(code_entry, "[Desktop Entry]\nIcon=code\n");

  json_of(core.call("mcp_info"));
  Json icons_now = json_of(core.call("mcp_icons"));
  ASSERT_TRUE(icons_now.contains("cursor"));
  EXPECT_EQ(size_of(icons_now["cursor"]), std::make_pair(64u, 64u));
  ASSERT_TRUE(icons_now.contains("zed"));
  EXPECT_EQ(size_of(icons_now["zed"]), std::make_pair(64u, 32u));
  EXPECT_FALSE(icons_now.contains("vscode")) << "its icon is nowhere";

  // The failure is cached with the entry's time; a changed entry is looked at again.
  write_png(icons / "48x48/apps/code.png", 48, 48);
  EXPECT_FALSE(json_of(core.call("mcp_icons")).contains("vscode"));
  // Pushing the entry's time five seconds forward makes mcp_icons look again and find the new
  // 48-pixel file, which is kept at its size.
  fs::last_write_time(code_entry, fs::last_write_time(code_entry) + std::chrono::seconds(5));
  icons_now = json_of(core.call("mcp_icons"));
  ASSERT_TRUE(icons_now.contains("vscode"));
  EXPECT_EQ(size_of(icons_now["vscode"]), std::make_pair(48u, 48u));
}
