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

namespace deep_shallow {

void ds_fail(int status, const char* msg) {
  DsFailure f{status};
  snprintf(f.msg, sizeof f.msg, "%s", msg);
  throw f;
}

// Writes a failure's line when the sort's settings ask for its own lines.
static void say_failure(const DsSettings& set, const char* msg) {
  if (set.messages) fputs(msg, stderr);
}

void ds_out_of_memory(const char* msg) {
  ds_fail(DS_OUT_OF_MEMORY, msg);
}

SorterCounters& operator+=(SorterCounters& a, const SorterCounters& b) {
  a.helped_sort += b.helped_sort;
  a.anchor_sort_forw += b.anchor_sort_forw;
  a.anchor_sort_backw += b.anchor_sort_backw;
  a.pseudo_anchor_sort_forw += b.pseudo_anchor_sort_forw;
  a.deep_sort += b.deep_sort;
  return a;
}

SortRun::SortRun(const DsSettings& s) : set(s) {
  for (int sb = 0; sb < 65536; sb++) {
    bucket_ranked[sb].store(0, std::memory_order_relaxed);
    bucket_left[sb].store(0, std::memory_order_relaxed);
    bucket_done[sb].store(0, std::memory_order_relaxed);
  }
  for (int i = 0; i <= 65536; i++) ftab[i] = 0;
  for (int i = 0; i < 256; i++) runningOrder[i] = i;
}

void SortRun::set_text(UChar* x, Int32* p, Int32 n) {
  Text = x;
  Text_size = n;
  Upper_text_limit = x + n;
  Sa = p;
}

SortThread::SortThread(SortRun& r)
    : run(r),
      set(r.set),
      Text(r.Text),
      Text_size(r.Text_size),
      Upper_text_limit(r.Upper_text_limit),
      Sa(r.Sa),
      ftab(r.ftab),
      Anchor_num(r.Anchor_num),
      Anchor_rank(r.Anchor_rank),
      Anchor_offset(r.Anchor_offset),
      Shared_anchor(r.Shared_anchor) {
  set_key_cache_share(*this, 1);
  // Often enough that a thread overruns the budget by little.
  const int64_t share = r.deep_budget / 4;
  work_flush = share < (1 << 20) ? (share > 1 ? share : 1) : (1 << 20);
}

// The budget holds for each thread on its own, so that the time lost to comparisons before
// induced sorting takes over is no more than one thread's budget however the work is spread;
// and all threads together may compare kThreadsBudget times as much.
constexpr int64_t kThreadsBudget = 8;
void flush_work(SortThread& c) {
  SortRun& r = c.run;
  const int64_t all = r.deep_work.fetch_add(c.work, std::memory_order_relaxed) + c.work;
  const int64_t long_all =
      r.long_work.fetch_add(c.long_work, std::memory_order_relaxed) + c.long_work;
  c.work_total += c.work;
  c.work = 0;
  c.long_work = 0;
  if (c.work_total > r.deep_budget || all / kThreadsBudget > r.deep_budget ||
      long_all > r.long_budget)
    throw DsFailure{kDsFallback};
}

SortThread::~SortThread() {
  release();
}

void SortThread::release() {
  blind_release(*this);
  shallow_release(*this);
  helped_release(*this);
}

namespace {

// Index in Sa of the first entry of small bucket sb (the sorted flag cleared).
inline Int32 bucket_start(SortThread& c, Int32 sb) {
  return Int32(c.ftab[sb] & CLEAR_SORTED_FLAG);
}

// How far ahead the copy scans prefetch (entries of Sa; every entry holds a text position).
constexpr Int32 kScanPrefetch = 32;

// Tasks are split by quicksort levels until they hold at most
// max(Parallel_split_min, row / (workers * kTasksPerWorker)) suffixes, so that the threads
// finish a row at about the same time.
constexpr Int32 kTasksPerWorker = 8;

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
  explicit Workers(SortRun& r) : run(r), count(r.set.threads > 1 ? r.set.threads : 1) {}
  ~Workers() { set_shared_anchors(run, nullptr); }
  SortRun& run;
  int count;
  std::unique_ptr<std::atomic<uint64_t>[]> anchors;  // shared by the threads
  std::vector<SorterCounters> counts;  // each thread's statistics, added up at the end
  SortTasks tasks;
  Int32 split_limit = 0;           // of the current phase; set before its tasks are pushed
  ChunkPass pass;                  // the current pass; set before its tasks are pushed
  std::atomic<int> failed{DS_OK};  // the status of the first failure on any thread
};

// Chunk i of a pass: counts the small buckets of its text positions or the buckets its scan
// entries go to (CountPairs, CountScan), or writes them where the driver has computed they go
// (PlacePositions, PlaceScan), in the order the whole pass in one piece would.
void run_pass(SortThread& c, ChunkPass& p, Int32 i) {
  UChar* const Text = c.Text;
  Int32* const Sa = c.Sa;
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
      const UChar ch = Text[k];
      if (bigDone[ch]) continue;
      if (place)
        Sa[cnt[ch]++] = k;
      else
        cnt[ch]++;
    }
  } else {
    const Int32 end = p.hi - to;
    for (Int32 j = p.hi - 1 - from; j >= end; j--) {
      if (j - kScanPrefetch >= end) __builtin_prefetch(Text + Sa[j - kScanPrefetch]);
      const Int32 k = Sa[j] - 1;
      if (k < 0) continue;
      const UChar ch = Text[k];
      if (bigDone[ch]) continue;
      if (place)
        Sa[cnt[ch]--] = k;
      else
        cnt[ch]++;
    }
  }
}

// Runs one task on the calling thread: a task larger than split_limit is split by one level
// of the quicksort into new tasks; any other is sorted, as owner of its range.
void run_task(SortThread& c, const SortTask& t, Workers& w) {
  if (t.kind == SortTask::Pass) {
    run_pass(c, w.pass, t.lo);
    return;
  }
  if (t.n > w.split_limit && t.kind != SortTask::Helped) {
    const Int32 depth = t.kind == SortTask::Bucket ? 2 : t.depth;
    Int32 left = t.n;  // those not handed on are in final order already
    shallow_split_level(c, c.Sa + t.lo, t.n, depth, [&](int off, int count, Int32 d, bool helped) {
      w.tasks.push(
          {t.lo + off, count, d, helped ? SortTask::Helped : SortTask::Part, t.sb, t.order});
      left -= count;
    });
    if (left > 0) bucket_part_done(w.run, t.sb, left);
    return;
  }
  set_sort_task(c, t.lo, t.lo + t.n - 1);
  switch (t.kind) {
    case SortTask::Bucket:
      shallow_sort(c, c.Sa + t.lo, t.n, c.set.Shallow_limit);
      break;
    case SortTask::Part:
      shallow_sort_from(c, c.Sa + t.lo, t.n, t.depth);
      break;
    case SortTask::Helped:
      helped_sort(c, c.Sa + t.lo, t.n, t.depth);
      break;
    case SortTask::Pass:
      break;
  }
  set_sort_task(c, 0, -1);
  bucket_part_done(w.run, t.sb, t.n);
}

// Sorts the small buckets listed in sbs (each of two or more suffixes, total suffixes in all)
// on all threads; the calling thread, the driver, takes tasks too. The buckets are taken in the
// order listed, each split into tasks that the threads share, so that buckets finish one after
// the other and later ones find anchors in earlier ones. While the tasks run, ftab and the
// buckets sorted before stay as they are, and each thread owns the ranges of its tasks.
// Throws DsFailure after a failure on any thread.
void sort_buckets_parallel(SortThread& c, const std::vector<Int32>& sbs, Int32 total, Workers& w) {
  w.split_limit = std::max(c.set.Parallel_split_min, total / (w.count * kTasksPerWorker));
  for (Int32 sb : sbs) expect_bucket(w.run, sb, bucket_start(c, sb + 1) - bucket_start(c, sb));
  Int32 order = 0;
  for (Int32 sb : sbs) {
    const Int32 lo = bucket_start(c, sb);
    w.tasks.push({lo, bucket_start(c, sb + 1) - lo, 2, SortTask::Bucket, sb, order++});
  }
  set_shallow_limits(c, c.set.Shallow_limit);
  set_key_cache_share(c, w.count);
  SortTask t;
  while (w.tasks.take_until_idle(&t)) {
    run_task(c, t, w);
    w.tasks.finished();
  }
  set_key_cache_share(c, 1);
  if (w.tasks.stopped()) throw DsFailure{w.failed.load()};
}

// Runs body on a thread of the sort; a failure in it marks the sort failed (the first
// failure's status is kept) and stops the tasks of every thread.
template <typename Body>
void guarded(Workers& w, Body body) {
  int status = DS_OK;
  try {
    body();
  } catch (const DsFailure& f) {
    say_failure(w.run.set, f.msg);
    status = f.status;
  } catch (const std::bad_alloc&) {
    say_failure(w.run.set, "Out of memory! (ds_ssort)\n");
    status = DS_OUT_OF_MEMORY;
  }
  if (status != DS_OK) {
    int ok = DS_OK;
    w.failed.compare_exchange_strong(ok, status);
  }
  if (w.failed.load() != DS_OK) w.tasks.stop();
}

// A helper thread: works on the tasks of every parallel phase until the sort is closed.
void help(SortThread& c, Workers& w) {
  set_shallow_limits(c, c.set.Shallow_limit);
  set_key_cache_share(c, w.count);
  guarded(w, [&c, &w]() {
    SortTask t;
    while (w.tasks.take(&t)) {
      run_task(c, t, w);
      w.tasks.finished();
    }
  });
}

// Orders the big buckets by size, smallest first (Shell sort; equal sizes keep their order
// within a pass). The order decides how much work the copy scans save.
void calc_running_order(SortThread& c) {
  for (int i = 0; i < 256; i++) c.run.runningOrder[i] = i;
  auto big_size = [&c](Int32 b) { return bucket_start(c, (b + 1) << 8) - bucket_start(c, b << 8); };
  int h = 364;
  do {
    h = h / 3;
    for (int i = h; i < 256; i++) {
      Int32 v = c.run.runningOrder[i];
      Int32 vsize = big_size(v);
      int j = i;
      while (j >= h && big_size(c.run.runningOrder[j - h]) > vsize) {
        c.run.runningOrder[j] = c.run.runningOrder[j - h];
        j = j - h;
      }
      c.run.runningOrder[j] = v;
    }
  } while (h != 1);
}

// The anchor arrays of a sort, released however the sort ends.
struct AnchorArrays {
  explicit AnchorArrays(SortRun& r) : run(r) {
    run.Anchor_num = 0;
    run.Anchor_rank = nullptr;
    run.Anchor_offset = nullptr;
    const Int32 dist = run.set.Anchor_dist;
    if (dist == 0) return;
    run.Anchor_num = 2 + (run.Text_size - 1) / dist;
    run.Anchor_rank = static_cast<Int32*>(malloc(size_t(run.Anchor_num) * sizeof(Int32)));
    run.Anchor_offset = static_cast<UInt16*>(malloc(size_t(run.Anchor_num) * sizeof(UInt16)));
    if (run.Anchor_rank == nullptr || run.Anchor_offset == nullptr) {
      release();
      ds_out_of_memory("malloc failed (ds_sort)\n");
    }
    for (Int32 i = 0; i < run.Anchor_num; i++) {
      run.Anchor_rank[i] = -1;
      run.Anchor_offset[i] = UInt16(dist);
    }
  }
  ~AnchorArrays() { release(); }
  void release() {
    free(run.Anchor_offset);
    free(run.Anchor_rank);
    run.Anchor_offset = nullptr;
    run.Anchor_rank = nullptr;
  }
  SortRun& run;
};

// Counting, prefix sums and distribution into the small buckets: afterwards ftab[sb] is the
// first index of small bucket sb, whose positions stand in decreasing order.
void count_and_distribute(SortThread& c) {
  UChar* const Text = c.Text;
  Int32* const Sa = c.Sa;
  const Int32 n = c.Text_size;
  memset(c.ftab, 0, sizeof(c.run.ftab));
  {
    UInt32 c1 = Text[0];
    for (Int32 i = 0; i < n; i++) {
      UInt32 c2 = Text[i + 1];
      c.ftab[(c1 << 8) | c2]++;
      c1 = c2;
    }
  }
  for (int i = 1; i <= 65536; i++) c.ftab[i] += c.ftab[i - 1];
  {
    UInt32 c1 = Text[0];
    for (Int32 i = 0; i < n; i++) {
      UInt32 c2 = Text[i + 1];
      Sa[--c.ftab[(c1 << 8) | c2]] = i;
      c1 = c2;
    }
  }
}

// Runs the pass in w.pass, chunks.size() chunks, on all threads, the calling one included.
void run_chunks(SortThread& c, Workers& w) {
  const ChunkPass& p = w.pass;
  for (Int32 i = 0; i < p.chunks; i++) {
    const Int32 len = p.hi - p.lo;
    const Int32 size = Int32(block_begin(size_t(len), size_t(p.chunks), size_t(i) + 1) -
                             block_begin(size_t(len), size_t(p.chunks), size_t(i)));
    w.tasks.push({i, size, 0, SortTask::Pass});
  }
  SortTask t;
  while (w.tasks.take_until_idle(&t)) {
    run_task(c, t, w);
    w.tasks.finished();
  }
  if (w.tasks.stopped()) throw DsFailure{w.failed.load()};
}

Int32 pass_chunks(const Workers& w, Int32 len, Int32 chunk) {
  return std::max(2, std::min(w.count * 4, len / chunk));
}

// Counting and distribution into the small buckets on all threads: each chunk of the text
// counts its pairs, and then writes its positions into the slots that the chunks before it
// leave free, so that Sa and ftab come out as the one-piece pass makes them.
void count_and_distribute_parallel(SortThread& c, Workers& w) {
  ChunkPass& p = w.pass;
  const Int32 n = c.Text_size;
  p.kind = ChunkPass::CountPairs;
  p.lo = 0;
  p.hi = n;
  p.backward = false;
  p.chunks = std::max(2, std::min(w.count, n / (1 << 16)));
  p.width = 65536;
  p.count.assign(size_t(p.chunks) * 65536, 0);
  run_chunks(c, w);
  memset(c.ftab, 0, sizeof(c.run.ftab));
  for (Int32 i = 0; i < p.chunks; i++) {
    const Int32* cnt = p.count.data() + size_t(i) * 65536;
    for (int sb = 0; sb < 65536; sb++) c.ftab[sb] += cnt[sb];
  }
  for (int i = 1; i <= 65536; i++) c.ftab[i] += c.ftab[i - 1];
  for (int sb = 0; sb < 65536; sb++) {
    Int32 end = c.ftab[sb];
    for (Int32 i = 0; i < p.chunks; i++) {
      Int32& k = p.count[size_t(i) * 65536 + size_t(sb)];
      const Int32 mine = k;
      k = end;
      end -= mine;
    }
    c.ftab[sb] = end;
  }
  p.kind = ChunkPass::PlacePositions;
  run_chunks(c, w);
  std::vector<Int32>().swap(p.count);
}

// One round of a copy scan on all threads: the entries Sa[lo .. hi) (from the top down when
// backward), which the round does not change, are scanned in chunks; copy[c] is the next
// slot of bucket c ss, as in the one-piece scan, and is advanced past the round's writes.
void scan_parallel(SortThread& c, Workers& w, Int32 lo, Int32 hi, bool backward,
                   const Bool* bigDone, Int32* copy) {
  ChunkPass& p = w.pass;
  p.kind = ChunkPass::CountScan;
  p.lo = lo;
  p.hi = hi;
  p.backward = backward;
  p.chunks = pass_chunks(w, hi - lo, 1 << 14);
  p.width = 256;
  p.count.assign(size_t(p.chunks) * 256, 0);
  p.bigDone = bigDone;
  run_chunks(c, w);
  for (int b = 0; b < 256; b++) {
    Int32 next = copy[b];
    for (Int32 i = 0; i < p.chunks; i++) {
      Int32& k = p.count[size_t(i) * 256 + size_t(b)];
      const Int32 mine = k;
      k = next;
      next += backward ? -mine : mine;
    }
    copy[b] = next;
  }
  p.kind = ChunkPass::PlaceScan;
  run_chunks(c, w);
}

// The buckets that the walk over the big buckets sorts by comparison are known before it
// starts: bucket c1 c2 (c1 != c2, two or more suffixes) when big bucket c1 comes before c2 in
// the running order (the scans of c2 fill it otherwise). Nothing else that the walk does
// changes them or is read by their sorting, so with threads they are all sorted first, in one
// parallel phase, row by row in running order, when they hold at least Parallel_row_min
// suffixes; the walk then only scans. Prints the walk's trace; returns false (having done
// nothing) for fewer suffixes.
bool sort_ahead_parallel(SortThread& c, Workers& w, Int32* numQSorted) {
  Int32 rank[256];
  for (int i = 0; i < 256; i++) rank[c.run.runningOrder[i]] = i;
  std::vector<Int32> sbs;
  Int32 total = 0;
  for (int i = 0; i < 256; i++) {
    const Int32 ss = c.run.runningOrder[i];
    for (int j = 0; j < 256; j++) {
      const Int32 sb = (ss << 8) + j;
      if (j == ss || rank[j] < i || bucket_start(c, sb + 1) - bucket_start(c, sb) < 2) continue;
      sbs.push_back(sb);
      total += bucket_start(c, sb + 1) - bucket_start(c, sb);
    }
  }
  if (sbs.empty() || total < c.set.Parallel_row_min) return false;
  forget_bucket_progress(w.run);
  size_t k = 0;
  for (int i = 0; i < 256; i++) {
    const Int32 ss = c.run.runningOrder[i];
    if (c.set._ds_Verbose > 2)
      fprintf(stderr, "group %3d;  size %d\n", ss,
              bucket_start(c, (ss + 1) << 8) - bucket_start(c, ss << 8));
    for (; k < sbs.size() && (sbs[k] >> 8) == ss; k++) {
      const Int32 size = bucket_start(c, sbs[k] + 1) - bucket_start(c, sbs[k]);
      if (c.set._ds_Verbose > 2)
        fprintf(stderr, "sorting [%02x, %02x], done %d this %d\n", ss, sbs[k] & 255, *numQSorted,
                size);
      *numQSorted += size;
    }
  }
  sort_buckets_parallel(c, sbs, total, w);
  for (int i = 0; i < 256; i++) {
    const Int32 ss = c.run.runningOrder[i];
    for (int j = 0; j < 256; j++)
      if (j != ss && rank[j] > i) c.ftab[(ss << 8) + j] |= BUCKET_SORTED_FLAG;
  }
  return true;
}

// Walks the big buckets (see sort_suffixes) on the calling thread, the driver; with helpers,
// the buckets of a row are sorted on all threads when there are enough of them.
void sort_rows(SortThread& c, Workers& w) {
  UChar* const Text = c.Text;
  Int32* const Sa = c.Sa;
  const Int32 n = c.Text_size;
  if (w.count > 1 && n >= 16 * c.set.Parallel_scan_min)
    count_and_distribute_parallel(c, w);
  else
    count_and_distribute(c);
  calc_running_order(c);

  Bool bigDone[256];
  Int32 copyStart[256], copyEnd[256];
  for (int b = 0; b < 256; b++) bigDone[b] = 0;
  Int32 numQSorted = 0;
  const bool sorted_ahead = w.count > 1 && sort_ahead_parallel(c, w, &numQSorted);

  for (int i = 0; i < 256; i++) {
    const Int32 ss = c.run.runningOrder[i];
    if (c.set._ds_Verbose > 2 && !sorted_ahead) {
      fprintf(stderr, "group %3d;  size %d\n", ss,
              bucket_start(c, (ss + 1) << 8) - bucket_start(c, ss << 8));
    }

    // Sort the small buckets of row ss whose order is not yet known.
    if (!sorted_ahead) {
      for (int j = 0; j < 256; j++) {
        if (j == ss) continue;
        const Int32 sb = (ss << 8) + j;
        if (!(c.ftab[sb] & BUCKET_SORTED_FLAG)) {
          const Int32 lo = bucket_start(c, sb);
          const Int32 hi = bucket_start(c, sb + 1) - 1;
          if (hi > lo) {
            if (c.set._ds_Verbose > 2)
              fprintf(stderr, "sorting [%02x, %02x], done %d this %d\n", ss, j, numQSorted,
                      hi - lo + 1);
            shallow_sort(c, Sa + lo, hi - lo + 1, c.set.Shallow_limit);
            numQSorted += hi - lo + 1;
          }
        }
        c.ftab[sb] |= BUCKET_SORTED_FLAG;
      }
    }

    // Derive the order of the buckets c ss from big bucket ss.
    for (int b = 0; b < 256; b++) {
      copyStart[b] = bucket_start(c, (b << 8) + ss);
      copyEnd[b] = bucket_start(c, (b << 8) + ss + 1) - 1;
    }
    if (ss == 0) {
      // Suffix n-1 precedes no other suffix, so no scan reaches it; it is the smallest of
      // bucket Text[n-1] 0.
      const Int32 ch = Text[n - 1];
      if (!bigDone[ch]) Sa[copyStart[ch]++] = n - 1;
    }
    // The scans read their own results from bucket ss ss on: with threads, in rounds over
    // what the previous round wrote, as long as the rounds are large.
    Int32 j = bucket_start(c, ss << 8);
    while (w.count > 1 && copyStart[ss] - j >= c.set.Parallel_scan_min) {
      const Int32 hi = copyStart[ss];
      scan_parallel(c, w, j, hi, false, bigDone, copyStart);
      j = hi;
    }
    // The bytes before the scanned suffixes are scattered over the text: fetch them ahead.
    for (; j < copyStart[ss]; j++) {
      if (j + kScanPrefetch < n) __builtin_prefetch(Text + Sa[j + kScanPrefetch]);
      const Int32 k = Sa[j] - 1;
      if (k < 0) continue;
      const UChar ch = Text[k];
      if (!bigDone[ch]) Sa[copyStart[ch]++] = k;
    }
    j = bucket_start(c, (ss + 1) << 8) - 1;
    while (w.count > 1 && j - copyEnd[ss] >= c.set.Parallel_scan_min) {
      const Int32 lo = copyEnd[ss] + 1;
      scan_parallel(c, w, lo, j + 1, true, bigDone, copyEnd);
      j = lo - 1;
    }
    for (; j > copyEnd[ss]; j--) {
      if (j >= kScanPrefetch) __builtin_prefetch(Text + Sa[j - kScanPrefetch]);
      const Int32 k = Sa[j] - 1;
      if (k < 0) continue;
      const UChar ch = Text[k];
      if (!bigDone[ch]) Sa[copyEnd[ch]--] = k;
    }
    for (int b = 0; b < 256; b++) c.ftab[(b << 8) + ss] |= BUCKET_SORTED_FLAG;
    bigDone[ss] = 1;
  }

  w.run.numQSorted = numQSorted;
}

// Sorts the suffixes of the run's text into its Sa. Big buckets are taken from the smallest
// up; in each one only the small buckets whose order is still unknown are sorted by
// comparison, and the order of every bucket c ss (c not yet done) follows from the finished
// big bucket ss by a forward and a backward scan. Throws DsFailure.
void sort_suffixes(SortRun& run) {
  const Int32 n = run.Text_size;
  memset(run.Text + n, 0, size_t(compute_overshoot(run.set)));
  // (A sort bounded in depth never compares past the shallow limit: no budget needed.)
  if (run.set.Deep_budget >= 0 && run.set.Depth_limit == 0)
    run.deep_budget = int64_t(run.set.Deep_budget) * (int64_t(n) + 65536);

  AnchorArrays anchors(run);
  Workers w(run);
  // Comparisons through long repeats: a byte per text byte and thread of them means many
  // more to come (each suffix of a repeat is compared through the rest of it), while ordinary
  // texts compare no such match at all.
  if (run.deep_budget != INT64_MAX) run.long_budget = run.deep_budget / 32 * w.count;
  if (w.count > 1 && run.set.Anchor_dist > 0) {
    w.anchors.reset(new (std::nothrow) std::atomic<uint64_t>[size_t(run.Anchor_num)]);
    if (!w.anchors) ds_out_of_memory("malloc failed (ds_sort)\n");
    set_shared_anchors(run, w.anchors.get());
  }

  if (w.count == 1) {
    SortThread c(run);
    if (run.set.Shallow_budget >= 0 && run.set.Depth_limit == 0)
      c.shallow_budget = run.set.Shallow_budget;
    sort_rows(c, w);
    run.counters += c.counters;
  } else {
    // One driver and count - 1 helpers, each with its own view of the run; their statistics
    // are added up at the end.
    w.counts.assign(size_t(w.count), SorterCounters());
    parallel_for(
        size_t(w.count),
        [&w](size_t item, int) {
          SortThread c(w.run);
          if (item == 0) {
            guarded(w, [&c, &w]() { sort_rows(c, w); });
            w.tasks.close();
          } else {
            help(c, w);
          }
          w.counts[item] = c.counters;
        },
        w.count);
    for (const SorterCounters& k : w.counts) run.counters += k;
    if (w.failed.load() != DS_OK) throw DsFailure{w.failed.load()};
  }

  print_statistics(run);
}

}  // namespace

void print_statistics(const SortRun& run) {
  const Int32 n = run.Text_size;
  if (run.set._ds_Verbose) {
    const SorterCounters& k = run.counters;
    fprintf(stderr, "\t %d pointers, %d sorted, %d scanned\n", n, run.numQSorted,
            n - run.numQSorted);
    fprintf(stderr, "\t %d calls to helped_sort\n", k.helped_sort);
    fprintf(stderr, "\t %d calls to anchor_sort (forward)\n", k.anchor_sort_forw);
    fprintf(stderr, "\t %d calls to anchor_sort (backward)\n", k.anchor_sort_backw);
    fprintf(stderr, "\t %d calls to pseudo_anchor_sort (forward)\n", k.pseudo_anchor_sort_forw);
    fprintf(stderr, "\t %d calls to deep_sort\n", k.deep_sort);
    if (run.induced_done)
      fprintf(stderr, "\t sorted by induced sorting after %lld bytes compared\n",
              static_cast<long long>(run.deep_work.load()));
  }
}

int sort_run(SortRun& run) {
  if (check_sort_settings(run.set)) return DS_BAD_SETTINGS;
  try {
    sort_suffixes(run);
    return DS_OK;
  } catch (const DsFailure& f) {
    say_failure(run.set, f.msg);
    if (f.status == kDsFallback) {
      // Sa holds a partial order (and marks): induced sorting starts afresh from the text.
      if (!induced_sort(run.Text, run.Sa, run.Text_size, run.set.threads)) {
        say_failure(run.set,
                    "Out of memory! (induced_sort)\nNot enough memory for sorting the suffixes\n");
        return DS_OUT_OF_MEMORY;
      }
      run.induced_done = true;
      print_statistics(run);
      return DS_OK;
    }
    if (f.status != DS_OUT_OF_MEMORY) return f.status;
  } catch (const std::bad_alloc&) {
    say_failure(run.set, "Out of memory! (ds_ssort)\n");
  }
  say_failure(run.set, "Not enough memory for sorting the suffixes\n");
  return DS_OUT_OF_MEMORY;
}

}  // namespace deep_shallow

int ds_ssort(UChar* x, Int32* p, Int32 n, const DsSettings& settings) {
  using namespace deep_shallow;
  if (n == 0) return DS_OK;
  if (n < 0 || n > DS_MAX_TEXT_SIZE) {
    if (settings.messages)
      fprintf(stderr, "Text length %d out of range for ds_ssort (1 .. %d)\n", n, DS_MAX_TEXT_SIZE);
    return DS_BAD_LENGTH;
  }
  std::unique_ptr<SortRun> run(new (std::nothrow) SortRun(settings));
  if (!run) {
    say_failure(settings, "malloc failed (ds_sort)\nNot enough memory for sorting the suffixes\n");
    return DS_OUT_OF_MEMORY;
  }
  run->set_text(x, p, n);
  return sort_run(*run);
}
