#pragma once
// The handlers behind the command names. Main-thread handlers reply before they return; task
// handlers run on the task pool and reply when their work is done.
#include "app/app_context.h"

namespace ombrisk {

// Documents and images.
void open_image_task(AppContext& ctx, const Call& call, Responder reply);
void close_image(AppContext& ctx, const Call& call, Responder reply);
void render_task(AppContext& ctx, const Call& call, Responder reply);
void original_image_task(AppContext& ctx, const Call& call, Responder reply);
void save_image_task(AppContext& ctx, const Call& call, Responder reply);
void count_colors_task(AppContext& ctx, const Call& call, Responder reply);

// Program facts.
void app_info(AppContext& ctx, const Call& call, Responder reply);
void capabilities(AppContext& ctx, const Call& call, Responder reply);
void take_pending_open(AppContext& ctx, const Call& call, Responder reply);

// Preferences.
void load_preferences(AppContext& ctx, const Call& call, Responder reply);
void save_preferences(AppContext& ctx, const Call& call, Responder reply);

// Quitting and the main window.
void set_update_ready(AppContext& ctx, const Call& call, Responder reply);
void quit_app(AppContext& ctx, const Call& call, Responder reply);
void main_window_hidden(AppContext& ctx, const Call& call, Responder reply);
void show_main_window(AppContext& ctx, const Call& call, Responder reply);

// Secondary windows.
void show_about(AppContext& ctx, const Call& call, Responder reply);
void show_setup_task(AppContext& ctx, const Call& call, Responder reply);
void open_license_task(AppContext& ctx, const Call& call, Responder reply);
void open_changelog_task(AppContext& ctx, const Call& call, Responder reply);

// Change history.
void fetch_changelog_task(AppContext& ctx, const Call& call, Responder reply);

// Contact support.
void show_support_task(AppContext& ctx, const Call& call, Responder reply);
void support_details(AppContext& ctx, const Call& call, Responder reply);
void send_support_task(AppContext& ctx, const Call& call, Responder reply);

// The activity log.
void mcp_log_task(AppContext& ctx, const Call& call, Responder reply);
void mcp_log_stats_task(AppContext& ctx, const Call& call, Responder reply);
void mcp_log_clear(AppContext& ctx, const Call& call, Responder reply);
void mcp_log_reveal(AppContext& ctx, const Call& call, Responder reply);

// AI-client registration.
void mcp_info_task(AppContext& ctx, const Call& call, Responder reply);
void mcp_set_task(AppContext& ctx, const Call& call, Responder reply);
void mcp_icons_task(AppContext& ctx, const Call& call, Responder reply);

}  // namespace ombrisk
