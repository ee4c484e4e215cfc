/*
 * Owns the one WebKit context, the main loop and the label-keyed window map, and turns the core's
 * requests into GTK window operations. Entry points that may be called from other threads wrap
 * their work in run_on_main or post_to_main, so lookups and GTK calls happen only on the main
 * loop. A destroyed window reports back through on_destroyed, which records its geometry, saves
 * the state file, and asks the core whether to exit once no windows are left. quitting_ shuts that
 * path off during shutdown. The theme comes from an override, else the desktop and GTK settings,
 * GTK_THEME and the GTK theme name.
 */
#include "shell/gtk_shell.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "app/commands/update.h"
#include "platform/app_files.h"
#include "shell/main_loop.h"
#include "shell/scheme.h"

namespace ombrisk::shell {
namespace {

// Takes a copy so it can lower-case it. For example, "Adwaita-Dark" and "Adwaita:dark" match,
// while "Darkness" does not.
bool ends_with_dark(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return name.ends_with("-dark") || name.ends_with(":dark");
}

void on_event_delivered(GObject* view, GAsyncResult* result, gpointer) {
  // The page may not listen yet, or be gone: an event it cannot take is dropped.
  if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                          result, nullptr)) {
    g_object_unref(v);
  }
}

// WebDriver's request for a view to drive is answered with the existing main window's view, not a
// new window.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer shell) {
  return static_cast<GtkShell*>(shell)->automation_view();
}

// Each automation session gets its own create-web-view handler, with the shell as its data.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer shell) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), shell);
}

}  // namespace

GtkShell::GtkShell(AppState& state, ShellOptions options)
    : state_(state), options_(std::move(options)) {
  WebKitWebsiteDataManager* data = nullptr;
  // An empty data folder gives storage that lasts only for this run, and no saved window states.
  // Otherwise web storage and cache live under the folder, and the saved geometry is read here.
  if (options_.data_folder.empty()) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    const std::string base = (options_.data_folder / "webkit").string();
    const std::string cache = (options_.data_folder / "webkit-cache").string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                           "base-cache-directory", cache.c_str(), nullptr);
    saved_states_ = read_window_states(AppFiles{options_.data_folder}.window_state());
  }
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Registered on the context before any window exists, so the first page load finds the scheme.
  register_scheme(*this);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  // Read once, before follow_desktop_style can overwrite the setting through set_theme.
  // gtk_prefers_dark_ keeps the desktop's own value from then on.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &gtk_prefers_dark_,
               nullptr);
  system_prefers_dark_ = gtk_prefers_dark_;
  follow_desktop_style();
  loop_ = g_main_loop_new(nullptr, FALSE);
}

// on_destroyed erases each window from windows_ as it goes, so the GtkWindow pointers are copied
// out first. Setting quitting_ before any destroy makes on_destroyed skip saving, core
// notification and the exit check.
void GtkShell::destroy_all() {
  std::vector<GtkWindow*> left;
  for (auto& [label, w] : windows_) left.push_back(w->window);
  quitting_ = true;
  for (GtkWindow* w : left) gtk_widget_destroy(GTK_WIDGET(w));
}

// Windows go first, while the context they were built on still exists.
GtkShell::~GtkShell() {
  destroy_all();
  if (desktop_interface_) g_object_unref(desktop_interface_);
  g_object_unref(context_);
  g_main_loop_unref(loop_);
}

// If an exit was requested before this point, the loop never runs. quitting_ is set on every path,
// so destroy_all afterwards saves nothing. The states are saved once here, while every window is
// still in the map.
int GtkShell::run() {
  if (!quitting_) g_main_loop_run(loop_);
  quitting_ = true;
  save_window_states();
  return exit_code_;
}

void GtkShell::request_exit(int code) {
  // The first request wins: a forced exit after quit_app keeps quit_app's code.
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = code;
  g_main_loop_quit(loop_);
}

// ---- windows by label ------------------------------------------------------------------------

ShellWindow* GtkShell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// A linear scan, since the map is keyed by label only.
ShellWindow* GtkShell::find_by_view(WebKitWebView* view) {
  for (auto& [label, w] : windows_) {
    if (w->view == view) return w.get();
  }
  return nullptr;
}

ShellWindow* GtkShell::find_by_window(GtkWindow* window) {
  for (auto& [label, w] : windows_) {
    if (w->window == window) return w.get();
  }
  return nullptr;
}

WebKitWebView* GtkShell::automation_view() {
  // The driver's first browsing context is the main window the program already has.
  if (ShellWindow* main = find(kMainWindow)) return main->view;
  return nullptr;
}

// The lambda's reference captures stay valid, because run_on_main returns only after the lambda
// has run.
bool GtkShell::window_exists(std::string_view window) {
  return run_on_main([&] { return find(window) != nullptr; });
}

void GtkShell::show_window(std::string_view window, bool focus) {
  run_on_main([&] {
    if (ShellWindow* w = find(window)) show(*w, focus);
  });
}

Status GtkShell::open_window(const WindowSpec& spec) {
  // build returns an error text on failure and nothing on success. The text becomes a failed
  // Status.
  if (auto error = run_on_main([&] { return build(spec); })) return fail(std::move(*error));
  return {};
}

void GtkShell::bring_to_front(std::string_view window) {
  run_on_main([&] {
    if (ShellWindow* w = find(window)) {
      gtk_window_deiconify(w->window);
      show(*w, true);
    }
  });
}

void GtkShell::set_always_on_top(std::string_view window, bool on_top) {
  run_on_main([&] {
    if (ShellWindow* w = find(window)) gtk_window_set_keep_above(w->window, on_top);
  });
}

void GtkShell::destroy_windows_except(std::string_view window) {
  run_on_main([&] {
    // Collected first, because each destroy erases an entry from windows_ through on_destroyed
    // while the loop would still be walking the map.
    std::vector<GtkWidget*> doomed;
    for (auto& [label, w] : windows_) {
      if (label != window) doomed.push_back(GTK_WIDGET(w->window));
    }
    for (GtkWidget* w : doomed) gtk_widget_destroy(w);
  });
}

// Returns true to keep the window open, as GTK's delete-event does. A window whose spec is not
// closable always stays open.
bool GtkShell::on_delete(ShellWindow& w) {
  if (!w.spec.closable) return true;
  // Nothing can answer the install request once the main page's process is gone: let it close,
  // and the update waits for the next start.
  if (w.label == kMainWindow && w.web_process_gone) return false;
  return handle_close_requested(state_, *this, w.label);
}

void GtkShell::request_close(ShellWindow& w) {
  if (!on_delete(w)) gtk_widget_destroy(GTK_WIDGET(w.window));
}

void GtkShell::on_destroyed(ShellWindow* w) {
  // The label is copied because erasing the entry frees w. A width of 0 means no size was ever
  // recorded, so the earlier saved state for that label is kept.
  const std::string label = w->label;
  if (window_state_remembered(label) && w->geometry.width > 0) saved_states_[label] = w->geometry;
  windows_.erase(label);  // `w` is gone from here on
  if (quitting_) return;
  save_window_states();
  handle_window_destroyed(*this, label);
  // quitting_ is tested again because handle_window_destroyed may itself have requested an exit.
  if (windows_.empty() && !quitting_ && !handle_exit_requested(state_, *this, std::nullopt)) {
    request_exit(0);
  }
}

void GtkShell::save_window_states() {
  // Without a data folder nothing is written. Otherwise open windows' geometry is merged over the
  // states kept from closed ones, and the whole map is written.
  if (options_.data_folder.empty()) return;
  for (auto& [label, w] : windows_) {
    if (window_state_remembered(label) && w->geometry.width > 0) saved_states_[label] = w->geometry;
  }
  write_window_states(AppFiles{options_.data_folder}.window_state(), saved_states_);
}

// ---- events ----------------------------------------------------------------------------------

void GtkShell::emit_json_text(ShellWindow& w, std::string_view event, const std::string& payload) {
  // Name and payload travel as string arguments, never as script text.
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  const std::string name(event);
  g_variant_dict_insert(&args, "name", "s", name.c_str());
  g_variant_dict_insert(&args, "payload", "s", payload.c_str());
  // The script receives name and payload as arguments. When the page has not set __ombriskEvent,
  // the call does nothing, and on_event_delivered discards the result.
  webkit_web_view_call_async_javascript_function(
      w.view, "if (window.__ombriskEvent) window.__ombriskEvent(name, payload);", -1,
      g_variant_dict_end(&args), nullptr, nullptr, nullptr, on_event_delivered, nullptr);
}

void GtkShell::emit_to(std::string_view window, std::string_view event, const Json& payload) {
  // The payload is serialized on the caller's thread, but the window is looked up only when the
  // job runs. A window closed in between simply gets no event. A call from a task thread posts the
  // job; a call from the main thread runs it at once.
  auto job = [this, window = std::string(window), event = std::string(event),
              text = to_compact(payload)] {
    if (ShellWindow* w = find(window)) emit_json_text(*w, event, text);
  };
  if (on_main_thread()) {
    job();
  } else {
    post_to_main(std::move(job));
  }
}

void GtkShell::emit_all(std::string_view event, const Json& payload) {
  // The windows that receive the event are those open when the job runs, not when emit_all was
  // called.
  auto job = [this, event = std::string(event), text = to_compact(payload)] {
    for (auto& [label, w] : windows_) emit_json_text(*w, event, text);
  };
  if (on_main_thread()) {
    job();
  } else {
    post_to_main(std::move(job));
  }
}

// ---- theme -----------------------------------------------------------------------------------

bool GtkShell::dark() const {
  // Checks go in order, and the first one that says dark wins. Example: no override, the GNOME key
  // set to "default", GTK_THEME unset and the theme name "Adwaita-dark" give true at the last
  // check.
  if (theme_override_) return *theme_override_;
  if (system_prefers_dark_) return true;
  if (const char* env = std::getenv("GTK_THEME"); env && ends_with_dark(env)) return true;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
  const bool dark = name && ends_with_dark(name);
  g_free(name);
  return dark;
}

// Read where the desktop installs GNOME's interface settings; elsewhere GTK's own setting stands.
void GtkShell::follow_desktop_style() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
             : nullptr;
  // Without the schema, nothing is watched, and system_prefers_dark_ keeps the GTK value read in
  // the constructor.
  if (!schema) return;
  // Schemas without the key make no settings object, so desktop_interface_ stays null, which the
  // destructor checks.
  if (g_settings_schema_has_key(schema, "color-scheme")) {
    desktop_interface_ = g_settings_new_full(schema, nullptr, nullptr);
    g_signal_connect(desktop_interface_, "changed::color-scheme",
                     G_CALLBACK(on_desktop_style_changed), this);
    // Called once directly to take the current value, since the signal fires only on later
    // changes.
    on_desktop_style_changed(desktop_interface_, nullptr, this);
  }
  g_settings_schema_unref(schema);
}

void GtkShell::on_desktop_style_changed(GSettings* settings, gchar*, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  gchar* scheme = g_settings_get_string(settings, "color-scheme");
  // The desktop's GTK setting can only add darkness: the GNOME key set to "default" does not
  // lighten a desktop that GTK already marks as dark.
  shell->system_prefers_dark_ = shell->gtk_prefers_dark_ || g_strcmp0(scheme, "prefer-dark") == 0;
  g_free(scheme);
  // An override stands until it is cleared. Otherwise the new system value is pushed to GTK and
  // every window's background is repainted.
  if (!shell->theme_override_) shell->set_theme(std::nullopt);
}

void GtkShell::set_theme(std::optional<bool> dark) {
  // nullopt clears the override and falls back to the system value. Writing the GTK setting here
  // is why gtk_prefers_dark_ keeps the original separately.
  theme_override_ = dark;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               dark ? gboolean(*dark) : system_prefers_dark_, nullptr);
  for (auto& [label, w] : windows_) apply_background(*w);
}

void GtkShell::apply_background(ShellWindow& w) {
  // The colour shown before the page paints, matching its scheme.
  const bool is_dark = dark();
  GdkRGBA colour{};
  // Dark gives rgb(24, 24, 27) and light gives rgb(236, 236, 236).
  colour.red = colour.green = (is_dark ? 0x18 : 0xec) / 255.0;
  colour.blue = (is_dark ? 0x1b : 0xec) / 255.0;
  colour.alpha = 1;
  set_background(w, colour);
}

void GtkShell::set_background(ShellWindow& w, const GdkRGBA& colour) {
  // Both the web view and a CSS rule on the window get the colour. Each window's provider is made
  // once and reloaded with every new colour.
  webkit_web_view_set_background_color(w.view, &colour);
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(w.window));
  if (!w.background) {
    w.background = gtk_css_provider_new();
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(w.background),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(w.background);  // the style context keeps it
  }
  gchar* rgba = gdk_rgba_to_string(&colour);
  const std::string css = std::string("window { background-color: ") + rgba + "; }";
  g_free(rgba);
  gtk_css_provider_load_from_data(w.background, css.c_str(), -1, nullptr);
}

}  // namespace ombrisk::shell
