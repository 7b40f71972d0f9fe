#include "ParallelFor.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

int hardware_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

bool parse_thread_count(const char* s, int* n) {
  if (!s || *s < '0' || *s > '9') return false;
  long v = 0;
  for (const char* p = s; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > kMaxThreads) return false;
  }
  if (v < 1) return false;
  *n = static_cast<int>(v);
  return true;
}

int workers_for(size_t n, int threads) {
  if (n < static_cast<size_t>(threads)) threads = static_cast<int>(n);
  return threads < 1 ? 1 : threads;
}

void parallel_for(size_t n, const std::function<void(size_t i, int worker)>& fn, int threads) {
  const int workers = workers_for(n, threads);
  if (workers == 1) {
    for (size_t i = 0; i < n; ++i) fn(i, 0);
    return;
  }
  std::atomic<size_t> next{0};
  // The first exception of any worker ends the loop (items not yet handed out are skipped) and
  // is thrown again on the calling thread once every worker has stopped.
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto work = [&](int worker) {
    try {
      for (;;) {
        const size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= n) return;
        fn(i, worker);
      }
    } catch (...) {
      std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      next.store(n, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(workers - 1));
  // A thread that cannot be started leaves its share to the others.
  try {
    for (int w = 1; w < workers; ++w) pool.emplace_back(work, w);
  } catch (const std::exception&) {
  }
  work(0);
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}
