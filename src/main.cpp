#include <cstdio>
#include <string_view>

#include "mcp/serve_stdio.h"
#include "platform/memory_policy.h"

namespace {

// The mode is chosen before anything else exists: `--mcp` anywhere after the program path.
int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--mcp") {
      ombrisk::mcp::serve_stdio();
      return 0;
    }
  }
  std::fputs("usage: ombrisk --mcp   (serve the Model Context Protocol on standard input/output)\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ombrisk::return_large_buffers_to_system();
  return run(argc, argv);
}
