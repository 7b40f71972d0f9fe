#include "RMQ_nlogn_1.h"

#include <memory>
#include <new>

const char RMQ_nlogn_1::LogTable256[256] = {
    0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

RMQ_nlogn_1::RMQ_nlogn_1(DT* a, DTidx* c, DTidx n) : a(a), c(c), n(n), depth(log2table(n)) {
  // The rows are built from a contiguous copy of the values b[x] = a[c[x]]: reading them
  // through c would stream over the whole of a once per row.
  std::unique_ptr<DT[]> b(depth > 0 ? new DT[n] : nullptr);
  M = new DTidx*[depth];
  DTidx made = 0;
  try {
    for (; made < depth; made++) M[made] = new DTidx[n];
  } catch (const std::bad_alloc&) {
    // Release what was made; the caller gets the exception and no structure.
    for (DTidx L = 0; L < made; L++) delete[] M[L];
    delete[] M;
    throw;
  }
  if (depth == 0) return;  // n = 1: a query can only be (0, 0)

  for (DTidx x = 0; x < n; x++) b[x] = a[c[x]];

  // Row 0: windows of two entries.
  DTidx* row = M[0];
  for (DTidx x = 0; x + 1 < n; x++) row[x] = b[x] <= b[x + 1] ? x : x + 1;
  row[n - 1] = n - 1;

  // Row L joins two windows of row L-1 that lie dist = 2^L apart; equal values keep the left
  // one, so every entry is the leftmost minimum of its window.
  DTidx dist = 2;
  for (DTidx L = 1; L < depth; L++, dist <<= 1) {
    const DTidx* prev = M[L - 1];
    row = M[L];
    DTidx x = 0;
    for (; x < n - dist; x++) {
      DTidx l = prev[x], r = prev[x + dist];
      row[x] = b[l] <= b[r] ? l : r;
    }
    // The window would pass the end: the cut window is the one of the row before.
    for (; x < n; x++) row[x] = prev[x];
  }
}

RMQ_nlogn_1::~RMQ_nlogn_1() {
  for (DTidx L = 0; L < depth; L++) delete[] M[L];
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
