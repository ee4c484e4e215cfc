/*
 * Tests how closing and exiting meet a ready update. While set_update_ready holds true, a close of
 * main is held and emits install-update-on-quit to main, and an exit without a code is held while
 * main exists. Destroying main closes the other windows, quit_app asks for code 0, and the main
 * window's show is claimed only once.
 */
#include "app/commands/update.h"

#include <gtest/gtest.h>

#include "common/harness.h"

using namespace ombrisk;
using namespace ombrisk::test;

TEST(UpdateHandoff, CloseOfMainIsHeldOnlyWhileAnUpdateIsReady) {
  Core core;
  core.shell.windows = {"main", "settings", "mcp-log"};
  // No update ready: the close goes ahead and nothing is emitted.
  EXPECT_FALSE(handle_close_requested(core.state, core.shell, "main"));
  EXPECT_TRUE(core.shell.emitted().empty());

  EXPECT_EQ(json_of(core.call("set_update_ready", {{"ready", true}})), Json(nullptr));
  // Only main is held; other windows close normally.
  EXPECT_FALSE(handle_close_requested(core.state, core.shell, "settings"));
  EXPECT_TRUE(handle_close_requested(core.state, core.shell, "main"));
  // A repeated attempt is held again and emits again.
  EXPECT_TRUE(handle_close_requested(core.state, core.shell, "main"));
  const auto events = core.shell.emitted();
  ASSERT_EQ(events.size(), 2u) << "one install request per close attempt";
  EXPECT_EQ(events[0].window, "main");
  EXPECT_EQ(events[0].event, "install-update-on-quit");
  EXPECT_EQ(events[0].payload, Json(nullptr));

  EXPECT_EQ(json_of(core.call("set_update_ready", {{"ready", false}})), Json(nullptr));
  EXPECT_FALSE(handle_close_requested(core.state, core.shell, "main"));
}

TEST(UpdateHandoff, DestroyingMainTakesEveryOtherWindow) {
  Core core;
  core.shell.windows = {"main", "settings", "about"};
  handle_window_destroyed(core.shell, "settings");
  EXPECT_EQ(core.shell.windows.size(), 3u);
  // Destroying settings changes nothing, but destroying main removes every other window from the
  // fake shell's set.
  handle_window_destroyed(core.shell, "main");
  EXPECT_EQ(core.shell.windows, (std::set<std::string, std::less<>>{"main"}));
}

TEST(UpdateHandoff, ExitWithoutCodeIsHeldForAReadyUpdateWhileMainExists) {
  Core core;
  EXPECT_FALSE(handle_exit_requested(core.state, core.shell, std::nullopt));
  core.state.update_ready = true;
  // An explicit code is never held.
  EXPECT_FALSE(handle_exit_requested(core.state, core.shell, 0)) << "quit_app and restarts pass";
  EXPECT_TRUE(handle_exit_requested(core.state, core.shell, std::nullopt));
  core.shell.windows.clear();
  // With no windows left there is no main, so the exit goes ahead.
  EXPECT_FALSE(handle_exit_requested(core.state, core.shell, std::nullopt));
}

TEST(UpdateHandoff, QuitAsksForExitCodeZeroEvenWithAnUpdateReady) {
  Core core;
  core.state.update_ready = true;
  EXPECT_EQ(json_of(core.call("quit_app")), Json(nullptr));
  // The requested exit carries code 0, which handle_exit_requested lets through.
  EXPECT_EQ(core.shell.exit_codes, std::vector<int>{0});
}

TEST(UpdateHandoff, MainWindowIsShownOnceAndOnlyForItsOwnPage) {
  Core core;
  // A call from the settings page replies null but shows nothing.
  EXPECT_EQ(json_of(core.call("show_main_window", Json::object(), "settings")), Json(nullptr));
  EXPECT_TRUE(core.shell.shown.empty());
  core.call("show_main_window");
  core.call("show_main_window");
  // The second call finds the show already claimed and does nothing.
  EXPECT_EQ(core.shell.shown, std::vector<std::string>{"main focused"});
  // claim_main_window_show gives false once the show has been claimed.
  EXPECT_FALSE(claim_main_window_show(core.state)) << "the delayed fallback finds it shown";
  EXPECT_EQ(json_of(core.call("main_window_hidden")), Json(nullptr));
}
