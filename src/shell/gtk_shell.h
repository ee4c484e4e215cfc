#pragma once
// The GTK + WebKitGTK shell: one web context, windows by label, the pages' scheme and bridge.
// Everything here runs on the GTK main loop unless a member says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "app/window_state_file.h"
#include "shell/dialog_answers.h"

namespace ombrisk::shell {

inline constexpr std::string_view kScheme = "ombrisk";
inline constexpr std::string_view kOrigin = "ombrisk://app";

struct ShellOptions {
  bool automation = false;            // WebDriver control and scripted dialogs
  std::filesystem::path data_folder;  // web storage and the window-state file
};

struct ShellWindow {
  std::string label;
  std::uint64_t serial = 0;  // which build of the label this is
  WindowSpec spec;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool veiled = false;       // built hidden: mapped at opacity 0, or realized and unshown
  bool veil_mapped = false;  // the veil is opacity 0 on a mapped window
  bool web_process_gone = false;
  bool drag_inside = false;
  std::vector<std::string> dropped_paths;  // the latest drop's files: the only ones it may read
  GtkCssProvider* background = nullptr;    // owned by the window's style context
  WindowState geometry;  // last normal (not maximized) size and position, and flags
};

// Sets the size of a window the user cannot resize (logical pixels, inside its frame).
void set_fixed_size(ShellWindow& w, int width, int height);

class GtkShell final : public ShellPort {
 public:
  GtkShell(AppState& state, ShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  void attach(AppContext& ctx) { ctx_ = &ctx; }
  AppContext& ctx() { return *ctx_; }
  AppState& state() { return state_; }
  const ShellOptions& options() const { return options_; }
  WebKitWebContext* context() { return context_; }
  DialogAnswers& dialog_answers() { return answers_; }

  // Runs the main loop until an exit is requested; returns the exit code.
  int run();
  // Destroys every window without asking the core (the loop has ended).
  void destroy_all();

  // ShellPort (emit_*, open_window, bring_to_front, set_always_on_top and window_frame may be
  // called from any thread).
  void emit_to(std::string_view window, std::string_view event, const Json& payload) override;
  void emit_all(std::string_view event, const Json& payload) override;
  bool window_exists(std::string_view window) override;
  void show_window(std::string_view window, bool focus) override;
  Status open_window(const WindowSpec& spec) override;
  void bring_to_front(std::string_view window) override;
  void set_always_on_top(std::string_view window, bool on_top) override;
  std::optional<WindowFrame> window_frame(std::string_view window) override;
  void destroy_windows_except(std::string_view window) override;
  Status reveal_file(const std::filesystem::path& file) override;
  Status open_folder(const std::filesystem::path& folder) override;
  void request_exit(int code) override;

  // Main-thread helpers for the bridge and the window operations.
  ShellWindow* find(std::string_view label);
  ShellWindow* find_by_view(WebKitWebView* view);
  ShellWindow* find_by_window(GtkWindow* window);
  std::optional<std::string> build(const WindowSpec& spec);
  void show(ShellWindow& w, bool focus);
  // As the window manager's close button: the core may hold it.
  void request_close(ShellWindow& w);
  void emit_json_text(ShellWindow& w, std::string_view event, const std::string& payload);
  bool dark() const;
  void set_theme(std::optional<bool> dark);
  void center(ShellWindow& w);
  // The colour behind the page: shown before it paints and where it paints nothing.
  void set_background(ShellWindow& w, const GdkRGBA& colour);
  // Tells the window manager which of move, resize, minimize, maximize and close it offers.
  void apply_wm_functions(ShellWindow& w);

  // Called by the window's signal handlers.
  bool on_delete(ShellWindow& w);
  void on_destroyed(ShellWindow* w);
  WebKitWebView* automation_view();

 private:
  void apply_background(ShellWindow& w);
  void follow_desktop_style();
  static void on_desktop_style_changed(GSettings*, gchar*, gpointer shell);
  void save_window_states();

  AppState& state_;
  ShellOptions options_;
  AppContext* ctx_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  bool quitting_ = false;
  std::optional<bool> theme_override_;
  gboolean system_prefers_dark_ = FALSE;
  gboolean gtk_prefers_dark_ = FALSE;       // the GTK setting as the desktop gave it
  GSettings* desktop_interface_ = nullptr;  // GNOME's "dark style", which GTK 3 does not read
  std::map<std::string, std::unique_ptr<ShellWindow>, std::less<>> windows_;
  std::uint64_t builds_ = 0;
  WindowStates saved_states_;
  DialogAnswers answers_;
};

}  // namespace ombrisk::shell
