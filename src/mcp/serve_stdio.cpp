#include "mcp/serve_stdio.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "mcp/rpc.h"
#include "mcp/tools/tools.h"
#include "mcp/transport.h"

namespace ombrisk::mcp {

namespace {

// Keeps the protocol's own descriptor and points descriptor 1 at standard error, so that no
// library can put stray bytes on the protocol stream.
int take_protocol_output() {
  const int protocol = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::close(null);
    }
  }
  return protocol;
}

}  // namespace

void serve_stdio() {
  // A client that closes its end must not kill the server; writes then just fail.
  ::signal(SIGPIPE, SIG_IGN);
  const int out = take_protocol_output();
  const Tools tools = engine_tools();
  serve_lines(STDIN_FILENO, out,
              [&](const Json& message) { return handle_rpc_message(message, tools); });
  if (out >= 0) ::close(out);
}

}  // namespace ombrisk::mcp
