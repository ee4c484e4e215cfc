// The window module's entry: the program opens this module only when it runs as a window, so
// that `--mcp` starts without loading GTK and WebKitGTK.
#include "shell/window_app.h"

extern "C" __attribute__((visibility("default"))) int ombrisk_window_main(int argc, char** argv) {
  return ombrisk::shell::run_window_app(argc, argv);
}
