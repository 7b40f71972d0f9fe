#include "RMQ_nlogn_1.h"

#include <atomic>
#include <memory>
#include <new>
#include <thread>

#include "HugePages.h"
#include "ParallelFor.h"

namespace {

// Columns per work item of the construction.
constexpr DTidx kColumns = 1 << 13;

}  // namespace

const char RMQ_nlogn_1::LogTable256[256] = {
    0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

RMQ_nlogn_1::RMQ_nlogn_1(DT* a, DTidx* c, DTidx n, int threads)
    : a(a), c(c), n(n), depth(log2table(n)) {
  // The rows are built from a contiguous copy of the values b[x] = a[c[x]]: reading them
  // through c would stream over the whole of a once per row.
  std::unique_ptr<DT[]> b(depth > 0 ? new DT[n] : nullptr);
  // One flag per step of the construction (see below).
  const size_t parts = (n + kColumns - 1) / kColumns;
  const size_t steps = depth > 0 ? (depth + 1) * parts : 0;
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[steps]);
  for (size_t s = 0; s < steps; s++) done[s].store(false, std::memory_order_relaxed);
  // The rows lie one after another in one array (M[0] points at its start), so that the
  // table is one large allocation that huge pages can back.
  M = new DTidx*[depth];
  if (depth > 0) {
    const size_t entries = static_cast<size_t>(depth) * n;
    try {
      M[0] = new DTidx[entries];
    } catch (const std::bad_alloc&) {
      delete[] M;  // the caller gets the exception and no structure
      throw;
    }
    advise_huge_pages(M[0], sizeof(DTidx) * entries);
    for (DTidx L = 1; L < depth; L++) M[L] = M[L - 1] + n;
  }
  if (depth == 0) return;  // n = 1: a query can only be (0, 0)

  // The work is split into steps, one per column range of each level: level 0 copies the
  // values, level L+1 fills row L. A step of level L+1 reads level L over its own columns and
  // up to 2^L further on, so it waits until the steps of level L covering those columns are
  // done. parallel_for hands out steps in increasing order (level by level), so every step waited
  // for has been handed out before and is running or done: the steps of one level run in parallel
  // and the levels overlap without a barrier between them.
  DT* v = b.get();
  parallel_for(
      steps,
      [&](size_t s, int) {
        const DTidx level = static_cast<DTidx>(s / parts), part = static_cast<DTidx>(s % parts);
        const DTidx x0 = part * kColumns, x1 = n - x0 < kColumns ? n : x0 + kColumns;
        if (level > 0) {
          // Row L = level-1 reads the level below up to 2^L entries beyond its columns: row 0 the
          // next value, row L > 0 the entry dist = 2^L further on.
          const DTidx reach = 1u << (level - 1);
          const DTidx upto = x1 - 1 + (n - x1 < reach ? n - x1 : reach);
          const std::atomic<bool>* below = &done[(level - 1) * parts];
          for (DTidx q = part; q <= upto / kColumns; q++)
            while (!below[q].load(std::memory_order_acquire)) std::this_thread::yield();
        }
        if (level == 0) {
          for (DTidx x = x0; x < x1; x++) v[x] = a[c[x]];
        } else if (level == 1) {
          // Row 0: windows of two entries.
          DTidx* row0 = M[0];
          for (DTidx x = x0; x < x1; x++) row0[x] = x + 1 < n && v[x] > v[x + 1] ? x + 1 : x;
        } else {
          // Row L joins two windows of row L-1 that lie dist = 2^L apart; equal values keep the
          // left one, so every entry is the leftmost minimum of its window. Where the window would
          // pass the end, the cut window is the one of the row before.
          const DTidx L = level - 1, dist = 1u << L;
          const DTidx* prev = M[L - 1];
          DTidx* row = M[L];
          const DTidx split = n - dist;
          DTidx x = x0;
          for (; x < x1 && x < split; x++) {
            DTidx l = prev[x], r = prev[x + dist];
            row[x] = v[l] <= v[r] ? l : r;
          }
          for (; x < x1; x++) row[x] = prev[x];
        }
        done[s].store(true, std::memory_order_release);
      },
      threads);
}

RMQ_nlogn_1::~RMQ_nlogn_1() {
  if (depth > 0) delete[] M[0];
  delete[] M;
}

DTidx RMQ_nlogn_1::query(DTidx i, DTidx j) {
  if (j == i) return j;
  if (j - i == 1) return M[0][i];
  // Two windows of 2^k entries, one starting at i and one ending at j, cover [i, j].
  DTidx k = log2table(j - i);
  const DTidx* row = M[k - 1];
  DTidx l = row[i];
  DTidx r = row[j + 1 - (1u << k)];
  return a[c[l]] <= a[c[r]] ? l : r;
}
