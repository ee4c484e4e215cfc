#pragma once
// The window application: builds the shell, the main window and the command core, and runs the
// event loop until the program quits.

namespace ombrisk::shell {

// The process's exit status; a clear message on standard error when no display can be opened.
int run_window_app(int argc, char** argv);

}  // namespace ombrisk::shell
