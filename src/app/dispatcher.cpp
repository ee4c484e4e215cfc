/*
 * Maps a page call's name to its handler through a fixed table and runs the handler in one of two
 * ways: directly on the calling thread, or as a job on the task executor. invoke_handler looks the
 * name up and wraps the reply callback in a Responder so the call is answered once. For
 * main-thread commands it turns any exception into an error reply; for task commands it posts
 * copies of the context, handler, call and responder. dispatch adds the not-found answer for names
 * the table lacks.
 */
#include "app/dispatcher.h"

#include <array>

#include "app/args.h"
#include "app/commands.h"

namespace ombrisk {
namespace {

// MainThread handlers are called inside invoke_handler; Task handlers are posted to ctx.tasks, and
// invoke_handler returns before they run.
enum class Runs { MainThread, Task };
using Handler = void (*)(AppContext&, const Call&, Responder);

struct Command {
  std::string_view name;
  Runs runs;
  Handler handler;
};

// find_command searches this table from the top, so if a name were listed twice only its first row
// would ever be used; every handler named here must be declared in app/commands.h.
constexpr std::array kCommands{
    Command{"render", Runs::Task, render_task},
    Command{"mcp_set", Runs::Task, mcp_set_task},
    Command{"mcp_log", Runs::Task, mcp_log_task},
    Command{"app_info", Runs::MainThread, app_info},
    Command{"quit_app", Runs::MainThread, quit_app},
    Command{"mcp_info", Runs::Task, mcp_info_task},
    Command{"mcp_icons", Runs::Task, mcp_icons_task},
    Command{"open_image", Runs::Task, open_image_task},
    Command{"save_image", Runs::Task, save_image_task},
    Command{"show_about", Runs::MainThread, show_about},
    Command{"show_setup", Runs::Task, show_setup_task},
    Command{"close_image", Runs::MainThread, close_image},
    Command{"capabilities", Runs::MainThread, capabilities},
    Command{"count_colors", Runs::Task, count_colors_task},
    Command{"open_license", Runs::Task, open_license_task},
    Command{"show_support", Runs::Task, show_support_task},
    Command{"send_support", Runs::Task, send_support_task},
    Command{"mcp_log_stats", Runs::Task, mcp_log_stats_task},
    Command{"mcp_log_clear", Runs::MainThread, mcp_log_clear},
    Command{"original_image", Runs::Task, original_image_task},
    Command{"open_changelog", Runs::Task, open_changelog_task},
    Command{"mcp_log_reveal", Runs::MainThread, mcp_log_reveal},
    Command{"support_details", Runs::MainThread, support_details},
    Command{"fetch_changelog", Runs::Task, fetch_changelog_task},
    Command{"load_preferences", Runs::MainThread, load_preferences},
    Command{"save_preferences", Runs::MainThread, save_preferences},
    Command{"set_update_ready", Runs::MainThread, set_update_ready},
    Command{"show_main_window", Runs::MainThread, show_main_window},
    Command{"take_pending_open", Runs::MainThread, take_pending_open},
    Command{"main_window_hidden", Runs::MainThread, main_window_hidden},
};

// Exact, case-sensitive, whole-name comparison; string_view compares lengths first.
const Command* find_command(std::string_view name) {
  for (const auto& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace

bool is_known_command(std::string_view name) { return find_command(name) != nullptr; }

bool invoke_handler(AppContext& ctx, Call call, ReplyFn reply) {
  const Command* command = find_command(call.name);
  if (!command) return false;
  // The Responder is built before either branch so both share its once-only rule: a posted task
  // dropped without replying still produces an error when its last copy is destroyed.
  Responder responder(std::move(reply));
  if (command->runs == Runs::MainThread) {
    // An exception must not unwind into the shell's C main loop.
    try {
      command->handler(ctx, call, responder);
    } catch (...) {
      responder.error(task_failure_text(std::current_exception()));
    }
  } else {
    // The context is a handful of references, copied so a task never points into the caller's
    // frame.
    try {
      // post itself can throw, for example when allocating the job or starting a thread; the catch
      // then answers through the responder and the handler never runs.
      ctx.tasks.post([ctx, handler = command->handler, call = std::move(call),
                      responder]() mutable { handler(ctx, call, responder); });
    } catch (...) {
      responder.error(task_failure_text(std::current_exception()));
    }
  }
  return true;
}

void dispatch(AppContext& ctx, Call call, ReplyFn reply) {
  // The name is copied first because call is moved into invoke_handler; reply is passed as a copy,
  // so it is still callable for the not-found answer.
  std::string name = call.name;
  if (!invoke_handler(ctx, std::move(call), reply)) {
    reply(ReplyError{command_not_found_error(name)});
  }
}

}  // namespace ombrisk
