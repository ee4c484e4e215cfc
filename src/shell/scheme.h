#pragma once
// The program's own URI scheme: the compiled-in pages, and the bridge from the pages to the core
// (POST /ipc/<command>) and to their window (POST /shell/<op>).
#include "shell/gtk_shell.h"

namespace ombrisk::shell {

// The pages' content-security policy: their own origin only, no inline or evaluated script.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; connect-src 'self'; img-src 'self' blob: data:; "
    "style-src 'self' 'unsafe-inline'";

void register_scheme(GtkShell& shell);

}  // namespace ombrisk::shell
