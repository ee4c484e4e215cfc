/*
 * Window and exit hooks for the shell, plus the commands that set the update flag, quit and show
 * the main window. While the update flag is set, closing the main window or an exit without a code
 * is refused, and the main page is told to install the update. A quit request from the page
 * carries code 0 and so is not held back. Showing the main window is claimed once through an
 * atomic flag, so only one caller shows it.
 */
#include "app/commands/update.h"

#include "app/commands/arguments.h"
#include "app/commands/update.h"

namespace ombrisk {

Result<SetUpdateReadyArgs> decode_set_update_ready(const Json& args) {
  ArgReader r("set_update_ready", args);
  SetUpdateReadyArgs out{r.boolean("ready")};
  if (!r.ok()) return r.error();
  return out;
}

namespace {

// Event sent to the main page when a close or exit is held back for an update.
constexpr std::string_view kInstallOnQuit = "install-update-on-quit";

}  // namespace

bool handle_close_requested(AppState& state, ShellPort& shell, std::string_view window) {
  // Any other window closes normally; the main window closes normally when no update is ready.
  if (window != kMainWindow || !state.update_ready.load()) return false;
  shell.emit_to(kMainWindow, kInstallOnQuit, nullptr);
  return true;
}

void handle_window_destroyed(ShellPort& shell, std::string_view window) {
  // Other windows are destroyed here so none are left open once the main window is gone.
  if (window == kMainWindow) shell.destroy_windows_except(kMainWindow);
}

bool handle_exit_requested(AppState& state, ShellPort& shell, std::optional<int> exit_code) {
  // Let through when the main window is already gone, since no page is left to install the update.
  if (exit_code || !state.update_ready.load() || !shell.window_exists(kMainWindow)) return false;
  shell.emit_to(kMainWindow, kInstallOnQuit, nullptr);
  return true;
}

// exchange returns the old value, so only the first caller sees false and gets true.
bool claim_main_window_show(AppState& state) { return !state.main_window_shown.exchange(true); }

void set_update_ready(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_set_update_ready(call.args);
  if (!args) return reply.error(args.error());
  ctx.state.update_ready.store(args->ready);
  reply.json(nullptr);
}

// The request carries a code, so handle_exit_requested lets it through even with an update ready.
void quit_app(AppContext& ctx, const Call&, Responder reply) {
  ctx.shell.request_exit(0);
  reply.json(nullptr);
}

// Closing the main window never merely hides it here.
void main_window_hidden(AppContext&, const Call&, Responder reply) { reply.json(nullptr); }

void show_main_window(AppContext& ctx, const Call& call, Responder reply) {
  // Only a call from the main window's own page may claim the show.
  if (call.window == kMainWindow && claim_main_window_show(ctx.state)) {
    ctx.shell.show_window(kMainWindow, /*focus=*/true);
  }
  reply.json(nullptr);
}

}  // namespace ombrisk
