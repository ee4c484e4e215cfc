#pragma once
// The secondary windows: about, setup, licence, change log, and the helpers every secondary
// window is opened through.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_context.h"

namespace ombrisk {

// Brings the labelled window to the front, or builds it from "<label>.html" (minimum 380×300,
// not minimizable) centred over the main window, else on the screen. The shell's error text when
// it cannot be built.
Status open_or_focus_window(AppContext& ctx, std::string_view label, std::string_view title,
                            double width, double height);

// Finishes a window build. Only the main window carries a menu bar on this platform, so a new
// window has no menu to lose; a build error is discarded here.
void strip_window_menu(const Status& built);

// The placement of a new window of that inner size: over the main window, else centred.
void place_new_window(AppContext& ctx, WindowSpec& spec);

void show_about(AppContext& ctx, const Call& call, Responder reply);
void show_setup_task(AppContext& ctx, const Call& call, Responder reply);
void open_license_task(AppContext& ctx, const Call& call, Responder reply);
void open_changelog_task(AppContext& ctx, const Call& call, Responder reply);

}  // namespace ombrisk
