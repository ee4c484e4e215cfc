#include <string_view>

#include "mcp/serve_stdio.h"
#include "platform/memory_policy.h"
#include "shell/window_app.h"

namespace {

// The mode is chosen before anything else exists: `--mcp` anywhere after the program path.
int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--mcp") {
      ombrisk::mcp::serve_stdio();
      return 0;
    }
  }
  return ombrisk::shell::run_window_app(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  ombrisk::return_large_buffers_to_system();
  return run(argc, argv);
}
