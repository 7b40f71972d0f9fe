#include "RMQ_nlogn_1.h"

#include <memory>
#include <new>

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

  // Every row is split by column ranges; a range of row L reads only row L-1, so the ranges of
  // one row are built in parallel, and the rows one after another.
  const size_t parts = (n + kColumns - 1) / kColumns;
  auto columns = [&](const auto& fill) {
    parallel_for(parts, [&](size_t part, int) {
      const DTidx x0 = static_cast<DTidx>(part) * kColumns;
      fill(x0, n - x0 < kColumns ? n : x0 + kColumns);
    });
  };
  DT* v = b.get();
  columns([&](DTidx x0, DTidx x1) {
    for (DTidx x = x0; x < x1; x++) v[x] = a[c[x]];
  });

  // Row 0: windows of two entries.
  DTidx* row0 = M[0];
  columns([&](DTidx x0, DTidx x1) {
    for (DTidx x = x0; x < x1; x++) row0[x] = x + 1 < n && v[x] > v[x + 1] ? x + 1 : x;
  });

  // Row L joins two windows of row L-1 that lie dist = 2^L apart; equal values keep the left
  // one, so every entry is the leftmost minimum of its window. Where the window would pass the
  // end, the cut window is the one of the row before.
  DTidx dist = 2;
  for (DTidx L = 1; L < depth; L++, dist <<= 1) {
    const DTidx* prev = M[L - 1];
    DTidx* row = M[L];
    const DTidx split = n - dist;
    columns([&](DTidx x0, DTidx x1) {
      DTidx x = x0;
      for (; x < x1 && x < split; x++) {
        DTidx l = prev[x], r = prev[x + dist];
        row[x] = v[l] <= v[r] ? l : r;
      }
      for (; x < x1; x++) row[x] = prev[x];
    });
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
