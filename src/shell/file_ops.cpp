/*
 * Serves the two file-system requests a page can make outside its dialogs: reading a file it was
 * given by a drop, and testing whether a path is taken. Each does its checks on the calling
 * thread, then posts the disk work to the context's blocking pool, which answers through the
 * Responder.
 */
#include "shell/file_ops.h"

#include <algorithm>

#include "platform/read_file.h"

namespace ombrisk::shell {

void read_dropped_file(GtkShell& shell, const ShellWindow& caller, const std::string& path,
                       Responder reply) {
  const auto& dropped = caller.dropped_paths;
  if (std::find(dropped.begin(), dropped.end(), path) == dropped.end()) {
    return reply.error("Only the files dropped on this window can be read.");
  }
  shell.ctx().blocking.post([path = std::filesystem::path(path), reply] {
    Bytes bytes;
    if (auto ec = read_whole_file(path, kMaxDroppedFileBytes, bytes)) {
      return reply.error("\"" + path.filename().string() + "\" could not be read: " + ec.message());
    }
    reply.bytes(std::move(bytes));
  });
}

void path_exists(GtkShell& shell, std::filesystem::path path, Responder reply) {
  shell.ctx().blocking.post([path = std::move(path), reply] {
    std::error_code ec;
    // symlink_status does not follow links. On an error, ec is set and the status is one for which
    // exists() is false, so a failure is answered false rather than as an error.
    reply.json(std::filesystem::exists(std::filesystem::symlink_status(path, ec)));
  });
}

}  // namespace ombrisk::shell
