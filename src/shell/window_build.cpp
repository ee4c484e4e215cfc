// Building a window from its description, and the signals that tie it to the core.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "shell/file_drop.h"
#include "shell/gtk_shell.h"
#include "shell/main_loop.h"

namespace ombrisk::shell {
namespace {

bool on_our_origin(const char* uri) {
  if (!uri) return false;
  const std::string origin = std::string(kOrigin) + "/";
  return std::strncmp(uri, origin.c_str(), origin.size()) == 0;
}

// Pages stay on the program's own scheme; links to the web go through the opener.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!on_our_origin(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Every handler finds its window again through the widget: once the window is freed the lookup
// fails, so a signal that comes late touches nothing.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                               gpointer shell) {
  if (ShellWindow* w = static_cast<GtkShell*>(shell)->find_by_view(view))
    w->web_process_gone = true;
}

// A page's window.close() asks as the window manager's close button does.
void on_view_close(WebKitWebView* view, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (ShellWindow* w = shell->find_by_view(view)) shell->request_close(*w);
}

gboolean on_delete_event(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  ShellWindow* w = shell->find_by_window(GTK_WINDOW(widget));
  return w ? shell->on_delete(*w) : FALSE;
}

void on_destroy(GtkWidget* widget, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  if (ShellWindow* w = shell->find_by_window(GTK_WINDOW(widget))) shell->on_destroyed(w);
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  ShellWindow* w = static_cast<GtkShell*>(data)->find_by_window(GTK_WINDOW(widget));
  if (w && !w->geometry.maximized && !w->geometry.fullscreen && gtk_widget_get_mapped(widget)) {
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(w->window, &x, &y);
    gtk_window_get_size(w->window, &width, &height);
    w->geometry.x = x;
    w->geometry.y = y;
    w->geometry.width = width;
    w->geometry.height = height;
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  if (ShellWindow* w = static_cast<GtkShell*>(data)->find_by_window(GTK_WINDOW(widget))) {
    w->geometry.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    w->geometry.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  }
  return FALSE;
}

struct LateShow {
  GtkShell* shell;
  std::string label;
  std::uint64_t serial;
};

// A page that never asks to be shown still gets its window: looked up by label and build, so a
// window closed meanwhile, or a newer one under the same label, is left alone.
gboolean show_if_still_hidden(gpointer data) {
  auto* late = static_cast<LateShow*>(data);
  ShellWindow* w = late->shell->find(late->label);
  if (w && w->serial == late->serial && w->veiled) late->shell->show(*w, false);
  return G_SOURCE_REMOVE;
}

// Whether the title strip of a remembered frame still lies on a monitor's work area.
bool reachable(GdkDisplay* display, const WindowState& s) {
  const GdkRectangle strip{int(s.x), int(s.y), std::max(int(s.width), 1), 32};
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    GdkRectangle overlap;
    if (gdk_rectangle_intersect(&strip, &area, &overlap) && overlap.width >= 48) return true;
  }
  return false;
}

// Veiled on a compositor: unseen, it must also take no clicks and stay out of the task bar.
void set_veil(ShellWindow& w, bool veiled) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  gtk_widget_set_opacity(widget, veiled ? 0.0 : 1.0);
  gtk_window_set_accept_focus(w.window, !veiled);
  gtk_window_set_focus_on_map(w.window, !veiled);
  gtk_window_set_skip_taskbar_hint(w.window, veiled || w.spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(w.window, veiled || w.spec.skip_taskbar);
  if (veiled) {
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget, none);
    cairo_region_destroy(none);
  } else {
    gtk_widget_input_shape_combine_region(widget, nullptr);
  }
}

GdkWMFunction wm_functions(const WindowSpec& s) {
  int f = GDK_FUNC_MOVE;
  if (s.resizable) f |= GDK_FUNC_RESIZE;
  if (s.minimizable) f |= GDK_FUNC_MINIMIZE;
  if (s.maximizable && s.resizable) f |= GDK_FUNC_MAXIMIZE;
  if (s.closable) f |= GDK_FUNC_CLOSE;
  return GdkWMFunction(f);
}

WebKitWebView* new_view(GtkShell& shell) {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras",
      gboolean(shell.options().automation), "enable-back-forward-navigation-gestures", FALSE,
      "enable-write-console-messages-to-stdout", gboolean(shell.options().automation), nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The automation property is construct-only: a driver refuses views built without it.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context(),
                                            "settings", settings, "user-content-manager", content,
                                            "is-controlled-by-automation",
                                            gboolean(shell.options().automation), nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  return view;
}

}  // namespace

std::optional<std::string> GtkShell::build(const WindowSpec& spec) {
  if (spec.label.empty()) return "A window needs a label.";
  if (find(spec.label)) return "A window labelled \"" + spec.label + "\" already exists.";

  auto owned = std::make_unique<ShellWindow>();
  ShellWindow& w = *owned;
  w.label = spec.label;
  w.spec = spec;
  w.serial = ++builds_;
  w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  w.view = new_view(*this);
  windows_.emplace(spec.label, std::move(owned));

  GtkWindow* win = w.window;
  gtk_window_set_title(win, spec.title.c_str());
  gtk_window_set_deletable(win, spec.closable);
  gtk_window_set_keep_above(win, spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, spec.skip_taskbar);
  gtk_window_set_role(win, spec.label.c_str());
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w.view));

  WindowState start{0, 0, spec.size.width, spec.size.height, false, false, spec.decorations};
  bool remembered = false;
  if (window_state_remembered(spec.label)) {
    if (auto it = saved_states_.find(spec.label); it != saved_states_.end()) {
      start = it->second;
      remembered = true;
    }
  }
  gtk_window_set_decorated(win, start.decorations);
  w.geometry = start;
  w.geometry.maximized = w.geometry.fullscreen = false;

  const int width = int(start.width), height = int(start.height);
  gtk_window_set_default_size(win, width, height);
  if (!spec.resizable) {
    set_fixed_size(w, width, height);
  } else if (spec.min_size) {
    gtk_widget_set_size_request(GTK_WIDGET(w.view), int(spec.min_size->width),
                                int(spec.min_size->height));
  }
  // A remembered place off every monitor (one unplugged since) gives way to the usual one.
  if (remembered && reachable(gtk_widget_get_display(GTK_WIDGET(win)), start)) {
    gtk_window_move(win, int(start.x), int(start.y));
  } else if (spec.placement == Placement::At) {
    gtk_window_move(win, int(spec.position.x), int(spec.position.y));
  } else if (spec.placement == Placement::Centred) {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }
  if (remembered && start.maximized) gtk_window_maximize(win);
  if (remembered && start.fullscreen) gtk_window_fullscreen(win);

  g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(w.view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(w.view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(win, "window-state-event", G_CALLBACK(on_window_state), this);
  attach_file_drop(*this, w);
  apply_background(w);

  gtk_widget_realize(GTK_WIDGET(win));
  // The window manager draws the shadow of an undecorated window where it draws any.
  apply_wm_functions(w);

  const std::string uri = std::string(kOrigin) + "/" + spec.page;
  webkit_web_view_load_uri(w.view, uri.c_str());

  if (spec.visible) {
    gtk_widget_show_all(GTK_WIDGET(win));
  } else {
    // Hidden until the page asks: where a compositor runs, mapped at opacity 0 so the page gets
    // animation frames; elsewhere realized but unshown (the page then asks at once).
    w.veiled = true;
    gtk_widget_show(GTK_WIDGET(w.view));
    if (gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(win)))) {
      w.veil_mapped = true;
      set_veil(w, true);
      gtk_widget_show_all(GTK_WIDGET(win));
    }
    if (spec.show_if_hidden_after) {
      g_timeout_add_full(G_PRIORITY_DEFAULT, guint(spec.show_if_hidden_after->count()),
                         show_if_still_hidden, new LateShow{this, spec.label, w.serial},
                         [](gpointer p) { delete static_cast<LateShow*>(p); });
    }
  }
  return std::nullopt;
}

void set_fixed_size(ShellWindow& w, int width, int height) {
  // Fixed through the size hints rather than GTK's non-resizable mode, which keeps a window at
  // its first size under some window managers when the page asks for another.
  GdkGeometry g{};
  g.min_width = g.max_width = width;
  g.min_height = g.max_height = height;
  gtk_window_set_geometry_hints(w.window, nullptr, &g,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void GtkShell::apply_wm_functions(ShellWindow& w) {
  if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.window))) {
    gdk_window_set_functions(g, wm_functions(w.spec));
  }
}

void GtkShell::show(ShellWindow& w, bool focus) {
  if (w.veiled) {
    w.veiled = false;
    if (w.veil_mapped) set_veil(w, false);
  }
  gtk_widget_show_all(GTK_WIDGET(w.window));
  if (focus) gtk_window_present(w.window);
}

void GtkShell::center(ShellWindow& w) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* g = gtk_widget_get_window(widget);
  GdkMonitor* monitor = g ? gdk_display_get_monitor_at_window(display, g) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(w.window, &width, &height);
  if (g && gtk_widget_get_mapped(widget)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(g, &frame);
    width = frame.width;
    height = frame.height;
  }
  gtk_window_move(w.window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

std::optional<WindowFrame> GtkShell::window_frame(std::string_view window) {
  return run_on_main([&]() -> std::optional<WindowFrame> {
    ShellWindow* w = find(window);
    if (!w) return std::nullopt;
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w->window));
    if (!g) return std::nullopt;
    const double scale = gdk_window_get_scale_factor(g);
    GdkRectangle frame;
    gdk_window_get_frame_extents(g, &frame);
    WindowFrame f;
    f.x = frame.x * scale;
    f.y = frame.y * scale;
    f.width = frame.width * scale;
    f.height = frame.height * scale;
    f.scale = scale;
    f.visible = gtk_widget_get_mapped(GTK_WIDGET(w->window)) && !w->veiled;
    f.minimized = gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED;
    return f;
  });
}

}  // namespace ombrisk::shell
