#pragma once
// The command core without a window: real pools, a recording shell, and a data folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "app/dispatcher.h"
#include "app/fake_shell.h"

namespace ombrisk::testing {

// A private APPDATA for the test, removed afterwards.
struct TempAppData {
  std::filesystem::path root;
  std::optional<std::string> previous;

  TempAppData() {
    static int counter = 0;
    root = std::filesystem::temp_directory_path() /
           ("ombrisk-app-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(root);
    if (const char* v = std::getenv("APPDATA")) previous = v;
    ::setenv("APPDATA", root.c_str(), 1);
  }
  ~TempAppData() {
    if (previous) {
      ::setenv("APPDATA", previous->c_str(), 1);
    } else {
      ::unsetenv("APPDATA");
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path folder() const { return root / "app.ombrisk.desktop"; }
};

inline std::string error_of(const Reply& r) {
  auto* e = std::get_if<ReplyError>(&r);
  return e ? e->text : "<no error>";
}
inline Json json_of(const Reply& r) {
  auto* j = std::get_if<Json>(&r);
  return j ? *j : Json("<not json: " + error_of(r) + ">");
}

struct Core {
  TempAppData data;
  AppState state;
  SupportState support;
  FakeShell shell;
  Runtime runtime;  // last: waits for every task before the rest goes
  AppContext ctx{state, support, shell, runtime.tasks(), runtime.blocking()};

  // Sends a call and waits for its one reply.
  Reply call(const std::string& name, Json args = Json::object(), std::string window = "main") {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    dispatch(ctx, Call{std::move(window), name, std::move(args)},
             [promise](Reply r) { promise->set_value(std::move(r)); });
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << name << " got no reply";
      return ReplyError{"timeout"};
    }
    return future.get();
  }
};

}  // namespace ombrisk::testing
