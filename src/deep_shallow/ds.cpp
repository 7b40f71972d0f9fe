// Bucket driver of the deep-shallow suffix sorter, and the run state shared by its stages.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ParallelFor.h"
#include "deep_shallow/SortTasks.h"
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

// Statistics counters, one set per thread: they only grow over the life of the process.
static thread_local SorterCounters Counters_of_thread;
SorterCounters& sorter_counters() {
  return Counters_of_thread;
}

void ds_out_of_memory(const char* msg) {
  fputs(msg, stderr);
  throw DsOutOfMemory();
}

void release_thread_memory() {
  blind_release();
  shallow_release();
  helped_release();
}

namespace {

// Index in Sa of the first entry of small bucket sb (the sorted flag cleared).
inline Int32 bucket_start(Int32 sb) {
  return Int32(ftab[sb] & CLEAR_SORTED_FLAG);
}

// How far ahead the copy scans prefetch (entries of Sa; every entry holds a text position).
constexpr Int32 kScanPrefetch = 32;

// Tasks are split by quicksort levels until they hold at most
// max(Parallel_split_min, row / (workers * kTasksPerWorker)) suffixes, so that the threads
// finish a row at about the same time.
constexpr Int32 kTasksPerWorker = 8;

SorterCounters operator-(const SorterCounters& a, const SorterCounters& b) {
  return {a.helped_sort - b.helped_sort, a.anchor_sort_forw - b.anchor_sort_forw,
          a.anchor_sort_backw - b.anchor_sort_backw,
          a.pseudo_anchor_sort_forw - b.pseudo_anchor_sort_forw, a.deep_sort - b.deep_sort};
}

SorterCounters operator+(const SorterCounters& a, const SorterCounters& b) {
  return {a.helped_sort + b.helped_sort, a.anchor_sort_forw + b.anchor_sort_forw,
          a.anchor_sort_backw + b.anchor_sort_backw,
          a.pseudo_anchor_sort_forw + b.pseudo_anchor_sort_forw, a.deep_sort + b.deep_sort};
}

// One linear pass split into chunks that threads run at once (see run_pass).
struct ChunkPass {
  enum Kind { CountPairs, PlacePositions, CountScan, PlaceScan } kind;
  Int32 lo = 0, hi = 0;   // the range: text positions [lo, hi), or Sa[lo .. hi) for a scan
  bool backward = false;  // a scan from Sa[hi - 1] down to Sa[lo]
  Int32 chunks = 0;
  Int32 width = 0;           // counters per chunk: 65536 pairs or 256 bytes
  std::vector<Int32> count;  // chunks * width: counts, then where each chunk writes
  const Bool* bigDone = nullptr;
};

// The threads of one sort: the driver (which walks the big buckets) and helpers that take the
// tasks of its parallel phases.
struct Workers {
  int count = 1;
  std::unique_ptr<std::atomic<uint64_t>[]> anchors;  // shared by the threads
  std::vector<SorterCounters> counts;  // each thread's statistics, added up at the end
  SortTasks tasks;
  Int32 split_limit = 0;  // of the current phase; set before its tasks are pushed
  Int32 numQSorted = 0;   // suffixes sorted by comparison
  ChunkPass pass;         // the current pass; set before its tasks are pushed
  std::atomic<bool> failed{false};
  ~Workers() { set_shared_anchors(nullptr); }
};

// Chunk i of a pass: counts the small buckets of its text positions or the buckets its scan
// entries go to (CountPairs, CountScan), or writes them where the driver has computed they go
// (PlacePositions, PlaceScan), in the order the whole pass in one piece would.
void run_pass(ChunkPass& p, Int32 i) {
  Int32* const cnt = p.count.data() + size_t(i) * size_t(p.width);
  const Int32 len = p.hi - p.lo;
  const Int32 from = Int32(block_begin(size_t(len), size_t(p.chunks), size_t(i)));
  const Int32 to = Int32(block_begin(size_t(len), size_t(p.chunks), size_t(i) + 1));
  switch (p.kind) {
    case ChunkPass::CountPairs: {
      UInt32 c1 = Text[p.lo + from];
      for (Int32 j = p.lo + from; j < p.lo + to; j++) {
        UInt32 c2 = Text[j + 1];
        cnt[(c1 << 8) | c2]++;
        c1 = c2;
      }
      return;
    }
    case ChunkPass::PlacePositions: {
      UInt32 c1 = Text[p.lo + from];
      for (Int32 j = p.lo + from; j < p.lo + to; j++) {
        UInt32 c2 = Text[j + 1];
        Sa[--cnt[(c1 << 8) | c2]] = j;
        c1 = c2;
      }
      return;
    }
    case ChunkPass::CountScan:
    case ChunkPass::PlaceScan:
      break;
  }
  const bool place = p.kind == ChunkPass::PlaceScan;
  const Bool* const bigDone = p.bigDone;
  if (!p.backward) {
    const Int32 end = p.lo + to;
    for (Int32 j = p.lo + from; j < end; j++) {
      if (j + kScanPrefetch < end) __builtin_prefetch(Text + Sa[j + kScanPrefetch]);
      const Int32 k = Sa[j] - 1;
      if (k < 0) continue;
      const UChar c = Text[k];
      if (bigDone[c]) continue;
      if (place)
        Sa[cnt[c]++] = k;
      else
        cnt[c]++;
    }
  } else {
    const Int32 end = p.hi - to;
    for (Int32 j = p.hi - 1 - from; j >= end; j--) {
      if (j - kScanPrefetch >= end) __builtin_prefetch(Text + Sa[j - kScanPrefetch]);
      const Int32 k = Sa[j] - 1;
      if (k < 0) continue;
      const UChar c = Text[k];
      if (bigDone[c]) continue;
      if (place)
        Sa[cnt[c]--] = k;
      else
        cnt[c]++;
    }
  }
}

// Runs one task on the calling thread: a task larger than split_limit is split by one level
// of the quicksort into new tasks; any other is sorted, as owner of its range.
void run_task(const SortTask& t, Workers& w) {
  if (t.kind == SortTask::Pass) {
    run_pass(w.pass, t.lo);
    return;
  }
  if (t.n > w.split_limit && t.kind != SortTask::Helped) {
    const Int32 depth = t.kind == SortTask::Bucket ? 2 : t.depth;
    Int32 left = t.n;  // those not handed on are in final order already
    shallow_split_level(Sa + t.lo, t.n, depth, [&](int off, int count, Int32 d, bool helped) {
      w.tasks.push(
          {t.lo + off, count, d, helped ? SortTask::Helped : SortTask::Part, t.sb, t.order});
      left -= count;
    });
    if (left > 0) bucket_part_done(t.sb, left);
    return;
  }
  set_sort_task(t.lo, t.lo + t.n - 1);
  switch (t.kind) {
    case SortTask::Bucket:
      shallow_sort(Sa + t.lo, t.n, Shallow_limit);
      break;
    case SortTask::Part:
      shallow_sort_from(Sa + t.lo, t.n, t.depth);
      break;
    case SortTask::Helped:
      helped_sort(Sa + t.lo, t.n, t.depth);
      break;
    case SortTask::Pass:
      break;
  }
  set_sort_task(0, -1);
  bucket_part_done(t.sb, t.n);
}

// Sorts the small buckets listed in sbs (each of two or more suffixes, total suffixes in all)
// on all threads; the calling thread, the driver, takes tasks too. The buckets are taken in the
// order listed, each split into tasks that the threads share, so that buckets finish one after
// the other and later ones find anchors in earlier ones. While the tasks run, ftab and the
// buckets sorted before stay as they are, and each thread owns the ranges of its tasks.
// Throws DsOutOfMemory after a memory failure on any thread.
void sort_buckets_parallel(const std::vector<Int32>& sbs, Int32 total, Workers& w) {
  w.split_limit = std::max(Parallel_split_min, total / (w.count * kTasksPerWorker));
  for (Int32 sb : sbs) expect_bucket(sb, bucket_start(sb + 1) - bucket_start(sb));
  Int32 order = 0;
  for (Int32 sb : sbs) {
    const Int32 lo = bucket_start(sb);
    w.tasks.push({lo, bucket_start(sb + 1) - lo, 2, SortTask::Bucket, sb, order++});
  }
  set_shallow_limits(Shallow_limit);
  set_key_cache_share(w.count);
  SortTask t;
  while (w.tasks.take_until_idle(&t)) {
    run_task(t, w);
    w.tasks.finished();
  }
  set_key_cache_share(1);
  if (w.tasks.stopped()) throw DsOutOfMemory();
}

// Runs body on a thread of the sort; a memory failure in it marks the sort failed and stops
// the tasks of every thread.
template <typename Body>
void guarded(Workers& w, Body body) {
  try {
    body();
  } catch (const DsOutOfMemory&) {
    w.failed = true;
  } catch (const std::bad_alloc&) {
    fputs("Out of memory! (ds_ssort)\n", stderr);
    w.failed = true;
  }
  if (w.failed) w.tasks.stop();
}

// A helper thread: works on the tasks of every parallel phase until the sort is closed.
void help(Workers& w) {
  set_shallow_limits(Shallow_limit);
  set_key_cache_share(w.count);
  guarded(w, [&w]() {
    SortTask t;
    while (w.tasks.take(&t)) {
      run_task(t, w);
      w.tasks.finished();
    }
  });
}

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

namespace {

// The anchor arrays of a sort, released however the sort ends.
struct AnchorArrays {
  AnchorArrays() {
    if (Anchor_dist == 0) {
      Anchor_num = 0;
      Anchor_rank = nullptr;
      Anchor_offset = nullptr;
      return;
    }
    Anchor_num = 2 + (Text_size - 1) / Anchor_dist;
    Anchor_rank = static_cast<Int32*>(malloc(size_t(Anchor_num) * sizeof(Int32)));
    Anchor_offset = static_cast<UInt16*>(malloc(size_t(Anchor_num) * sizeof(UInt16)));
    if (Anchor_rank == nullptr || Anchor_offset == nullptr) {
      release();
      ds_out_of_memory("malloc failed (ds_sort)\n");
    }
    for (Int32 i = 0; i < Anchor_num; i++) {
      Anchor_rank[i] = -1;
      Anchor_offset[i] = UInt16(Anchor_dist);
    }
  }
  ~AnchorArrays() { release(); }
  void release() {
    free(Anchor_offset);
    free(Anchor_rank);
  }
};

// Counting, prefix sums and distribution into the small buckets: afterwards ftab[sb] is the
// first index of small bucket sb, whose positions stand in decreasing order.
void count_and_distribute() {
  const Int32 n = Text_size;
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
}

// Runs the pass in w.pass, chunks.size() chunks, on all threads, the calling one included.
void run_chunks(Workers& w) {
  const ChunkPass& p = w.pass;
  for (Int32 i = 0; i < p.chunks; i++) {
    const Int32 len = p.hi - p.lo;
    const Int32 size = Int32(block_begin(size_t(len), size_t(p.chunks), size_t(i) + 1) -
                             block_begin(size_t(len), size_t(p.chunks), size_t(i)));
    w.tasks.push({i, size, 0, SortTask::Pass});
  }
  SortTask t;
  while (w.tasks.take_until_idle(&t)) {
    run_task(t, w);
    w.tasks.finished();
  }
  if (w.tasks.stopped()) throw DsOutOfMemory();
}

Int32 pass_chunks(const Workers& w, Int32 len, Int32 chunk) {
  return std::max(2, std::min(w.count * 4, len / chunk));
}

// Counting and distribution into the small buckets on all threads: each chunk of the text
// counts its pairs, and then writes its positions into the slots that the chunks before it
// leave free, so that Sa and ftab come out as the one-piece pass makes them.
void count_and_distribute_parallel(Workers& w) {
  ChunkPass& p = w.pass;
  const Int32 n = Text_size;
  p.kind = ChunkPass::CountPairs;
  p.lo = 0;
  p.hi = n;
  p.backward = false;
  p.chunks = std::max(2, std::min(w.count, n / (1 << 16)));
  p.width = 65536;
  p.count.assign(size_t(p.chunks) * 65536, 0);
  run_chunks(w);
  memset(ftab, 0, sizeof(ftab));
  for (Int32 i = 0; i < p.chunks; i++) {
    const Int32* cnt = p.count.data() + size_t(i) * 65536;
    for (int sb = 0; sb < 65536; sb++) ftab[sb] += cnt[sb];
  }
  for (int i = 1; i <= 65536; i++) ftab[i] += ftab[i - 1];
  for (int sb = 0; sb < 65536; sb++) {
    Int32 end = ftab[sb];
    for (Int32 i = 0; i < p.chunks; i++) {
      Int32& c = p.count[size_t(i) * 65536 + size_t(sb)];
      const Int32 mine = c;
      c = end;
      end -= mine;
    }
    ftab[sb] = end;
  }
  p.kind = ChunkPass::PlacePositions;
  run_chunks(w);
  std::vector<Int32>().swap(p.count);
}

// One round of a copy scan on all threads: the entries Sa[lo .. hi) (from the top down when
// backward), which the round does not change, are scanned in chunks; copy[c] is the next
// slot of bucket c ss, as in the one-piece scan, and is advanced past the round's writes.
void scan_parallel(Workers& w, Int32 lo, Int32 hi, bool backward, const Bool* bigDone,
                   Int32* copy) {
  ChunkPass& p = w.pass;
  p.kind = ChunkPass::CountScan;
  p.lo = lo;
  p.hi = hi;
  p.backward = backward;
  p.chunks = pass_chunks(w, hi - lo, 1 << 14);
  p.width = 256;
  p.count.assign(size_t(p.chunks) * 256, 0);
  p.bigDone = bigDone;
  run_chunks(w);
  for (int c = 0; c < 256; c++) {
    Int32 next = copy[c];
    for (Int32 i = 0; i < p.chunks; i++) {
      Int32& k = p.count[size_t(i) * 256 + size_t(c)];
      const Int32 mine = k;
      k = next;
      next += backward ? -mine : mine;
    }
    copy[c] = next;
  }
  p.kind = ChunkPass::PlaceScan;
  run_chunks(w);
}

// The buckets that the walk over the big buckets sorts by comparison are known before it
// starts: bucket c1 c2 (c1 != c2, two or more suffixes) when big bucket c1 comes before c2 in
// the running order (the scans of c2 fill it otherwise). Nothing else that the walk does
// changes them or is read by their sorting, so with threads they are all sorted first, in one
// parallel phase, row by row in running order, when they hold at least Parallel_row_min
// suffixes; the walk then only scans. Prints the walk's trace; returns false (having done
// nothing) for fewer suffixes.
bool sort_ahead_parallel(Workers& w, Int32* numQSorted) {
  Int32 rank[256];
  for (int i = 0; i < 256; i++) rank[runningOrder[i]] = i;
  std::vector<Int32> sbs;
  Int32 total = 0;
  for (int i = 0; i < 256; i++) {
    const Int32 ss = runningOrder[i];
    for (int j = 0; j < 256; j++) {
      const Int32 sb = (ss << 8) + j;
      if (j == ss || rank[j] < i || bucket_start(sb + 1) - bucket_start(sb) < 2) continue;
      sbs.push_back(sb);
      total += bucket_start(sb + 1) - bucket_start(sb);
    }
  }
  if (sbs.empty() || total < Parallel_row_min) return false;
  forget_bucket_progress();
  size_t k = 0;
  for (int i = 0; i < 256; i++) {
    const Int32 ss = runningOrder[i];
    if (_ds_Verbose > 2)
      fprintf(stderr, "group %3d;  size %d\n", ss,
              bucket_start((ss + 1) << 8) - bucket_start(ss << 8));
    for (; k < sbs.size() && (sbs[k] >> 8) == ss; k++) {
      const Int32 size = bucket_start(sbs[k] + 1) - bucket_start(sbs[k]);
      if (_ds_Verbose > 2)
        fprintf(stderr, "sorting [%02x, %02x], done %d this %d\n", ss, sbs[k] & 255, *numQSorted,
                size);
      *numQSorted += size;
    }
  }
  sort_buckets_parallel(sbs, total, w);
  for (int i = 0; i < 256; i++) {
    const Int32 ss = runningOrder[i];
    for (int j = 0; j < 256; j++)
      if (j != ss && rank[j] > i) ftab[(ss << 8) + j] |= BUCKET_SORTED_FLAG;
  }
  return true;
}

// Walks the big buckets (see sort_suffixes) on the calling thread, the driver; with helpers,
// the buckets of a row are sorted on all threads when there are enough of them.
void sort_rows(Workers& w) {
  const Int32 n = Text_size;
  if (w.count > 1 && n >= 16 * Parallel_scan_min)
    count_and_distribute_parallel(w);
  else
    count_and_distribute();
  calc_running_order();

  Bool bigDone[256];
  Int32 copyStart[256], copyEnd[256];
  for (int c = 0; c < 256; c++) bigDone[c] = 0;
  Int32 numQSorted = 0;
  const bool sorted_ahead = w.count > 1 && sort_ahead_parallel(w, &numQSorted);

  for (int i = 0; i < 256; i++) {
    const Int32 ss = runningOrder[i];
    if (_ds_Verbose > 2 && !sorted_ahead) {
      fprintf(stderr, "group %3d;  size %d\n", ss,
              bucket_start((ss + 1) << 8) - bucket_start(ss << 8));
    }

    // Sort the small buckets of row ss whose order is not yet known.
    if (!sorted_ahead) {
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
    // The scans read their own results from bucket ss ss on: with threads, in rounds over
    // what the previous round wrote, as long as the rounds are large.
    Int32 j = bucket_start(ss << 8);
    while (w.count > 1 && copyStart[ss] - j >= Parallel_scan_min) {
      const Int32 hi = copyStart[ss];
      scan_parallel(w, j, hi, false, bigDone, copyStart);
      j = hi;
    }
    // The bytes before the scanned suffixes are scattered over the text: fetch them ahead.
    for (; j < copyStart[ss]; j++) {
      if (j + kScanPrefetch < n) __builtin_prefetch(Text + Sa[j + kScanPrefetch]);
      const Int32 k = Sa[j] - 1;
      if (k < 0) continue;
      const UChar c = Text[k];
      if (!bigDone[c]) Sa[copyStart[c]++] = k;
    }
    j = bucket_start((ss + 1) << 8) - 1;
    while (w.count > 1 && j - copyEnd[ss] >= Parallel_scan_min) {
      const Int32 lo = copyEnd[ss] + 1;
      scan_parallel(w, lo, j + 1, true, bigDone, copyEnd);
      j = lo - 1;
    }
    for (; j > copyEnd[ss]; j--) {
      if (j >= kScanPrefetch) __builtin_prefetch(Text + Sa[j - kScanPrefetch]);
      const Int32 k = Sa[j] - 1;
      if (k < 0) continue;
      const UChar c = Text[k];
      if (!bigDone[c]) Sa[copyEnd[c]--] = k;
    }
    for (int c = 0; c < 256; c++) ftab[(c << 8) + ss] |= BUCKET_SORTED_FLAG;
    bigDone[ss] = 1;
  }

  w.numQSorted = numQSorted;
}

// Sorts the suffixes of Text into Sa (the run state is assigned). Big buckets are taken from
// the smallest up; in each one only the small buckets whose order is still unknown are sorted
// by comparison, and the order of every bucket c ss (c not yet done) follows from the
// finished big bucket ss by a forward and a backward scan.
void sort_suffixes() {
  const Int32 n = Text_size;
  const Int32 overshoot = compute_overshoot();
  memset(Text + n, 0, size_t(overshoot));

  AnchorArrays anchors;
  Workers w;
  w.count = Sort_threads;
  if (w.count > 1 && Anchor_dist > 0) {
    w.anchors.reset(new (std::nothrow) std::atomic<uint64_t>[size_t(Anchor_num)]);
    if (!w.anchors) ds_out_of_memory("malloc failed (ds_sort)\n");
    set_shared_anchors(w.anchors.get());
  }

  if (w.count == 1) {
    sort_rows(w);
  } else {
    // One driver and count - 1 helpers; each thread's statistics are added to the calling
    // thread's at the end.
    w.counts.assign(size_t(w.count), SorterCounters{0, 0, 0, 0, 0});
    parallel_for(
        size_t(w.count),
        [&w](size_t item, int) {
          const SorterCounters before = sorter_counters();
          if (item == 0) {
            guarded(w, [&w]() { sort_rows(w); });
            w.tasks.close();
          } else {
            help(w);
          }
          set_sort_task(0, -1);
          release_thread_memory();
          w.counts[item] = sorter_counters() - before;
          sorter_counters() = before;
        },
        w.count);
    SorterCounters sum = sorter_counters();
    for (const SorterCounters& c : w.counts) sum = sum + c;
    sorter_counters() = sum;
    if (w.failed) throw DsOutOfMemory();
  }

  if (_ds_Verbose) {
    fprintf(stderr, "\t %d pointers, %d sorted, %d scanned\n", n, w.numQSorted, n - w.numQSorted);
    fprintf(stderr, "\t %d calls to helped_sort\n", Calls_helped_sort);
    fprintf(stderr, "\t %d calls to anchor_sort (forward)\n", Calls_anchor_sort_forw);
    fprintf(stderr, "\t %d calls to anchor_sort (backward)\n", Calls_anchor_sort_backw);
    fprintf(stderr, "\t %d calls to pseudo_anchor_sort (forward)\n", Calls_pseudo_anchor_sort_forw);
    fprintf(stderr, "\t %d calls to deep_sort\n", Calls_deep_sort);
  }
}

}  // namespace

bool ds_ssort_checked(UChar* x, Int32* p, Int32 n) {
  if (n == 0) return true;
  if (n < 0 || n > DS_MAX_TEXT_SIZE) {
    fprintf(stderr, "Text length %d out of range for ds_ssort (1 .. %d)\n", n, DS_MAX_TEXT_SIZE);
    exit(1);
  }
  Text = x;
  Text_size = n;
  Sa = p;
  Upper_text_limit = x + n;
  try {
    sort_suffixes();
    return true;
  } catch (const DsOutOfMemory&) {
  } catch (const std::bad_alloc&) {
    fputs("Out of memory! (ds_ssort)\n", stderr);
  }
  set_sort_task(0, -1);
  release_thread_memory();
  fputs("Not enough memory for sorting the suffixes\n", stderr);
  return false;
}

void ds_ssort(UChar* x, Int32* p, Int32 n) {
  if (!ds_ssort_checked(x, p, n)) exit(255);
}
