#include "shell/main_loop.h"

#include <glib.h>

namespace ombrisk::shell {
namespace {

std::thread::id g_main_thread;  // written once before any other thread exists

gboolean run_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

void post_to_main(std::function<void()> job) {
  // An idle source rather than g_main_context_invoke: from the main thread itself the job must
  // still wait for the current handler to return.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), free_job);
}

}  // namespace ombrisk::shell
