#pragma once
// What pages ask of their window and the desktop (POST /shell/<op>): events between pages,
// window operations, dialogs, the opener, the clipboard and the theme.
#include "shell/gtk_shell.h"

namespace ombrisk::shell {

// `caller` is the window whose page sent the request; window operations act on the window named
// by `label`, the caller's own when absent.
void run_shell_op(GtkShell& shell, ShellWindow& caller, std::string_view op, const Json& args,
                  Responder reply);

}  // namespace ombrisk::shell
