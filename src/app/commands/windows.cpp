/*
 * Opens the program's secondary windows: about, setup, license and changelog. Each first looks for
 * an open window with the same label and only brings it to the front. Otherwise it builds a window
 * spec for a page named after the label, sets its sizes and flags, and places it beside the main
 * window or centred. About never reports a failed build, while setup, license and changelog return
 * the failure to the page.
 */
#include "app/commands/windows.h"

namespace ombrisk {
namespace {

// Brings the window of `label` to the front when it is open; true when it was.
bool focus_if_open(AppContext& ctx, std::string_view label) {
  if (!ctx.shell.window_exists(label)) return false;
  ctx.shell.bring_to_front(label);
  return true;
}

// A window showing the page named after its label.
WindowSpec page_window(std::string_view label, std::string_view title, double width,
                       double height) {
  WindowSpec spec;
  spec.label = label;
  spec.page = std::string(label) + ".html";
  spec.title = title;
  spec.size = {width, height};
  return spec;
}

}  // namespace

// Without a position from the main window's frame, for example when it is not open, the window is
// centred.
void place_new_window(AppContext& ctx, WindowSpec& spec) {
  if (auto at =
          place_near_main(ctx.shell.window_frame("main"), spec.size.width, spec.size.height)) {
    spec.placement = Placement::At;
    spec.position = *at;
  } else {
    spec.placement = Placement::Centred;
  }
}

void strip_window_menu(const Status&) {}

Status open_or_focus_window(AppContext& ctx, std::string_view label, std::string_view title,
                            double width, double height) {
  // An open window is focused and counts as success; its size and title are not changed.
  if (focus_if_open(ctx, label)) return {};
  WindowSpec spec = page_window(label, title, width, height);
  // License and changelog windows can shrink to 380 by 300 and no further.
  spec.min_size = WindowSize{380, 300};
  spec.minimizable = false;
  place_new_window(ctx, spec);
  Status opened = ctx.shell.open_window(spec);
  strip_window_menu(opened);
  return opened;
}

void show_about(AppContext& ctx, const Call&, Responder reply) {
  if (focus_if_open(ctx, "about")) return reply.json(nullptr);
  WindowSpec spec = page_window("about", "About Ombrisk", 400, 520);
  spec.resizable = spec.minimizable = spec.maximizable = false;
  spec.visible = false;
  // About is always centred, never placed next to the main window.
  spec.placement = Placement::Centred;
  // A failed build is not reported to the page.
  strip_window_menu(ctx.shell.open_window(spec));
  reply.json(nullptr);
}

void show_setup_task(AppContext& ctx, const Call&, Responder reply) {
  if (focus_if_open(ctx, "setup")) return reply.json(nullptr);
  WindowSpec spec = page_window("setup", "Welcome to Ombrisk", 600, 460);
  // Setup cannot be closed from its frame; only its page can end it.
  spec.resizable = spec.minimizable = spec.maximizable = spec.closable = false;
  spec.visible = false;
  spec.decorations = false;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.shadow = true;
  place_new_window(ctx, spec);
  const Status opened = ctx.shell.open_window(spec);
  strip_window_menu(opened);
  if (!opened) return reply.error(opened.error());
  reply.json(nullptr);
}

namespace {

void reply_opened(const Status& opened, Responder& reply) {
  if (!opened) return reply.error(opened.error());
  reply.json(nullptr);
}

}  // namespace

void open_license_task(AppContext& ctx, const Call&, Responder reply) {
  // The page gets the open error as its reply, or null on success or when the window was already
  // open.
  reply_opened(open_or_focus_window(ctx, "license", "License", 560, 640), reply);
}

void open_changelog_task(AppContext& ctx, const Call&, Responder reply) {
  reply_opened(open_or_focus_window(ctx, "changelog", "Version History", 560, 640), reply);
}

}  // namespace ombrisk
