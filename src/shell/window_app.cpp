#include "shell/window_app.h"

#include <glib-unix.h>

#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/activity_watch.h"
#include "app/commands/update.h"
#include "app/dispatcher.h"
#include "app/startup.h"
#include "platform/app_files.h"
#include "shell/gtk_shell.h"
#include "shell/main_loop.h"

namespace ombrisk::shell {
namespace {

constexpr unsigned kFallbackShowMs = 3000;

// The page normally shows its window after its first frame; this shows it anyway.
gboolean show_main_after_delay(gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (claim_main_window_show(shell->state())) {
    if (ShellWindow* main = shell->find(kMainWindow)) shell->show(*main, false);
  }
  return G_SOURCE_REMOVE;
}

// Finishes quickly once the loop has ended: windows and views go first so the web processes
// end with them, then the process ends without waiting for tasks still running (their replies
// have nowhere to go).
[[noreturn]] void end_process(GtkShell* shell, int code) {
  shell->destroy_all();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

// Ended from outside (a session logging out, Ctrl+C): quit as quit_app does, so the windows'
// state is kept.
gboolean quit_on_signal(gpointer data) {
  static_cast<GtkShell*>(data)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

int no_display() {
  std::fputs(
      "ombrisk: cannot open a display for the window (is DISPLAY set?). "
      "Run `ombrisk --mcp` to serve the Model Context Protocol without a window.\n",
      stderr);
  return 1;
}

}  // namespace

int run_window_app(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool automation = false;
  for (const auto& a : args) automation = automation || a == "--automation";

  // Windows are placed by the program, which Wayland does not allow: X11 first.
  const auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return no_display();
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(nullptr, nullptr)) return no_display();
  mark_main_thread();

  static AppState state;
  static SupportState support;
  ShellOptions options;
  options.automation = automation;
  if (auto files = app_files()) {
    std::error_code ec;
    std::filesystem::create_directories(files->folder, ec);
    if (!ec) options.data_folder = files->folder;
  }
  auto* shell = new GtkShell(state, options);
  if (automation) {
    if (const char* answers = std::getenv("OMBRISK_DIALOG_ANSWERS"); answers && *answers) {
      shell->dialog_answers().enable(answers);
    }
  }
  static Runtime runtime;
  static AppContext ctx{state, support, *shell, runtime.tasks(), runtime.blocking()};
  shell->attach(ctx);

  static std::jthread watcher = start_activity_watch(*shell);
  if (auto error = shell->build(main_window_spec())) {
    std::fprintf(stderr, "error while building Ombrisk: %s\n", error->c_str());
    return 1;
  }
  g_timeout_add(kFallbackShowMs, show_main_after_delay, shell);
  g_unix_signal_add(SIGTERM, quit_on_signal, shell);
  g_unix_signal_add(SIGINT, quit_on_signal, shell);
  if (auto path = pending_open_from_args(args)) {
    std::lock_guard lock(state.pending_open_mutex);
    state.pending_open = std::move(path);
  }

  end_process(shell, shell->run());
}

}  // namespace ombrisk::shell
