// A parallel loop over a given number of worker threads.
#ifndef STRMINE_PARALLELFOR_H
#define STRMINE_PARALLELFOR_H

#include <cstddef>
#include <functional>

// The number of hardware threads, at least 1: the thread count of a run that names none.
int hardware_threads();

// The largest thread count a run accepts.
const int kMaxThreads = 4096;

// Parses a thread count as STRMINE_THREADS and --threads take it: a decimal number from 1 to
// kMaxThreads with nothing else around it. Returns false for anything else.
bool parse_thread_count(const char* s, int* n);

// Calls fn(i, worker) for every i in [0, n), spread over up to `threads` workers (at least
// one). Items are handed out one at a time from a shared counter, so uneven items balance;
// worker is in [0, workers) and no two calls with the same worker overlap. With one worker
// (or n <= 1) everything runs on the calling thread, in increasing order. Returns when every
// call has returned. When a call throws, the items not yet handed out are skipped and the
// first exception is thrown again here, after every worker has stopped.
void parallel_for(size_t n, const std::function<void(size_t i, int worker)>& fn, int threads);

// Number of workers parallel_for(n, ..., threads) uses.
int workers_for(size_t n, int threads);

// Splits [0, n) into `parts` contiguous blocks of nearly equal size: block b is
// [block_begin(n, parts, b), block_begin(n, parts, b + 1)).
inline size_t block_begin(size_t n, size_t parts, size_t b) {
  return static_cast<size_t>((static_cast<unsigned __int128>(n) * b) / parts);
}

#endif
