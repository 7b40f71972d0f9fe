// Bucket driver of the deep-shallow suffix sorter, and the run state shared by its stages.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/internal.h"

// Run state: assigned at the start of every ds_ssort call.
UChar* Text;
Int32 Text_size;
UChar* Upper_text_limit;
Int32* Sa;
Int32 ftab[65537];
Int32 runningOrder[256];
Int32 Anchor_num;
Int32* Anchor_rank;
UInt16* Anchor_offset;

// Statistics counters: they only grow over the life of the process.
Int32 Calls_helped_sort;
Int32 Calls_anchor_sort_forw;
Int32 Calls_anchor_sort_backw;
Int32 Calls_pseudo_anchor_sort_forw;
Int32 Calls_deep_sort;

namespace {

// Index in Sa of the first entry of small bucket sb (the sorted flag cleared).
inline Int32 bucket_start(Int32 sb) {
  return Int32(ftab[sb] & CLEAR_SORTED_FLAG);
}

// How far ahead the copy scans prefetch (entries of Sa; every entry holds a text position).
constexpr Int32 kScanPrefetch = 32;

}  // namespace

// Orders the big buckets by size, smallest first (Shell sort; equal sizes keep their order
// within a pass). The order decides how much work the copy scans save.
void calc_running_order() {
  for (int i = 0; i < 256; i++) runningOrder[i] = i;
  auto big_size = [](Int32 c) { return bucket_start((c + 1) << 8) - bucket_start(c << 8); };
  int h = 364;
  do {
    h = h / 3;
    for (int i = h; i < 256; i++) {
      Int32 v = runningOrder[i];
      Int32 vsize = big_size(v);
      int j = i;
      while (j >= h && big_size(runningOrder[j - h]) > vsize) {
        runningOrder[j] = runningOrder[j - h];
        j = j - h;
      }
      runningOrder[j] = v;
    }
  } while (h != 1);
}

// Sorts the suffixes of x[0..n-1] into p. Big buckets are taken from the smallest up; in each
// one only the small buckets whose order is still unknown are sorted by comparison, and the
// order of every bucket c ss (c not yet done) follows from the finished big bucket ss by a
// forward and a backward scan.
void ds_ssort(UChar* x, Int32* p, Int32 n) {
  if (n == 0) return;
  if (n < 0 || n > DS_MAX_TEXT_SIZE) {
    fprintf(stderr, "Text length %d out of range for ds_ssort (1 .. %d)\n", n, DS_MAX_TEXT_SIZE);
    exit(1);
  }
  Text = x;
  Text_size = n;
  Sa = p;
  Upper_text_limit = x + n;

  const Int32 overshoot = compute_overshoot();
  memset(Text + n, 0, size_t(overshoot));

  if (Anchor_dist == 0) {
    Anchor_num = 0;
    Anchor_rank = nullptr;
    Anchor_offset = nullptr;
  } else {
    Anchor_num = 2 + (n - 1) / Anchor_dist;
    Anchor_rank = static_cast<Int32*>(malloc(size_t(Anchor_num) * sizeof(Int32)));
    Anchor_offset = static_cast<UInt16*>(malloc(size_t(Anchor_num) * sizeof(UInt16)));
    if (Anchor_rank == nullptr || Anchor_offset == nullptr) {
      fprintf(stderr, "malloc failed (ds_sort)\n");
      exit(1);
    }
    for (Int32 i = 0; i < Anchor_num; i++) {
      Anchor_rank[i] = -1;
      Anchor_offset[i] = UInt16(Anchor_dist);
    }
  }

  // Count, prefix sums and distribution into the small buckets.
  memset(ftab, 0, sizeof(ftab));
  {
    UInt32 c1 = Text[0];
    for (Int32 i = 0; i < n; i++) {
      UInt32 c2 = Text[i + 1];
      ftab[(c1 << 8) | c2]++;
      c1 = c2;
    }
  }
  for (int i = 1; i <= 65536; i++) ftab[i] += ftab[i - 1];
  {
    UInt32 c1 = Text[0];
    for (Int32 i = 0; i < n; i++) {
      UInt32 c2 = Text[i + 1];
      Sa[--ftab[(c1 << 8) | c2]] = i;
      c1 = c2;
    }
  }

  calc_running_order();

  Bool bigDone[256];
  Int32 copyStart[256], copyEnd[256];
  for (int c = 0; c < 256; c++) bigDone[c] = 0;
  Int32 numQSorted = 0;

  for (int i = 0; i < 256; i++) {
    const Int32 ss = runningOrder[i];
    if (_ds_Verbose > 2) {
      fprintf(stderr, "group %3d;  size %d\n", ss,
              bucket_start((ss + 1) << 8) - bucket_start(ss << 8));
    }

    // Sort the small buckets of row ss whose order is not yet known.
    for (int j = 0; j < 256; j++) {
      if (j == ss) continue;
      const Int32 sb = (ss << 8) + j;
      if (!(ftab[sb] & BUCKET_SORTED_FLAG)) {
        const Int32 lo = bucket_start(sb);
        const Int32 hi = bucket_start(sb + 1) - 1;
        if (hi > lo) {
          if (_ds_Verbose > 2)
            fprintf(stderr, "sorting [%02x, %02x], done %d this %d\n", ss, j, numQSorted,
                    hi - lo + 1);
          shallow_sort(Sa + lo, hi - lo + 1, Shallow_limit);
          numQSorted += hi - lo + 1;
        }
      }
      ftab[sb] |= BUCKET_SORTED_FLAG;
    }

    // Derive the order of the buckets c ss from big bucket ss.
    for (int c = 0; c < 256; c++) {
      copyStart[c] = bucket_start((c << 8) + ss);
      copyEnd[c] = bucket_start((c << 8) + ss + 1) - 1;
    }
    if (ss == 0) {
      // Suffix n-1 precedes no other suffix, so no scan reaches it; it is the smallest of
      // bucket Text[n-1] 0.
      const Int32 c = Text[n - 1];
      if (!bigDone[c]) Sa[copyStart[c]++] = n - 1;
    }
    // The bytes before the scanned suffixes are scattered over the text: fetch them ahead.
    for (Int32 j = bucket_start(ss << 8); j < copyStart[ss]; j++) {
      if (j + kScanPrefetch < n) __builtin_prefetch(Text + Sa[j + kScanPrefetch]);
      const Int32 k = Sa[j] - 1;
      if (k < 0) continue;
      const UChar c = Text[k];
      if (!bigDone[c]) Sa[copyStart[c]++] = k;
    }
    for (Int32 j = bucket_start((ss + 1) << 8) - 1; j > copyEnd[ss]; j--) {
      if (j >= kScanPrefetch) __builtin_prefetch(Text + Sa[j - kScanPrefetch]);
      const Int32 k = Sa[j] - 1;
      if (k < 0) continue;
      const UChar c = Text[k];
      if (!bigDone[c]) Sa[copyEnd[c]--] = k;
    }
    for (int c = 0; c < 256; c++) ftab[(c << 8) + ss] |= BUCKET_SORTED_FLAG;
    bigDone[ss] = 1;
  }

  if (_ds_Verbose) {
    fprintf(stderr, "\t %d pointers, %d sorted, %d scanned\n", n, numQSorted, n - numQSorted);
    fprintf(stderr, "\t %d calls to helped_sort\n", Calls_helped_sort);
    fprintf(stderr, "\t %d calls to anchor_sort (forward)\n", Calls_anchor_sort_forw);
    fprintf(stderr, "\t %d calls to anchor_sort (backward)\n", Calls_anchor_sort_backw);
    fprintf(stderr, "\t %d calls to pseudo_anchor_sort (forward)\n", Calls_pseudo_anchor_sort_forw);
    fprintf(stderr, "\t %d calls to deep_sort\n", Calls_deep_sort);
  }

  free(Anchor_offset);
  free(Anchor_rank);
}
