/*
 * Runs jobs on threads started on demand. TaskPool workers share one queue under a mutex. Runtime
 * counts jobs across both of its pools, so shutdown can wait until all work is done, including
 * work posted by other work. Counted wraps each job so its count drops only after the job and its
 * captures are released.
 */
#include "app/task_pool.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace ombrisk {

TaskPool::TaskPool(std::size_t max_threads) : max_threads_(std::max<std::size_t>(1, max_threads)) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::post(Job job) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(job));
  // A thread is added only when queued jobs outnumber parked threads. Example: with one parked
  // thread and two queued jobs, a second thread starts if the limit allows.
  if (waiting_ < queue_.size() && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { worker(); });
  }
  lock.unlock();
  wake_.notify_one();
}

void TaskPool::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void TaskPool::worker() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++waiting_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --waiting_;
    // The wait only ends on an empty queue when stopping, so threads drain every remaining job
    // before exiting.
    if (queue_.empty()) return;  // stopping with nothing left
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    try {
      job();
    } catch (...) {
    }
    job = nullptr;  // captured state goes before the pool may count as idle
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

// Tasks only decode, look up and reply, so two threads serve them; blocking work may be many
// renders at once, each soon given up when superseded.
Runtime::Runtime() : tasks_(*this, 2), blocking_(*this, 64) {}

Runtime::~Runtime() { wait_idle(); }

void Runtime::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return pending_ == 0; });
}

void Runtime::Counted::post(Job job) {
  {
    std::lock_guard lock(runtime_.mutex_);
    ++runtime_.pending_;
  }
  pool_.post([this, job = std::move(job)]() mutable {
    struct Done {
      Runtime& runtime;
      Job& job;
      // Runs even when job() throws, so an escaping exception still releases the captures and
      // lowers the pending count.
      ~Done() {
        job = nullptr;
        std::lock_guard lock(runtime.mutex_);
        if (--runtime.pending_ == 0) runtime.idle_.notify_all();
      }
    } done{runtime_, job};
    job();
  });
}

std::string task_failure_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "The background task failed: out of memory";
  } catch (const std::exception& e) {
    return std::string("The background task failed: ") + e.what();
  } catch (...) {
    return "The background task failed.";
  }
}

}  // namespace ombrisk
