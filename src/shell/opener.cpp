// The file manager, for the activity log's "reveal".
#include "shell/gtk_shell.h"
#include "shell/main_loop.h"

namespace ombrisk::shell {
namespace {

Status show_uri(const std::string& uri) {
  GError* error = nullptr;
  if (gtk_show_uri_on_window(nullptr, uri.c_str(), GDK_CURRENT_TIME, &error)) return {};
  std::string text = error ? error->message : "The folder could not be opened.";
  g_clear_error(&error);
  return fail(std::move(text));
}

std::string file_uri(const std::filesystem::path& p) {
  gchar* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

// The freedesktop file-manager interface, which selects the file. GDBus is thread-safe, so the
// caller's task thread waits on the bus and the windows never do.
bool show_item(const std::filesystem::path& file) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  const std::string uri = file_uri(file);
  const char* uris[] = {uri.c_str(), nullptr};
  GVariant* result = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  g_object_unref(bus);
  if (!result) return false;
  g_variant_unref(result);
  return true;
}

}  // namespace

Status GtkShell::open_folder(const std::filesystem::path& folder) {
  return run_on_main([&] { return show_uri(file_uri(folder)); });
}

Status GtkShell::reveal_file(const std::filesystem::path& file) {
  if (show_item(file)) return {};
  // Without a file manager that selects, its folder.
  return open_folder(file.parent_path());
}

}  // namespace ombrisk::shell
