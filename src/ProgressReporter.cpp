/*
 * Keeps one status line about a running job up to date from a background thread. The progress_
 * functions forward to a single reporter: start launches the ticker, stage names the work and
 * prints at once, and the ticker prints again until finish stops it. Workers only bump atomic
 * counters, which the printing side reads, while the text, timing and descriptor are guarded by
 * mu_. Nothing is printed by the ticker before the first stage.
 */
#include "ProgressReporter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Its destructor calls finish at exit, because destroying a std::thread that is still joinable
// would terminate the process.
ProgressReporter run_reporter;

// 999 B, 1.0 kB, 12.3 MB, 4.5 GB, 1.2 TB.
std::string human_bytes(uint64_t b) {
  static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB"};
  double v = static_cast<double>(b);
  int u = 0;
  // The bound on u keeps the index inside kUnits, so huge values stay in PB. 12345678 is divided
  // twice and gives 12.3 MB.
  while (v >= 1000 && u < 5) {
    v /= 1000;
    ++u;
  }
  char buf[32];
  snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", v, kUnits[u]);
  return buf;
}

}  // namespace

void progress_configure(int mode) {
  const bool terminal = isatty(STDERR_FILENO) != 0;
  if (mode == 0 || (mode < 0 && !terminal)) {
    run_reporter.finish();
    return;
  }
  run_reporter.start(STDERR_FILENO, terminal);
}

void progress_stage(const char* name, uint64_t total) {
  if (run_reporter.enabled()) run_reporter.stage(name, total);
}

void progress_advance(uint64_t delta) {
  run_reporter.advance(delta);
}

void progress_output(uint64_t strings, uint64_t bytes) {
  run_reporter.output(strings, bytes);
}

void progress_finish() {
  run_reporter.finish();
}

ProgressReporter::ProgressReporter(std::chrono::milliseconds tick,
                                   std::chrono::milliseconds plain_every)
    : tick_(tick), plain_every_(plain_every) {}

ProgressReporter::~ProgressReporter() {
  finish();
}

void ProgressReporter::start(int fd, bool terminal) {
  // Must come before the lock, since finish takes mu_ itself and the mutex is not recursive.
  finish();
  std::lock_guard<std::mutex> lock(mu_);
  fd_ = fd;
  terminal_ = terminal;
  drawn_ = false;
  stop_ = false;
  stage_.clear();
  done_.store(0, std::memory_order_relaxed);
  total_.store(0, std::memory_order_relaxed);
  start_ = last_line_ = std::chrono::steady_clock::now();
  enabled_.store(true, std::memory_order_relaxed);
  ticker_ = std::thread(&ProgressReporter::tick_loop, this);
}

void ProgressReporter::stage(const char* name, uint64_t total) {
  if (!enabled()) return;
  std::lock_guard<std::mutex> lock(mu_);
  // finish may have run between the check above and the lock; a line written now would stay on the
  // terminal after it was cleared.
  if (stop_) return;
  stage_ = name;
  total_.store(total, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  strings_.store(0, std::memory_order_relaxed);
  bytes_.store(0, std::memory_order_relaxed);
  last_line_ = std::chrono::steady_clock::now();
  write_all(line_locked());
}

void ProgressReporter::finish() {
  std::thread ticker;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!ticker_.joinable()) return;
    enabled_.store(false, std::memory_order_relaxed);
    stop_ = true;
    // The thread is moved out under the lock but joined without it, because tick_loop needs mu_ to
    // wake up and see stop_. Joining with mu_ held would deadlock. A second caller finds ticker_
    // empty and returns.
    ticker = std::move(ticker_);
  }
  wake_.notify_all();
  ticker.join();
  std::lock_guard<std::mutex> lock(mu_);
  if (drawn_) write_all("\r\033[K");
  // Needed after the clearing write too, as write_all has just set drawn_ again.
  drawn_ = false;
}

void ProgressReporter::tick_loop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    // Releases mu_ while waiting, which lets stage and finish in. An early wake-up does no harm:
    // stop_ is tested again, and at worst a terminal line is redrawn sooner.
    wake_.wait_for(lock, tick_);
    if (stop_ || stage_.empty()) continue;
    const auto now = std::chrono::steady_clock::now();
    if (terminal_) {
      write_all(line_locked());
    } else if (now - last_line_ >= plain_every_) {
      last_line_ = now;
      write_all(line_locked());
    }
  }
}

// "strmine: STAGE [P%] [N strings, B bytes] Ts", as a redraw of the terminal line or as a line of
// its own.
std::string ProgressReporter::line_locked() const {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char buf[64];
  std::string s = terminal_ ? "\r\033[Kstrmine: " : "strmine: ";
  s += stage_;
  const uint64_t total = total_.load(std::memory_order_relaxed);
  if (total > 0) {
    const uint64_t done = done_.load(std::memory_order_relaxed);
    // Multiplying as a double avoids overflow of the 64-bit product. The result is cut, not
    // rounded (2 of 3 gives 66), and work beyond the announced total shows as 100.
    const unsigned pct = done >= total ? 100u : static_cast<unsigned>(done * 100.0 / total);
    snprintf(buf, sizeof buf, " %u%%", pct);
    s += buf;
  }
  const uint64_t strings = strings_.load(std::memory_order_relaxed);
  const uint64_t bytes = bytes_.load(std::memory_order_relaxed);
  if (strings > 0 || bytes > 0) {
    snprintf(buf, sizeof buf, " %llu strings, %s", static_cast<unsigned long long>(strings),
             human_bytes(bytes).c_str());
    s += buf;
  }
  snprintf(buf, sizeof buf, " %.1fs", elapsed);
  s += buf;
  if (!terminal_) s += '\n';
  return s;
}

// Called with mu_ held.
void ProgressReporter::write_all(const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    const ssize_t w = ::write(fd_, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a report that cannot be written is dropped
    p += w;
    left -= static_cast<size_t>(w);
  }
  drawn_ = terminal_;
}
