#pragma once
// Native file and message dialogs over a page's window.
#include "shell/gtk_shell.h"

namespace ombrisk::shell {

void open_dialog(GtkShell& shell, ShellWindow& parent, const Json& args, Responder reply);
void save_dialog(GtkShell& shell, ShellWindow& parent, const Json& args, Responder reply);
void message_dialog(GtkShell& shell, ShellWindow& parent, const Json& args, Responder reply);

}  // namespace ombrisk::shell
