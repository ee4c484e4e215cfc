#pragma once
// Handing work to the GTK main loop: every window operation and every reply runs there.
#include <functional>
#include <future>
#include <thread>
#include <type_traits>

namespace ombrisk::shell {

// Must be called once, on the thread that runs the main loop, before any of the others.
void mark_main_thread();
bool on_main_thread();

// Runs the job on the main loop soon; never blocks the caller.
void post_to_main(std::function<void()> job);

// Runs `fn` on the main loop and waits for its result; at once when already on the main thread.
// Only task threads wait, and the main loop never waits for a task, so this cannot deadlock.
template <class F>
auto run_on_main(F fn) -> std::invoke_result_t<F&> {
  using T = std::invoke_result_t<F&>;
  if (on_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  post_to_main([promise, fn = std::move(fn)]() mutable {
    if constexpr (std::is_void_v<T>) {
      fn();
      promise->set_value();
    } else {
      promise->set_value(fn());
    }
  });
  return future.get();
}

}  // namespace ombrisk::shell
