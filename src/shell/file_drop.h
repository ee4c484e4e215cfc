#pragma once
// File drags onto a window, delivered to its page as "drag-drop" events with the files' paths.
#include "shell/gtk_shell.h"

namespace ombrisk::shell {

void attach_file_drop(GtkShell& shell, ShellWindow& window);

}  // namespace ombrisk::shell
