// Renders overtaken by newer calls, with blocking work run by hand in a chosen order.
#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "app/fake_shell.h"
#include "app/harness.h"
#include "app/image_fixtures.h"

using namespace ombrisk;
using namespace ombrisk::testing;

namespace {

// Runs each posted job at once on the caller, so task work finishes inside dispatch.
struct InlineExecutor : Executor {
  void post(Job job) override { job(); }
};

// Holds blocking jobs until a test runs one by index. run moves the job out and leaves an empty
// slot, so later indexes do not shift. Each index can be run only once.
struct ManualExecutor : Executor {
  std::vector<Job> jobs;
  void post(Job job) override { jobs.push_back(std::move(job)); }
  void run(std::size_t i) {
    Job job = std::move(jobs.at(i));
    job();
  }
};

// A hand-wired context: task work runs inline, while blocking work waits in the ManualExecutor.
// Blocking job indexes therefore follow call order; in each test the first open is job 0.
struct SteppedCore {
  TempAppData data;
  AppState state;
  SupportState support;
  FakeShell shell;
  InlineExecutor tasks;
  ManualExecutor blocking;
  AppContext ctx{state, support, shell, tasks, blocking};

  // The reply lands in the slot once the call's blocking work has been run.
  std::shared_ptr<std::optional<Reply>> send(const std::string& name, Json args) {
    auto slot = std::make_shared<std::optional<Reply>>();
    dispatch(ctx, Call{"main", name, std::move(args)}, [slot](Reply r) { *slot = std::move(r); });
    return slot;
  }

  // Sends the open and runs the job it just posted, the last one in the list, so the document is
  // loaded before returning.
  std::uint64_t open_now(const std::filesystem::path& path) {
    auto reply = send("open_image", {{"path", path.string()}});
    blocking.run(blocking.jobs.size() - 1);
    return json_of(reply->value())["id"];
  }

  std::filesystem::path image() {
    const auto path = data.root / "g.png";
    write_png(path, 48, 48, gradient(48, 48));
    return path;
  }
};

Json render_args(std::uint64_t doc, int colours) {
  Json settings = default_settings();
  settings["colors"] = colours;
  return {{"docId", doc}, {"settings", settings}};
}

}  // namespace

// Renders 1 and 2 draw tickets in call order. Render 1 finishes after the newer ticket was drawn,
// so it replies "superseded", while render 2 replies bytes.
TEST(RenderSupersede, NewerRenderWins) {
  SteppedCore core;
  const auto doc = core.open_now(core.image());
  auto older = core.send("render", render_args(doc, 64));
  auto newer = core.send("render", render_args(doc, 32));
  core.blocking.run(1);
  core.blocking.run(2);
  EXPECT_EQ(error_of(older->value()), "superseded");
  EXPECT_TRUE(std::holds_alternative<Bytes>(newer->value()));
}

TEST(RenderSupersede, OpenAndCloseOvertakeARunningRender) {
  SteppedCore core;
  const auto path = core.image();
  const auto doc = core.open_now(path);

  auto by_close = core.send("render", render_args(doc, 64));
  // close_image replies without a blocking job, so render job 1 is overtaken before it runs.
  EXPECT_EQ(json_of(core.send("close_image", Json::object())->value()), Json(nullptr));
  core.blocking.run(1);
  EXPECT_EQ(error_of(by_close->value()), "superseded");

  // The reopen is job 2, the render is job 3 and the second open is job 4. Running the open first
  // gives id 3, and the render for id 2 then finds itself superseded.
  const auto second = core.open_now(path);
  auto by_open = core.send("render", render_args(second, 64));
  auto opening = core.send("open_image", {{"path", path.string()}});
  core.blocking.run(4);  // the load finishes first
  EXPECT_EQ(json_of(opening->value())["id"], 3);
  core.blocking.run(3);
  EXPECT_EQ(error_of(by_open->value()), "superseded");
}

TEST(RenderSupersede, RefusedStaleRenderStillTakesATicket) {
  SteppedCore core;
  const auto doc = core.open_now(core.image());
  auto running = core.send("render", render_args(doc, 64));
  // The render for an unknown id is refused at once, yet it still draws a ticket, which overtakes
  // the render waiting as job 1.
  EXPECT_EQ(error_of(core.send("render", render_args(doc + 5, 64))->value()), "superseded");
  core.blocking.run(1);
  EXPECT_EQ(error_of(running->value()), "superseded");
}

// The overtaken render still returns bytes to its caller. The new document's cache stays empty
// because the result belongs to the replaced document.
TEST(RenderSupersede, ResultOfAReplacedDocumentGoesUncachedToItsCaller) {
  SteppedCore core;
  const auto path = core.image();
  const auto doc = core.open_now(path);
  // Lossy WebP has no checkpoint, so this encode completes although overtaken.
  Json settings = default_settings();
  settings["format"] = "webp";
  settings["lossy"] = true;
  auto render = core.send("render", {{"docId", doc}, {"settings", settings}});
  core.open_now(path);
  core.blocking.run(1);
  EXPECT_TRUE(std::holds_alternative<Bytes>(render->value()));
  std::lock_guard lock(core.state.document_mutex);
  EXPECT_TRUE(core.state.document->render_cache.empty());
}
