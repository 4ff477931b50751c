// Work that may take long (reading a whole file to check its signature) runs
// on a helper thread while the window's thread keeps pumping its messages.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane {

class PumpedWorker {
 public:
  // `interval` bounds the time between two pumps while work runs.
  explicit PumpedWorker(std::chrono::milliseconds interval = std::chrono::milliseconds(10));
  ~PumpedWorker();
  PumpedWorker(const PumpedWorker&) = delete;
  PumpedWorker& operator=(const PumpedWorker&) = delete;

  // Runs `work` on the helper thread and calls `pump` on this thread at least
  // every interval until it is done; an exception of `work` comes back here.
  // Called again from inside `pump`, or when no thread can be had, the work
  // runs on this thread.
  void Run(const std::function<void()>& work, const std::function<void()>& pump);

 private:
  void Loop();
  // The next piece of work; null when the worker is to end.
  const std::function<void()>* TakeWork();

  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  // Most work is short and comes in runs (one file after another): both sides
  // first watch these for a moment before they sleep on the conditions.
  std::atomic<const std::function<void()>*> work_{nullptr};
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  bool running_ = false;  // a Run is waiting for its work (window thread only)
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace korvane
