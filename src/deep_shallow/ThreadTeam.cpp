#include "deep_shallow/ThreadTeam.h"

#include <system_error>

namespace deep_shallow {

namespace {

// A step is often over in tens of microseconds: the members wait for the next one (and the
// caller for the end of one) by polling a little, yielding the processor, before sleeping.
constexpr int kPolls = 64;

template <typename Ready>
bool poll(const Ready& ready) {
  for (int i = 0; i < kPolls; i++) {
    if (ready()) return true;
    std::this_thread::yield();
  }
  return ready();
}

}  // namespace

ThreadTeam::ThreadTeam(int threads) {
  if (threads <= 1) return;
  workers_.reserve(size_t(threads - 1));
  try {
    for (int w = 1; w < threads; w++) workers_.emplace_back(&ThreadTeam::work, this, w);
  } catch (const std::system_error&) {
    // Fewer members.
  }
}

ThreadTeam::~ThreadTeam() {
  {
    std::lock_guard<std::mutex> l(m_);
    stop_.store(true);
    round_.fetch_add(1, std::memory_order_release);
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ThreadTeam::run_job(void (*call)(const void*, int), const void* fn) {
  call_ = call;
  fn_ = fn;
  pending_.store(int(workers_.size()), std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> l(m_);
    round_.fetch_add(1, std::memory_order_release);
  }
  start_.notify_all();
  call(fn, 0);
  auto finished = [&] { return pending_.load(std::memory_order_acquire) == 0; };
  if (!poll(finished)) {
    std::unique_lock<std::mutex> l(m_);
    done_.wait(l, finished);
  }
}

void ThreadTeam::work(int member) {
  uint64_t seen = 0;
  for (;;) {
    auto started = [&] { return round_.load(std::memory_order_acquire) != seen; };
    if (!poll(started)) {
      std::unique_lock<std::mutex> l(m_);
      start_.wait(l, started);
    }
    seen = round_.load(std::memory_order_acquire);
    if (stop_.load()) return;
    call_(fn_, member);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> l(m_);
      done_.notify_one();
    }
  }
}

}  // namespace deep_shallow
