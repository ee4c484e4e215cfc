#pragma once
// What the shell's window and exit handlers ask of the core. All run on the main thread.
#include <optional>
#include <string_view>

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/shell_port.h"
#include "base/result.h"

namespace ombrisk {

struct SetUpdateReadyArgs {
  bool ready = false;
};
Result<SetUpdateReadyArgs> decode_set_update_ready(const Json& args);

void set_update_ready(AppContext& ctx, const Call& call, Responder reply);
void quit_app(AppContext& ctx, const Call& call, Responder reply);
void main_window_hidden(AppContext& ctx, const Call& call, Responder reply);
void show_main_window(AppContext& ctx, const Call& call, Responder reply);

inline constexpr std::string_view kMainWindow = "main";

// The close of a window was requested. True when the close must be prevented: the main window
// while an update is ready, whose page is then asked to install it.
bool handle_close_requested(AppState& state, ShellPort& shell, std::string_view window);

// A window was destroyed. When it is the main window, every other window goes too.
void handle_window_destroyed(ShellPort& shell, std::string_view window);

// The event loop is about to end. True when the exit must be prevented: it carries no exit code
// (the shell ends on its own), an update is ready and the main window still exists.
bool handle_exit_requested(AppState& state, ShellPort& shell, std::optional<int> exit_code);

// True for the one caller that may show the main window (its page or the delayed fallback).
bool claim_main_window_show(AppState& state);

}  // namespace ombrisk
