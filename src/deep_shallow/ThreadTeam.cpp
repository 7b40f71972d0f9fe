#include "deep_shallow/ThreadTeam.h"

#include <chrono>
#include <system_error>

namespace deep_shallow {

namespace {

// A step is often over in tens of microseconds, and a sleeping member takes about as long
// to wake: the members wait for the next step (and the caller for the end of one) by polling,
// yielding the processor, for up to kPollTime before they sleep. Between the steps of a sort
// the caller often works alone for a millisecond or less.
constexpr std::chrono::microseconds kPollTime(1000);

template <typename Ready>
bool poll(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + kPollTime;
  for (unsigned i = 0;; i++) {
    if (ready()) return true;
    std::this_thread::yield();
    if (i % 16 == 15 && std::chrono::steady_clock::now() >= until) return ready();
  }
}

uint32_t job_of(uint64_t state) {
  return uint32_t(state >> 32);
}
int pieces_of(uint64_t state) {
  return int((state >> 16) & 0xffff);
}
int next_of(uint64_t state) {
  return int(state & 0xffff);
}

}  // namespace

ThreadTeam::ThreadTeam(int threads) {
  if (threads <= 1) return;
  workers_.reserve(size_t(threads - 1));
  try {
    for (int w = 1; w < threads; w++) workers_.emplace_back(&ThreadTeam::work, this);
  } catch (const std::system_error&) {
    // Fewer members.
  }
}

ThreadTeam::~ThreadTeam() {
  {
    std::lock_guard<std::mutex> l(m_);
    stop_.store(true);
    state_.store(uint64_t(++job_) << 32, std::memory_order_release);
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ThreadTeam::run_job(Call call, const void* fn, int pieces) {
  call_.store(call, std::memory_order_relaxed);
  fn_.store(fn, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  uint32_t job;
  {
    std::lock_guard<std::mutex> l(m_);
    job = ++job_;
    state_.store(uint64_t(job) << 32 | uint64_t(pieces) << 16, std::memory_order_release);
  }
  start_.notify_all();
  work_on(job);
  auto finished = [&] { return done_.load(std::memory_order_acquire) == pieces; };
  if (!poll(finished)) {
    std::unique_lock<std::mutex> l(m_);
    finished_.wait(l, finished);
  }
}

void ThreadTeam::work_on(uint32_t job) {
  for (uint64_t st = state_.load(std::memory_order_acquire);;) {
    // A piece of this job is taken only while the job is the current one and not all taken;
    // the job stays current until its last piece has returned.
    const int pieces = pieces_of(st);
    if (job_of(st) != job || next_of(st) >= pieces) return;
    if (!state_.compare_exchange_weak(st, st + 1, std::memory_order_acq_rel)) continue;
    call_.load(std::memory_order_relaxed)(fn_.load(std::memory_order_relaxed), next_of(st));
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces) {
      std::lock_guard<std::mutex> l(m_);
      finished_.notify_all();
    }
    st = state_.load(std::memory_order_acquire);
  }
}

void ThreadTeam::work() {
  uint32_t seen = 0;
  for (;;) {
    auto started = [&] { return job_of(state_.load(std::memory_order_acquire)) != seen; };
    if (!poll(started)) {
      std::unique_lock<std::mutex> l(m_);
      start_.wait(l, started);
    }
    seen = job_of(state_.load(std::memory_order_acquire));
    if (stop_.load()) return;
    work_on(seen);
  }
}

}  // namespace deep_shallow
