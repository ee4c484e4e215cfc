#pragma once
// What a command handler reaches: the two managed states, the shell and the two pools.
#include <string>

#include "app/app_state.h"
#include "app/reply.h"
#include "app/shell_port.h"
#include "app/task_pool.h"
#include "support/support_context.h"

namespace ombrisk {

// Copied into every task. The state and the shell must outlive the runtime's work: wait on
// Runtime (or destroy it) before they go.
struct AppContext {
  AppState& state;
  SupportState& support;
  ShellPort& shell;
  Executor& tasks;
  Executor& blocking;
};

// One page call: the calling window's label, the command name and its arguments object.
struct Call {
  std::string window;
  std::string name;
  Json args = Json::object();
};

}  // namespace ombrisk
