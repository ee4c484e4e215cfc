#pragma once
// What the command core asks of the window shell. The GTK shell implements it; the tests use a
// recording fake.
//
// Threads: emit_to and emit_all may be called from any thread (task threads, the activity-log
// watcher); the shell must marshal them to its main loop (g_main_context_invoke) and must not
// block the caller on window work. window_exists, open_window, bring_to_front and window_frame
// are also called from task threads (window openers run as tasks): the shell answers them on its
// main loop and the caller waits. Every other member is called only on the main thread, from
// main-thread commands and from the window and exit handlers.
//
// Replies: the reply callback given to dispatch() is likewise called from whatever thread finished
// the command (the main thread for main-thread commands, a pool thread for tasks). The shell hands
// the reply to its main loop before touching a web view.
//
// Arguments: the shell parses each call's arguments with parse_bounded_json_keeping_repeats before
// dispatch: it refuses deep nesting (writing such a value out recurses once per level) and keeps
// a repeated key, which the settings reader refuses.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

#include "app/window_spec.h"

namespace ombrisk {

class ShellPort {
 public:
  virtual ~ShellPort() = default;

  // Events to the pages; failures are ignored by the core, so these report nothing.
  virtual void emit_to(std::string_view window, std::string_view event, const Json& payload) = 0;
  virtual void emit_all(std::string_view event, const Json& payload) = 0;

  virtual bool window_exists(std::string_view window) = 0;
  // Shows the window (and focuses it when asked); failures are ignored.
  virtual void show_window(std::string_view window, bool focus) = 0;
  // Builds a window; the shell's error text when it cannot (one window per label: a label that
  // already has a window is refused). Callable from task threads: the shell does the work on its
  // main loop and waits for it. A window built hidden with spec.show_if_hidden_after set is shown
  // after that delay unless its page showed it first: a main-loop timer that looks the window up
  // by label, so a window closed meanwhile is left alone.
  virtual Status open_window(const WindowSpec& spec) = 0;
  // Unminimizes, shows and focuses the window; failures are ignored. Callable from task threads.
  virtual void bring_to_front(std::string_view window) = 0;
  virtual void set_always_on_top(std::string_view window, bool on_top) = 0;
  // The window's frame, or none when it does not exist or cannot be read.
  virtual std::optional<WindowFrame> window_frame(std::string_view window) = 0;
  // Destroys every window but the one named; failures are ignored.
  virtual void destroy_windows_except(std::string_view window) = 0;

  // The file manager; the system's error text on failure.
  virtual Status reveal_file(const std::filesystem::path& file) = 0;
  virtual Status open_folder(const std::filesystem::path& folder) = 0;

  // Asks the event loop to end with this exit code; the shell ends the process itself when the
  // request cannot be delivered.
  virtual void request_exit(int code) = 0;
};

}  // namespace ombrisk
