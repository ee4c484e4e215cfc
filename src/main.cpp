#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "mcp/serve_stdio.h"
#include "platform/memory_policy.h"
#include "platform/shared_library.h"

namespace {

// The window lives in a module beside the program, opened only in window mode: GTK and
// WebKitGTK bring some two hundred libraries that `--mcp` has no use for.
int run_window(int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path module = self.parent_path() / "ombrisk-window.so";
  std::string error;
  auto window = ombrisk::SharedLibrary::open(module.string(), error);
  int (*window_main)(int, char**) = nullptr;
  if (!window || !window->bind(window_main, "ombrisk_window_main", error)) {
    std::fprintf(stderr, "ombrisk: the window could not be started: %s\n", error.c_str());
    return 1;
  }
  return window_main(argc, argv);
}

// The mode is chosen before anything else exists: `--mcp` anywhere after the program path.
int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--mcp") {
      ombrisk::mcp::serve_stdio();
      return 0;
    }
  }
  return run_window(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  ombrisk::return_large_buffers_to_system();
  return run(argc, argv);
}
