#include "core/pumped_worker.h"

#include <system_error>

namespace korvane {

namespace {

// How long a side watches for the other before it sleeps: longer than handing
// over one short piece of work, far shorter than a pump interval.
constexpr std::chrono::microseconds kWatch{1500};

using Clock = std::chrono::steady_clock;

// One turn of a watch: a pause for the processor, and now and then the rest
// of the time slice for others (giving it up each turn costs more than most
// hand-overs take).
void WatchTurn(unsigned& turns) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
  if (++turns % 64 == 0) std::this_thread::yield();
}

}  // namespace

PumpedWorker::PumpedWorker(std::chrono::milliseconds interval) : interval_(interval) {}

PumpedWorker::~PumpedWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

const std::function<void()>* PumpedWorker::TakeWork() {
  unsigned turns = 0;
  for (const auto until = Clock::now() + kWatch; Clock::now() < until;) {
    if (stop_) return nullptr;
    if (const auto* work = work_.exchange(nullptr)) return work;
    WatchTurn(turns);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [&] { return stop_ || work_.load() != nullptr; });
  return stop_ ? nullptr : work_.exchange(nullptr);
}

void PumpedWorker::Loop() {
  while (const std::function<void()>* work = TakeWork()) {
    std::exception_ptr error;
    try {
      (*work)();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      error_ = error;
      done_ = true;
    }
    finished_.notify_one();
  }
}

void PumpedWorker::Run(const std::function<void()>& work, const std::function<void()>& pump) {
  if (running_) {
    work();
    return;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&PumpedWorker::Loop, this);
    } catch (const std::system_error&) {
      work();
      return;
    }
  }
  running_ = true;
  done_ = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
  }
  wake_.notify_one();
  unsigned turns = 0;
  for (const auto until = Clock::now() + kWatch; !done_ && Clock::now() < until;)
    WatchTurn(turns);
  // The work refers to the caller's objects: it is waited for whatever the pump does.
  std::exception_ptr pumpError;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!finished_.wait_for(lock, interval_, [&] { return done_.load(); })) {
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
