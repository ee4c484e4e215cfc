/*
 * Dispatches a page's request to its window or the desktop. run_shell_op bundles the shell, the
 * calling window, the op name, the arguments and the responder into an OpCall. Names starting with
 * "window/" go to run_window_op; every other name is looked up in kOps. The argument readers fill
 * an out-parameter and return nothing, or return an error text that the op passes to reply.error.
 * Ops that are fully handled here reply once, either with JSON or with an error.
 */
#include "shell/shell_ops.h"

#include <array>
#include <cstring>

#include "app/commands/arguments.h"
#include "platform/outside_path.h"
#include "shell/dialogs.h"
#include "shell/file_ops.h"

namespace ombrisk::shell {
namespace {

// Holds only references, so it is valid only during run_shell_op's call; `reply` refers to that
// function's Responder parameter.
struct OpCall {
  GtkShell& shell;
  ShellWindow& caller;
  std::string_view op;
  const Json& args;
  Responder& reply;
};

// A null value counts as missing, so {"title": null} gets the missing-argument error; {"title": 3}
// gets the invalid one.
std::optional<std::string> text_arg(const OpCall& c, const char* key, std::string* out) {
  auto it = c.args.find(key);
  if (it == c.args.end() || it->is_null()) return missing_arg_error(c.op, key);
  if (!it->is_string()) return invalid_arg_error(c.op, key, "a string was expected");
  *out = it->get<std::string>();
  return std::nullopt;
}

std::optional<std::string> number_arg(const OpCall& c, const char* key, double* out) {
  auto it = c.args.find(key);
  if (it == c.args.end() || it->is_null()) return missing_arg_error(c.op, key);
  if (!it->is_number()) return invalid_arg_error(c.op, key, "a number was expected");
  *out = it->get<double>();
  return std::nullopt;
}

std::optional<std::string> bool_arg(const OpCall& c, const char* key, bool* out) {
  auto it = c.args.find(key);
  if (it == c.args.end() || it->is_null()) return missing_arg_error(c.op, key);
  if (!it->is_boolean()) return invalid_arg_error(c.op, key, "a boolean was expected");
  *out = it->get<bool>();
  return std::nullopt;
}

// Null while the window has no GdkWindow (not yet realized). Sizes are multiplied by the scale
// factor, so an 800-wide frame at scale 2 reports 1600. The frame includes window-manager
// decorations; innerWidth and innerHeight do not.
Json frame_json(ShellWindow& w) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  GdkWindow* g = gtk_widget_get_window(widget);
  if (!g) return nullptr;
  const int scale = gdk_window_get_scale_factor(g);
  GdkRectangle frame;
  gdk_window_get_frame_extents(g, &frame);
  int inner_w = 0, inner_h = 0;
  gtk_window_get_size(w.window, &inner_w, &inner_h);
  const GdkWindowState state = gdk_window_get_state(g);
  Json out = Json::object();
  out["x"] = frame.x * scale;
  out["y"] = frame.y * scale;
  out["width"] = frame.width * scale;
  out["height"] = frame.height * scale;
  out["innerWidth"] = inner_w * scale;
  out["innerHeight"] = inner_h * scale;
  out["scale"] = scale;
  // A veiled window may be mapped at opacity 0, so mapping alone does not mean it is visible.
  out["visible"] = gtk_widget_get_mapped(widget) && !w.veiled;
  out["minimized"] = bool(state & GDK_WINDOW_STATE_ICONIFIED);
  out["maximized"] = bool(state & GDK_WINDOW_STATE_MAXIMIZED);
  out["fullscreen"] = bool(state & GDK_WINDOW_STATE_FULLSCREEN);
  out["focused"] = bool(gtk_window_is_active(w.window));
  return out;
}

void set_inner_size(ShellWindow& w, int width, int height) {
  // A non-resizable window is pinned by min = max size hints. The hints must move to the new size
  // first, or the resize would be held at the old size.
  if (!w.spec.resizable) set_fixed_size(w, width, height);
  gtk_window_resize(w.window, width, height);
}

void start_dragging(ShellWindow& w) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  // There is no button-press event from the page, so the drag starts from the pointer's current
  // root position as if button 1 were pressed there.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(w.window, 1, x, y, GDK_CURRENT_TIME);
}

// One operation on a window; an error text, or nothing after replying.
std::optional<std::string> window_op(const OpCall& c, std::string_view name, ShellWindow& w) {
  GtkWindow* win = w.window;
  double a = 0, b = 0;
  bool flag = false;
  std::string text;
  if (name == "show") {
    c.shell.show(w, false);
  } else if (name == "hide") {
    gtk_widget_hide(GTK_WIDGET(win));
  } else if (name == "close") {
    c.shell.request_close(w);
  } else if (name == "destroy") {
    gtk_widget_destroy(GTK_WIDGET(win));
  } else if (name == "focus") {
    c.shell.show(w, true);
  } else if (name == "minimize") {
    gtk_window_iconify(win);
  } else if (name == "unminimize") {
    gtk_window_deiconify(win);
  } else if (name == "toggle_maximize") {
    if (gtk_window_is_maximized(win)) {
      gtk_window_unmaximize(win);
    } else {
      gtk_window_maximize(win);
    }
  } else if (name == "set_fullscreen") {
    if (auto e = bool_arg(c, "value", &flag)) return e;
    if (flag) {
      gtk_window_fullscreen(win);
    } else {
      gtk_window_unfullscreen(win);
    }
  } else if (name == "center") {
    c.shell.center(w);
  } else if (name == "set_size" || name == "set_min_size") {
    if (auto e = number_arg(c, "width", &a)) return e;
    if (auto e = number_arg(c, "height", &b)) return e;
    // The negated test also rejects NaN. A width of 0.4 is refused, while 1.2 passes and rounds to
    // 1.
    if (!(a >= 1 && a <= 100000 && b >= 1 && b <= 100000)) {
      return invalid_arg_error(c.op, "width", "the size is out of range");
    }
    if (name == "set_size") {
      // Adding 0.5 before truncating rounds halves up, so 799.5 becomes 800.
      set_inner_size(w, int(a + 0.5), int(b + 0.5));
    } else {
      // The view's size request is the floor below which the window cannot shrink around its
      // child.
      gtk_widget_set_size_request(GTK_WIDGET(w.view), int(a + 0.5), int(b + 0.5));
    }
  } else if (name == "set_position") {
    if (auto e = number_arg(c, "x", &a)) return e;
    if (auto e = number_arg(c, "y", &b)) return e;
    // Coordinates are truncated toward zero, so 10.9 becomes 10 and -10.7 becomes -10.
    gtk_window_move(win, int(a), int(b));
  } else if (name == "set_title") {
    if (auto e = text_arg(c, "title", &text)) return e;
    gtk_window_set_title(win, text.c_str());
  } else if (name == "set_always_on_top") {
    if (auto e = bool_arg(c, "value", &flag)) return e;
    gtk_window_set_keep_above(win, flag);
  } else if (name == "start_dragging") {
    start_dragging(w);
  } else if (name == "set_closable") {
    if (auto e = bool_arg(c, "value", &flag)) return e;
    // The window manager's close is refused while false; destroy() still closes.
    w.spec.closable = flag;
    gtk_window_set_deletable(win, flag);
    c.shell.apply_wm_functions(w);
  } else if (name == "set_background_color") {
    double rgba[4] = {0, 0, 0, 255};
    const char* keys[] = {"red", "green", "blue", "alpha"};
    for (int i = 0; i < 4; ++i) {
      // Alpha is optional and stays 255 when its key is absent. A present but null alpha still
      // fails as missing.
      if (i == 3 && !c.args.contains("alpha")) break;
      if (auto e = number_arg(c, keys[i], &rgba[i])) return e;
      if (!(rgba[i] >= 0 && rgba[i] <= 255))
        return invalid_arg_error(c.op, keys[i], "0 to 255 was expected");
    }
    // Channels are scaled to 0..1; red 255, green 128 and blue 0 give 1.0, about 0.502, 0 and an
    // opaque 1.0.
    const GdkRGBA colour{rgba[0] / 255, rgba[1] / 255, rgba[2] / 255, rgba[3] / 255};
    c.shell.set_background(w, colour);
  } else {
    // Returning an error skips the JSON reply below; run_window_op sends it with reply.error
    // instead.
    return "Unknown window operation: " + std::string(name);
  }
  c.reply.json(nullptr);
  return std::nullopt;
}

void run_window_op(const OpCall& c, std::string_view name) {
  std::string label = c.caller.label;
  // A non-string label is ignored, and the op then acts on the caller's own window.
  if (auto it = c.args.find("label"); it != c.args.end() && it->is_string()) {
    label = it->get<std::string>();
  }
  ShellWindow* w = c.shell.find(label);
  // "frame" answers null rather than an error for an unknown or unrealized window.
  if (name == "frame") return c.reply.json(w ? frame_json(*w) : Json(nullptr));
  if (!w) return c.reply.error("No window is labelled \"" + label + "\".");
  if (auto error = window_op(c, name, *w)) c.reply.error(*error);
}

void emit(const OpCall& c) {
  std::string event;
  if (auto e = text_arg(c, "event", &event)) return c.reply.error(*e);
  const Json payload = c.args.value("payload", Json(nullptr));
  // A null target is treated like an absent one, so the event goes to all windows.
  if (auto it = c.args.find("target"); it != c.args.end() && !it->is_null()) {
    if (!it->is_string())
      return c.reply.error(invalid_arg_error(c.op, "target", "a string was expected"));
    c.shell.emit_to(it->get<std::string>(), event, payload);
  } else {
    c.shell.emit_all(event, payload);
  }
  c.reply.json(nullptr);
}

void open_url(const OpCall& c) {
  std::string url;
  if (auto e = text_arg(c, "url", &url)) return c.reply.error(*e);
  // g_uri_parse_scheme returns null for text without a scheme, such as "example.com", so that text
  // is refused. The comparison ignores case, so "HTTPS:" passes. The returned string must be
  // freed.
  gchar* scheme = g_uri_parse_scheme(url.c_str());
  const bool allowed = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                                  g_ascii_strcasecmp(scheme, "https") == 0 ||
                                  g_ascii_strcasecmp(scheme, "mailto") == 0);
  g_free(scheme);
  if (!allowed) return c.reply.error("Only http, https and mailto addresses can be opened.");
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(c.caller.window, url.c_str(), GDK_CURRENT_TIME, &error)) {
    // The message is copied before g_clear_error frees the GError that holds it.
    std::string text = error ? error->message : "The address could not be opened.";
    g_clear_error(&error);
    return c.reply.error(text);
  }
  c.reply.json(nullptr);
}

void write_clipboard(const OpCall& c) {
  std::string text;
  if (auto e = text_arg(c, "text", &text)) return c.reply.error(*e);
  // The length is passed from the string's size rather than found by scanning for a terminator.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                         int(text.size()));
  c.reply.json(nullptr);
}

void set_theme(const OpCall& c) {
  // An absent theme reads as null and passes nullopt; "dark" gives true and "light" gives false.
  const Json theme = c.args.value("theme", Json(nullptr));
  if (theme.is_null()) {
    c.shell.set_theme(std::nullopt);
  } else if (theme == "light" || theme == "dark") {
    c.shell.set_theme(theme == "dark");
  } else {
    return c.reply.error(
        invalid_arg_error(c.op, "theme", "\"light\", \"dark\" or null was expected"));
  }
  c.reply.json(nullptr);
}

void read_drop(const OpCall& c) {
  std::string path;
  if (auto e = text_arg(c, "path", &path)) return c.reply.error(*e);
  read_dropped_file(c.shell, c.caller, path, c.reply);
}

void file_exists(const OpCall& c) {
  std::string text;
  if (auto e = text_arg(c, "path", &text)) return c.reply.error(*e);
  auto path = path_from_outside(text);
  // An empty result from path_from_outside is reported as an invalid "path" argument.
  if (!path) {
    return c.reply.error(invalid_arg_error(c.op, "path", "a path " + std::string(kPathHoldsNul)));
  }
  path_exists(c.shell, std::move(*path), c.reply);
}

struct Op {
  std::string_view name;
  void (*run)(const OpCall&);
};

// Searched linearly by exact name. "window/" ops are never here because run_shell_op diverts them
// first.
constexpr std::array kOps{
    Op{"emit", emit},
    Op{"open_url", open_url},
    Op{"clipboard/write_text", write_clipboard},
    Op{"set_theme", set_theme},
    Op{"drop/read", read_drop},
    Op{"fs/exists", file_exists},
    Op{"os/platform", [](const OpCall& c) { c.reply.json("linux"); }},
    Op{"dialog/open", [](const OpCall& c) { open_dialog(c.shell, c.caller, c.args, c.reply); }},
    Op{"dialog/save", [](const OpCall& c) { save_dialog(c.shell, c.caller, c.args, c.reply); }},
    Op{"dialog/message",
       [](const OpCall& c) { message_dialog(c.shell, c.caller, c.args, c.reply); }},
};

}  // namespace

void run_shell_op(GtkShell& shell, ShellWindow& caller, std::string_view op, const Json& args,
                  Responder reply) {
  const OpCall call{shell, caller, op, args, reply};
  // substr(7) drops the "window/" prefix, so "window/set_title" runs "set_title".
  if (op.starts_with("window/")) return run_window_op(call, op.substr(7));
  for (const Op& o : kOps) {
    if (o.name == op) return o.run(call);
  }
  // Reached only when no "window/" prefix and no table name matched.
  reply.error(command_not_found_error(op));
}

}  // namespace ombrisk::shell
