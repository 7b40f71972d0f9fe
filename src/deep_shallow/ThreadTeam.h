// A team of threads kept for a run of many short parallel steps: starting threads for every
// step would cost more than the step.
#ifndef STRMINE_DEEP_SHALLOW_THREADTEAM_H
#define STRMINE_DEEP_SHALLOW_THREADTEAM_H

#include <algorithm>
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

  // Calls fn(piece) once for every piece in [0, pieces), on the calling thread and the members
  // that come for work (pieces are handed out one at a time, so a member that is not running
  // holds up nothing), and returns when every call has returned. fn must not throw.
  template <typename Fn>
  void run(int pieces, const Fn& fn) {
    if (workers_.empty() || pieces <= 1) {
      for (int p = 0; p < pieces; p++) fn(p);
      return;
    }
    for (int first = 0; first < pieces; first += kMaxPieces) {
      const int now = std::min(kMaxPieces, pieces - first);
      auto part = [&](int p) { fn(first + p); };
      run_job(&call<decltype(part)>, &part, now);
    }
  }

 private:
  typedef void (*Call)(const void*, int);
  static constexpr int kMaxPieces = 0xffff;  // pieces of one job
  template <typename Fn>
  static void call(const void* fn, int piece) {
    (*static_cast<const Fn*>(fn))(piece);
  }
  void run_job(Call call, const void* fn, int pieces);
  // Takes and runs pieces of job `job` while there are any.
  void work_on(uint32_t job);
  void work();

  // The current job: its number (bits 32-63), its number of pieces (16-31) and the next
  // piece to hand out (0-15).
  std::atomic<uint64_t> state_{0};
  std::atomic<Call> call_{nullptr};
  std::atomic<const void*> fn_{nullptr};
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
  uint32_t job_ = 0;
  std::mutex m_;
  std::condition_variable start_, finished_;
  std::vector<std::thread> workers_;
};

}  // namespace deep_shallow

#endif
