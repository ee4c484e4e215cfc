/*
 * Names the parent process as "name (pid N)" from its /proc comm entry; a pid that is not
 * positive, an unreadable entry or an empty name gives nothing.
 */
#include "mcp/parent_process.h"

#include <unistd.h>

#include <fstream>

namespace ombrisk::mcp {

std::optional<std::string> parent_process_description() {
  const pid_t ppid = getppid();
  if (ppid <= 0) return std::nullopt;
  std::ifstream comm("/proc/" + std::to_string(ppid) + "/comm");
  std::string name;
  if (!comm || !std::getline(comm, name) || name.empty()) return std::nullopt;
  return name + " (pid " + std::to_string(ppid) + ")";
}

}  // namespace ombrisk::mcp
