#include "core/pumped_worker.h"

#include <system_error>

namespace korvane {

PumpedWorker::PumpedWorker(std::chrono::milliseconds interval) : interval_(interval) {}

PumpedWorker::~PumpedWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void PumpedWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || work_ != nullptr; });
    if (stop_) return;
    const std::function<void()>* work = work_;
    work_ = nullptr;
    lock.unlock();
    std::exception_ptr error;
    try {
      (*work)();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    error_ = error;
    done_ = true;
    finished_.notify_one();
  }
}

void PumpedWorker::Run(const std::function<void()>& work, const std::function<void()>& pump) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (running_) {
    lock.unlock();
    work();
    return;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&PumpedWorker::Loop, this);
    } catch (const std::system_error&) {
      lock.unlock();
      work();
      return;
    }
  }
  running_ = true;
  done_ = false;
  error_ = nullptr;
  work_ = &work;
  wake_.notify_one();
  // The work refers to the caller's objects: it is waited for whatever the pump does.
  std::exception_ptr pumpError;
  while (!finished_.wait_for(lock, interval_, [&] { return done_; })) {
    lock.unlock();
    if (!pumpError) {
      try {
        pump();
      } catch (...) {
        pumpError = std::current_exception();
      }
    }
    lock.lock();
  }
  running_ = false;
  const std::exception_ptr error = error_ ? error_ : pumpError;
  error_ = nullptr;
  lock.unlock();
  if (error) std::rethrow_exception(error);
}

}  // namespace korvane
