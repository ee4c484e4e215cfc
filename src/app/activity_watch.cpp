/*
 * Runs the activity-log watcher on its own thread, sending each batch of entries to every window
 * as "mcp-activity".
 */
#include "app/activity_watch.h"

#include "mcp/log/watcher.h"

namespace ombrisk {

std::jthread start_activity_watch(ShellPort& shell, std::chrono::milliseconds interval) {
  // The shell is captured by reference, so it must outlive this thread.
  return std::jthread([&shell, interval](std::stop_token stop) {
    watch_activity_log([&shell](const Json& entries) { shell.emit_all("mcp-activity", entries); },
                       interval, stop);
  });
}

}  // namespace ombrisk
