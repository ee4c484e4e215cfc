#pragma once
// The files a page reaches outside its dialogs: the bytes of a file dropped on its window, and
// whether a path it is about to save to is taken.
#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/gtk_shell.h"

namespace ombrisk::shell {

// Past this a dropped file is refused rather than held in memory twice over.
inline constexpr std::uint64_t kMaxDroppedFileBytes = 50u << 20;

// Replies with the file's bytes when `path` came with the window's latest drop; read off the
// main loop.
void read_dropped_file(GtkShell& shell, const ShellWindow& caller, const std::string& path,
                       Responder reply);
// Replies whether anything (a link included, even a dangling one) is at the path.
void path_exists(GtkShell& shell, std::filesystem::path path, Responder reply);

}  // namespace ombrisk::shell
