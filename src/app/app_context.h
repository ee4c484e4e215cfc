#pragma once
// What a command handler reaches: the shared state, the shell and the two pools.
#include <string>

#include "app/app_state.h"
#include "app/reply.h"
#include "app/shell_port.h"
#include "app/task_pool.h"

namespace ombrisk {

struct AppContext {
  AppState& state;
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
