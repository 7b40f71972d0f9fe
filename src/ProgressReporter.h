// Progress of a run on standard error: the stage, the percent of it done where known and the
// elapsed time. On a terminal the line is redrawn in place; otherwise, when forced on, plain
// lines are written: one per stage and at most one every few seconds within a stage.
#ifndef STRMINE_PROGRESSREPORTER_H
#define STRMINE_PROGRESSREPORTER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// The run's reporter, writing to standard error. mode -1: on when standard error is a terminal;
// 0: off; 1: on. Every call is safe from any thread, and a cheap no-op while it is off.
void progress_configure(int mode);
void progress_stage(const char* name, uint64_t total);  // total 0: unknown
void progress_advance(uint64_t delta);
// Strings and bytes of the answer found or written so far, shown with the stage.
void progress_output(uint64_t strings, uint64_t bytes);
void progress_finish();  // ends the report (clears the line on a terminal); may be repeated

class ProgressReporter {
 public:
  // tick: how often a terminal line is redrawn; plain_every: the least time between two plain
  // lines of one stage.
  explicit ProgressReporter(std::chrono::milliseconds tick = std::chrono::milliseconds(250),
                            std::chrono::milliseconds plain_every = std::chrono::seconds(5));
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  // Starts reporting to fd, in place when terminal, and starts the ticker thread. A report
  // already running is finished first.
  void start(int fd, bool terminal);
  void stage(const char* name, uint64_t total);
  void advance(uint64_t delta) {
    if (enabled_.load(std::memory_order_relaxed)) done_.fetch_add(delta, std::memory_order_relaxed);
  }
  void output(uint64_t strings, uint64_t bytes) {
    if (!enabled_.load(std::memory_order_relaxed)) return;
    strings_.fetch_add(strings, std::memory_order_relaxed);
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
  }
  // Stops the ticker and clears the line on a terminal. Does nothing when not started.
  void finish();
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

 private:
  void tick_loop();
  std::string line_locked() const;
  void write_all(const std::string& s);

  const std::chrono::milliseconds tick_;
  const std::chrono::milliseconds plain_every_;
  std::atomic<bool> enabled_{false};
  std::atomic<uint64_t> done_{0};
  std::atomic<uint64_t> total_{0};
  std::atomic<uint64_t> strings_{0}, bytes_{0};  // of the answer, in this stage

  std::mutex mu_;  // guards everything below
  std::condition_variable wake_;
  std::thread ticker_;
  bool stop_ = false;
  int fd_ = -1;
  bool terminal_ = false;
  bool drawn_ = false;  // a terminal line is shown
  std::string stage_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_line_;
};

#endif
