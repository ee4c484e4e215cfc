#pragma once
// The one entry for page calls, whatever transport delivered them.
#include "app/app_context.h"

namespace ombrisk {

// Recognises the command, then runs it at once on the calling (main) thread or posts it as a task
// and returns at once. False only for an unknown name: `reply` is then left untouched and the
// caller answers with command_not_found_error(). Otherwise `reply` is called exactly once, now or
// later, from the thread that finished the command.
bool invoke_handler(AppContext& ctx, Call call, ReplyFn reply);

// invoke_handler, answering an unknown name with the not-found error.
void dispatch(AppContext& ctx, Call call, ReplyFn reply);

// True when the name is a command this build serves.
bool is_known_command(std::string_view name);

}  // namespace ombrisk
