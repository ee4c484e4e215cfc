// Render latency of the default preview settings through the command core: cold (a cache miss on a
// freshly opened document) and from the render cache. Usage: bench_render IMAGE [COLD_RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "platform/memory_policy.h"

using namespace ombrisk;
using Clock = std::chrono::steady_clock;

namespace {

// Every window and event method does nothing, returns empty or reports that the window exists, so
// the dispatcher runs without a window and emits nothing.
struct QuietShell : ShellPort {
  void emit_to(std::string_view, std::string_view, const Json&) override {}
  void emit_all(std::string_view, const Json&) override {}
  bool window_exists(std::string_view) override { return true; }
  void show_window(std::string_view, bool) override {}
  std::optional<std::string> open_window(const WindowSpec&) override { return {}; }
  void bring_to_front(std::string_view) override {}
  void set_always_on_top(std::string_view, bool) override {}
  std::optional<WindowFrame> window_frame(std::string_view) override { return {}; }
  void destroy_windows_except(std::string_view) override {}
  std::optional<std::string> reveal_file(const std::filesystem::path&) override { return {}; }
  std::optional<std::string> open_folder(const std::filesystem::path&) override { return {}; }
  void request_exit(int) override {}
};

// Turns the callback-based dispatch into a blocking call. The callback captures the promise by
// reference, which stays valid because get() does not return before set_value has run.
Reply call(AppContext& ctx, const std::string& name, Json args) {
  std::promise<Reply> promise;
  auto future = promise.get_future();
  dispatch(ctx, Call{"main", name, std::move(args)},
           [&](Reply r) { promise.set_value(std::move(r)); });
  return future.get();
}

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// For an even count this picks the upper middle sample, e.g. index 5 of the ten cached timings.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Prints the ReplyError text, or "unexpected reply" when the reply is of another kind, such as
// bytes where JSON was expected, then exits with 1.
[[noreturn]] void die(const std::string& what, const Reply& r) {
  const auto* e = std::get_if<ReplyError>(&r);
  std::fprintf(stderr, "%s failed: %s\n", what.c_str(), e ? e->text.c_str() : "unexpected reply");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  return_large_buffers_to_system();  // as the program does
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_render IMAGE [COLD_RUNS]\n");
    return 2;
  }
  // Defaults to 3 cold runs; zero or unreadable values become 1.
  const int cold_runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // The same settings go with every render call, so repeated renders of a document have identical
  // arguments.
  const Json settings = Json::parse(
      R"({"method":"pngquant","colors":256,"dither":true,"ditherLevel":1,"speed":4,"compression":"fast","keepDpi":true,"format":"png"})");

  AppState state;
  SupportState support;
  QuietShell shell;
  Runtime runtime;
  AppContext ctx{state, support, shell, runtime.tasks(), runtime.blocking()};

  std::vector<double> cold, cached, encoder;
  std::uint64_t output_bytes = 0, width = 0, height = 0;
  for (int run = 0; run < cold_runs; ++run) {
    // Opening the file again on every run gives a new document, so the first render of that
    // document misses the render cache.
    const Reply opened = call(ctx, "open_image", {{"path", argv[1]}});
    if (!std::holds_alternative<Json>(opened)) die("open_image", opened);
    const Json& doc = std::get<Json>(opened);
    width = doc["width"];
    height = doc["height"];
    const Json args = {{"docId", doc["id"]}, {"settings", settings}};

    auto start = Clock::now();
    const Reply first = call(ctx, "render", args);
    cold.push_back(millis_since(start));
    if (!std::holds_alternative<Bytes>(first)) die("render", first);
    const Bytes& frame = std::get<Bytes>(first);
    output_bytes = frame.size();
    // The reply starts with a 4-byte little-endian length n of a JSON header; e.g. bytes 2A 00 00
    // 00 give n = 42, and bytes 4 to 45 are parsed for "millis".
    const std::uint32_t n = frame[0] | (frame[1] << 8) | (frame[2] << 16) | (frame[3] << 24);
    encoder.push_back(
        Json::parse(frame.begin() + 4, frame.begin() + 4 + n)["millis"].get<double>());

    // Ten renders with unchanged arguments right after the cold one, timed as cache hits.
    for (int i = 0; i < 10; ++i) {
      start = Clock::now();
      const Reply hit = call(ctx, "render", args);
      cached.push_back(millis_since(start));
      if (!std::holds_alternative<Bytes>(hit)) die("render (cached)", hit);
    }
  }
  // Width, height and reply size come from the last run.
  std::printf("image %llux%llu (%.1f MP), reply %llu bytes\n", (unsigned long long)width,
              (unsigned long long)height, width * height / 1e6, (unsigned long long)output_bytes);
  std::printf("render cold   median %.1f ms (min %.1f, %d runs)\n", median(cold),
              *std::min_element(cold.begin(), cold.end()), cold_runs);
  std::printf("  of which the encoder's own time: median %.1f ms\n", median(encoder));
  std::printf("render cached median %.2f ms (max %.2f, %zu runs)\n", median(cached),
              *std::max_element(cached.begin(), cached.end()), cached.size());
  return 0;
}
