#include "shell/file_drop.h"

namespace ombrisk::shell {
namespace {

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* ctx) {
  return g_list_find(gdk_drag_context_list_targets(ctx), GDK_ATOM_TO_POINTER(uri_list()));
}

// The window is found again through its view, so a drag signal after it is freed touches nothing.
ShellWindow* window_of(GtkWidget* view, gpointer shell) {
  return static_cast<GtkShell*>(shell)->find_by_view(WEBKIT_WEB_VIEW(view));
}

void send(gpointer shell, ShellWindow& w, const char* type, Json paths, int x, int y) {
  Json payload = Json::object();
  payload["type"] = type;
  payload["paths"] = std::move(paths);
  payload["x"] = x;
  payload["y"] = y;
  static_cast<GtkShell*>(shell)->emit_json_text(w, "drag-drop", to_compact(payload));
}

// Handlers run before WebKit's own: file drags stop here (WebKit would navigate to the file and
// the page's File objects carry no path); every other drag goes on to the page.
gboolean on_motion(GtkWidget* view, GdkDragContext* ctx, int x, int y, guint time, gpointer shell) {
  if (!offers_files(ctx)) return FALSE;
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  ShellWindow* w = window_of(view, shell);
  if (!w) return TRUE;
  if (!w->drag_inside) {
    w->drag_inside = true;
    send(shell, *w, "enter", Json::array(), x, y);
  }
  send(shell, *w, "over", Json::array(), x, y);
  return TRUE;
}

void on_leave(GtkWidget* view, GdkDragContext* ctx, guint, gpointer shell) {
  if (!offers_files(ctx)) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  ShellWindow* w = window_of(view, shell);
  if (!w) return;
  // GTK sends a leave just before every drop too; the page sees the drop right after it.
  w->drag_inside = false;
  send(shell, *w, "leave", Json::array(), 0, 0);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* ctx, int, int, guint time, gpointer) {
  if (!offers_files(ctx)) return FALSE;
  gtk_drag_get_data(widget, ctx, uri_list(), time);
  return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* ctx, int x, int y, GtkSelectionData* data, guint,
             guint time, gpointer shell) {
  if (gtk_selection_data_get_target(data) != uri_list()) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  Json paths = Json::array();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.push_back(std::string(path));
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  if (ShellWindow* w = window_of(view, shell)) {
    w->dropped_paths = paths.get<std::vector<std::string>>();
    send(shell, *w, "drop", std::move(paths), x, y);
  }
  gtk_drag_finish(ctx, TRUE, FALSE, time);
}

}  // namespace

void attach_file_drop(GtkShell& shell, ShellWindow& window) {
  GtkWidget* view = GTK_WIDGET(window.view);
  auto connect = [&](const char* signal, GCallback cb) {
    g_signal_connect(view, signal, cb, &shell);
  };
  connect("drag-motion", G_CALLBACK(on_motion));
  connect("drag-leave", G_CALLBACK(on_leave));
  connect("drag-drop", G_CALLBACK(on_drop));
  connect("drag-data-received", G_CALLBACK(on_data));
}

}  // namespace ombrisk::shell
