// A team of threads kept for a run of many short parallel steps: starting threads for every
// step would cost more than the step.
#ifndef STRMINE_DEEP_SHALLOW_THREADTEAM_H
#define STRMINE_DEEP_SHALLOW_THREADTEAM_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace deep_shallow {

class ThreadTeam {
 public:
  // Up to `threads` members: the calling thread and threads - 1 started here (fewer when a
  // thread cannot be started).
  explicit ThreadTeam(int threads);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  int size() const { return int(workers_.size()) + 1; }

  // Calls fn(member) once for every member in [0, size()) at the same time (member 0 on the
  // calling thread) and returns when every call has returned. fn must not throw.
  template <typename Fn>
  void run(const Fn& fn) {
    if (workers_.empty()) {
      fn(0);
      return;
    }
    run_job(&call<Fn>, &fn);
  }

 private:
  template <typename Fn>
  static void call(const void* fn, int member) {
    (*static_cast<const Fn*>(fn))(member);
  }
  void run_job(void (*call)(const void*, int), const void* fn);
  void work(int member);

  void (*call_)(const void*, int) = nullptr;
  const void* fn_ = nullptr;
  std::mutex m_;
  std::condition_variable start_, done_;
  std::atomic<uint64_t> round_{0};
  std::atomic<int> pending_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace deep_shallow

#endif
