// Sparse table: constant-time range-minimum queries with n log n words of memory.
#ifndef STRMINE_RMQ_NLOGN_1_H
#define STRMINE_RMQ_NLOGN_1_H

#include "RMQ.h"

// Answers queries over the sequence b[x] = a[c[x]], x = 0 .. n-1, so that it can be built
// over a selection of positions (the block minima of RMQ_n_1). Results are indices into c.
class RMQ_nlogn_1 {
 public:
  // LogTable256[v] = floor(log2 v) for v = 1 .. 255; LogTable256[0] = 0.
  static const char LogTable256[256];

  // a and c are referenced, not copied, and must outlive the structure; n >= 1. Built on up to
  // `threads` threads.
  RMQ_nlogn_1(DT* a, DTidx* c, DTidx n, int threads);
  ~RMQ_nlogn_1();
  RMQ_nlogn_1(const RMQ_nlogn_1&) = delete;
  RMQ_nlogn_1& operator=(const RMQ_nlogn_1&) = delete;

  // The leftmost x in [i, j] with the minimum b[x] of b[i .. j] (an index into c).
  DTidx query(DTidx i, DTidx j);

  // floor(log2 v) for v >= 1, 0 for v = 0.
  DTidx log2fast(DTidx v) const { return log2table(v); }

 protected:
  static DTidx log2table(DTidx v) {
    if (v >= (1u << 24)) return 24 + LogTable256[v >> 24];
    if (v >= (1u << 16)) return 16 + LogTable256[v >> 16];
    if (v >= (1u << 8)) return 8 + LogTable256[v >> 8];
    return LogTable256[v];
  }

  DT* a;
  DTidx* c;
  DTidx n;
  DTidx depth;  // number of rows, floor(log2 n)
  // M[L][x]: the leftmost minimum of b[x .. min(n-1, x + 2^(L+1) - 1)], L < depth. The rows
  // are consecutive parts of one array, M[0].
  DTidx** M;
};

#endif
