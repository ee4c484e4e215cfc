#pragma once
// The program's own asynchronous runtime: a small pool for command tasks and a separate, growing
// pool for blocking work (loading, encoding, counting, file scans), so a long encode never holds
// up a short task.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace ombrisk {

using Job = std::function<void()>;

class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(Job job) = 0;
};

// Threads are started on demand up to `max_threads` and kept until the pool goes. An exception
// that escapes a job is swallowed (a job's reply, if any, is then answered by its Responder).
class TaskPool final : public Executor {
 public:
  explicit TaskPool(std::size_t max_threads);
  ~TaskPool() override;  // runs every queued job, then joins
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(Job job) override;
  // Returns once no job is queued or running (jobs may post new ones meanwhile).
  void wait_idle();

 private:
  void worker();

  std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  std::vector<std::thread> threads_;
  std::size_t waiting_ = 0;  // threads parked for work
  std::size_t running_ = 0;
  bool stopping_ = false;
};

// Both pools of the window process. Destroying it waits until neither pool has work left.
class Runtime {
 public:
  Runtime();
  ~Runtime();
  Executor& tasks() { return tasks_; }
  Executor& blocking() { return blocking_; }
  // Returns once every job posted through tasks() or blocking(), and every job those posted,
  // has finished.
  void wait_idle();

 private:
  // Counts jobs from post until they have run and released what they captured; a job that posts
  // another counts it before its own count drops, so zero means all work is done.
  class Counted final : public Executor {
   public:
    Counted(Runtime& runtime, std::size_t max_threads) : runtime_(runtime), pool_(max_threads) {}
    void post(Job job) override;

   private:
    Runtime& runtime_;
    TaskPool pool_;
  };

  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t pending_ = 0;
  Counted tasks_;  // declared after the counter: the pools' threads use it until joined
  Counted blocking_;
};

// What came back from blocking work: its value, or the runtime's text when it ended abnormally.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::string failure;
};

std::string task_failure_text(const std::exception_ptr& error);

// Runs `work` on `blocking`, then `then(Outcome)` as a task on `tasks`.
template <class Work, class Then>
void spawn_blocking(Executor& tasks, Executor& blocking, Work work, Then then) {
  using T = std::invoke_result_t<Work&>;
  blocking.post([&tasks, work = std::move(work), then = std::move(then)]() mutable {
    auto outcome = std::make_shared<Outcome<T>>();
    try {
      outcome->value.emplace(work());
    } catch (...) {
      outcome->failure = task_failure_text(std::current_exception());
    }
    tasks.post([outcome, then = std::move(then)]() mutable { then(std::move(*outcome)); });
  });
}

}  // namespace ombrisk
