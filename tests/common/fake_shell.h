/*
 * FakeShell implements ShellPort without real windows. It records each request in public vectors
 * that tests read afterwards and takes its outcomes from public fields: windows holds the labels
 * that exist, build_error and opener_error make window creation and the open calls fail, and
 * main_frame is what window_frame returns for main. Emitted events are kept private and copied out
 * under the mutex by emitted().
 */
#pragma once
// A shell that records what the core asked of it.
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shell_port.h"

namespace ombrisk::test {

struct Emitted {
  std::string window;  // "*" for every window
  std::string event;
  Json payload;
};

class FakeShell : public ShellPort {
 public:
  // Starts with main; open_window adds labels and destroy_windows_except removes them.
  std::set<std::string, std::less<>> windows{"main"};
  std::optional<std::string> opener_error;

  std::vector<Emitted> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  // Each emit, including emit_all, is appended here under the lock, so events from several threads
  // stay in arrival order.
  void emit_to(std::string_view window, std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back({std::string(window), std::string(event), payload});
  }
  void emit_all(std::string_view event, const Json& payload) override {
    emit_to("*", event, payload);
  }
  bool window_exists(std::string_view window) override { return windows.contains(window); }
  void show_window(std::string_view window, bool focus) override {
    shown.push_back(std::string(window) + (focus ? " focused" : ""));
  }
  // A duplicate label fails before build_error is checked; on success the label joins windows, so
  // opening it again fails.
  Status open_window(const WindowSpec& spec) override {
    std::lock_guard lock(mutex_);
    if (windows.contains(spec.label))
      return fail("a window labelled " + spec.label + " already exists");
    if (build_error) return fail(*build_error);
    windows.insert(spec.label);
    built.push_back(spec);
    return {};
  }
  void bring_to_front(std::string_view window) override {
    std::lock_guard lock(mutex_);
    shown.push_back(std::string(window) + " to front");
  }
  void set_always_on_top(std::string_view window, bool on_top) override {
    std::lock_guard lock(mutex_);
    shown.push_back(std::string(window) + (on_top ? " on top" : " not on top"));
  }
  std::optional<WindowFrame> window_frame(std::string_view window) override {
    // Only main has a frame, and only once main_frame is set.
    return window == "main" ? main_frame : std::nullopt;
  }
  void destroy_windows_except(std::string_view window) override {
    std::erase_if(windows, [&](const std::string& w) { return w != window; });
  }
  // The path is recorded even when opener_error makes the call fail.
  Status reveal_file(const std::filesystem::path& file) override {
    revealed.push_back(file);
    return opener_status();
  }
  Status open_folder(const std::filesystem::path& folder) override {
    opened.push_back(folder);
    return opener_status();
  }
  Status opener_status() const { return opener_error ? Status(fail(*opener_error)) : Status(); }
  // Records the code instead of exiting.
  void request_exit(int code) override { exit_codes.push_back(code); }

  std::optional<std::string> build_error;
  std::optional<WindowFrame> main_frame;
  std::vector<WindowSpec> built;
  std::vector<std::string> shown;
  std::vector<std::filesystem::path> revealed, opened;
  std::vector<int> exit_codes;

 private:
  mutable std::mutex mutex_;
  std::vector<Emitted> emitted_;
};

}  // namespace ombrisk::test
