/*
 * Tests the window-opening commands through the Core harness, reading back each WindowSpec passed
 * to the fake shell. Most windows are centred over the visible main window, or on the screen when
 * there is none. Asking again for an open window brings it forward instead of building. Setup and
 * About differ in frame, visibility and placement, and About alone ignores a build error.
 */
#include "app/window_commands.h"

#include <gtest/gtest.h>

#include "app/harness.h"

using namespace ombrisk;
using namespace ombrisk::testing;

namespace {

// The main window at scale 1.5, outer (300, 150), 1800×1200: (200, 100), 1200×800 logical.
WindowFrame main_frame() { return {300, 150, 1800, 1200, 1.5, true, false}; }

}  // namespace

TEST(WindowCommands, PlainOpenersBuildTheirWindowOverTheMainWindow) {
  struct Case {
    const char* command;
    const char* label;
    const char* title;
  };
  for (const Case& c : {Case{"open_license", "license", "License"},
                        Case{"open_changelog", "changelog", "Version History"}}) {
    Core core;
    core.shell.main_frame = main_frame();
    EXPECT_EQ(json_of(core.call(c.command)), Json(nullptr)) << c.command;
    ASSERT_EQ(core.shell.built.size(), 1u);
    const WindowSpec& s = core.shell.built[0];
    EXPECT_EQ(s.label, c.label);
    EXPECT_EQ(s.page, std::string(c.label) + ".html");
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.size.width, 560);
    EXPECT_EQ(s.size.height, 640);
    ASSERT_TRUE(s.min_size);
    EXPECT_EQ(s.min_size->width, 380);
    EXPECT_EQ(s.min_size->height, 300);
    EXPECT_FALSE(s.minimizable);
    EXPECT_TRUE(s.visible && s.resizable && s.closable && s.decorations);
    EXPECT_EQ(s.placement, Placement::At);
    // x = 200 + (1200 − 560)/2 = 520 and y = 100 + (800 − 640)/2 = 180, from the logical frame
    // above.
    EXPECT_EQ(s.position.x, 520);
    EXPECT_EQ(s.position.y, 180);

    // Asked again: the same window comes forward, nothing is built.
    EXPECT_EQ(json_of(core.call(c.command)), Json(nullptr));
    EXPECT_EQ(core.shell.built.size(), 1u);
    EXPECT_EQ(core.shell.shown, std::vector<std::string>{std::string(c.label) + " to front"});
  }
}

TEST(WindowCommands, WithoutAVisibleMainWindowNewWindowsAreCentred) {
  // No frame, a hidden frame and a minimized one all leave nothing to place over.
  for (auto frame : {std::optional<WindowFrame>{},
                     std::optional<WindowFrame>{WindowFrame{0, 0, 1181, 781, 1, false, false}},
                     std::optional<WindowFrame>{WindowFrame{0, 0, 1181, 781, 1, true, true}}}) {
    Core core;
    core.shell.main_frame = frame;
    EXPECT_EQ(json_of(core.call("open_license")), Json(nullptr));
    EXPECT_EQ(json_of(core.call("show_setup")), Json(nullptr));
    ASSERT_EQ(core.shell.built.size(), 2u);
    EXPECT_EQ(core.shell.built[0].placement, Placement::Centred);
    EXPECT_EQ(core.shell.built[1].placement, Placement::Centred);
  }
}

TEST(WindowCommands, SetupIsFramelessOnTopUnclosableAndHidden) {
  Core core;
  // At scale 1, centring 600×460 gives x = (1181 − 600)/2 = 290.5 and y = (781 − 460)/2 = 160.5.
  core.shell.main_frame = WindowFrame{0, 0, 1181, 781, 1, true, false};
  EXPECT_EQ(json_of(core.call("show_setup")), Json(nullptr));
  ASSERT_EQ(core.shell.built.size(), 1u);
  const WindowSpec& s = core.shell.built[0];
  EXPECT_EQ(s.label, "setup");
  EXPECT_EQ(s.page, "setup.html");
  EXPECT_EQ(s.title, "Welcome to Ombrisk");
  EXPECT_EQ(s.size.width, 600);
  EXPECT_EQ(s.size.height, 460);
  EXPECT_FALSE(s.resizable || s.minimizable || s.maximizable || s.closable || s.visible ||
               s.decorations);
  // Setup stays above other windows, is left off the taskbar and keeps a shadow without
  // decorations.
  EXPECT_TRUE(s.always_on_top && s.skip_taskbar && s.shadow);
  // 290.5 and 160.5 round away from zero.
  EXPECT_EQ(s.placement, Placement::At);
  EXPECT_EQ(s.position.x, 291);
  EXPECT_EQ(s.position.y, 161);
}

TEST(WindowCommands, AboutIsHiddenFixedAndCentredOnTheScreen) {
  Core core;
  core.shell.main_frame = main_frame();
  EXPECT_EQ(json_of(core.call("show_about")), Json(nullptr));
  ASSERT_EQ(core.shell.built.size(), 1u);
  const WindowSpec& s = core.shell.built[0];
  EXPECT_EQ(s.page, "about.html");
  EXPECT_EQ(s.title, "About Ombrisk");
  EXPECT_EQ(s.size.width, 400);
  EXPECT_EQ(s.size.height, 520);
  EXPECT_FALSE(s.resizable || s.minimizable || s.maximizable || s.visible);
  // About is centred on the screen even though a main window is visible.
  EXPECT_EQ(s.placement, Placement::Centred);
}

TEST(WindowCommands, ABuildTheShellRefusesIsTheReplyExceptForAbout) {
  Core core;
  core.shell.build_error = "the window could not be built";
  EXPECT_EQ(error_of(core.call("open_license")), "the window could not be built");
  EXPECT_EQ(error_of(core.call("open_changelog")), "the window could not be built");
  EXPECT_EQ(error_of(core.call("show_setup")), "the window could not be built");
  // About replies null despite the build error, while the other three return the shell's text.
  EXPECT_EQ(json_of(core.call("show_about")), Json(nullptr)) << "About reports nothing";
}
