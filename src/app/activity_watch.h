#pragma once
// The thread that tells every window about new activity-log entries ("mcp-activity").
#include <chrono>
#include <thread>

#include "app/shell_port.h"

namespace ombrisk {

inline constexpr std::chrono::milliseconds kActivityPollInterval{300};

// Runs until the returned thread is asked to stop (or the process ends).
std::jthread start_activity_watch(ShellPort& shell,
                                  std::chrono::milliseconds interval = kActivityPollInterval);

}  // namespace ombrisk
