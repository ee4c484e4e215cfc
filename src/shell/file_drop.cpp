#include "shell/file_drop.h"

namespace ombrisk::shell {
namespace {

struct DropContext {
  GtkShell* shell;
  ShellWindow* window;
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* ctx) {
  return g_list_find(gdk_drag_context_list_targets(ctx), GDK_ATOM_TO_POINTER(uri_list()));
}

void send(DropContext* c, const char* type, Json paths, int x, int y) {
  Json payload = Json::object();
  payload["type"] = type;
  payload["paths"] = std::move(paths);
  payload["x"] = x;
  payload["y"] = y;
  c->shell->emit_json_text(*c->window, "drag-drop", to_compact_json(payload));
}

// Handlers run before WebKit's own: file drags stop here (WebKit would navigate to the file and
// the page's File objects carry no path); every other drag goes on to the page.
gboolean on_motion(GtkWidget*, GdkDragContext* ctx, int x, int y, guint time, gpointer data) {
  if (!offers_files(ctx)) return FALSE;
  auto* c = static_cast<DropContext*>(data);
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  if (!c->window->drag_inside) {
    c->window->drag_inside = true;
    send(c, "enter", Json::array(), x, y);
  }
  send(c, "over", Json::array(), x, y);
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* ctx, guint, gpointer data) {
  if (!offers_files(ctx)) return;
  auto* c = static_cast<DropContext*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends a leave just before every drop too; the page sees the drop right after it.
  c->window->drag_inside = false;
  send(c, "leave", Json::array(), 0, 0);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* ctx, int, int, guint time, gpointer) {
  if (!offers_files(ctx)) return FALSE;
  gtk_drag_get_data(widget, ctx, uri_list(), time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* ctx, int x, int y, GtkSelectionData* data, guint,
             guint time, gpointer user) {
  if (gtk_selection_data_get_target(data) != uri_list()) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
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
  send(static_cast<DropContext*>(user), "drop", std::move(paths), x, y);
  gtk_drag_finish(ctx, TRUE, FALSE, time);
}

void free_context(gpointer data, GClosure*) { delete static_cast<DropContext*>(data); }

}  // namespace

void attach_file_drop(GtkShell& shell, ShellWindow& window) {
  GtkWidget* view = GTK_WIDGET(window.view);
  auto connect = [&](const char* signal, GCallback cb) {
    g_signal_connect_data(view, signal, cb, new DropContext{&shell, &window}, free_context,
                          GConnectFlags(0));
  };
  connect("drag-motion", G_CALLBACK(on_motion));
  connect("drag-leave", G_CALLBACK(on_leave));
  connect("drag-drop", G_CALLBACK(on_drop));
  connect("drag-data-received", G_CALLBACK(on_data));
}

}  // namespace ombrisk::shell
