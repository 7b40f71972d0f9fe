// Declarations shared by the sorter's own files: the state of one sort (SortRun, shared by
// its threads), each thread's view of it with its scratch (SortThread), and the functions of
// each sorting stage, which all take the calling thread's SortThread. Code outside the
// sorter uses ds_ssort.h only; tests reach these through deep_shallow/testing.h.
#ifndef STRMINE_DEEP_SHALLOW_INTERNAL_H
#define STRMINE_DEEP_SHALLOW_INTERNAL_H

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>

#include "deep_shallow/common.h"
#include "deep_shallow/ds_ssort.h"

namespace deep_shallow {

// ---- settings (globals.cpp) ----
// 0 when the settings are legal, 1 after writing the first failing check's message.
int check_settings(const DsSettings& s);
// The same for what a sort itself cannot run without (looser: a shallow limit of 2, anchor
// distances below 100 pass).
int check_sort_settings(const DsSettings& s);
int compute_overshoot(const DsSettings& s);
void pretty_putchar(int c);
int scmp3(unsigned char* p, unsigned char* q, int* l, int maxl);

// Statistics counters of a sort: each thread counts its own, and the sort adds them up.
struct SorterCounters {
  Int32 helped_sort = 0, anchor_sort_forw = 0, anchor_sort_backw = 0, pseudo_anchor_sort_forw = 0,
        deep_sort = 0;
};
SorterCounters& operator+=(SorterCounters& a, const SorterCounters& b);

// A failure inside the sorter, thrown after its message is on standard error; the sort
// releases its memory and returns the status.
struct DsFailure {
  int status;
  char msg[128] = "";  // the line to write on standard error, when the sort writes one
};
// Not a failure: the sort's comparisons have used up their budget (DsSettings::Deep_budget),
// and induced sorting finishes it.
constexpr int kDsFallback = 100;
[[noreturn]] void ds_out_of_memory(const char* msg);
[[noreturn]] void ds_fail(int status, const char* msg);

// ---- the state of one sort ----
// Assigned by the driver before the sort starts; while worker threads sort it is only read,
// except for the disjoint ranges of Sa that each thread owns and the atomic tables.
struct SortRun {
  DsSettings set;
  UChar* Text = nullptr;  // n bytes followed by the overshoot's zero bytes
  Int32 Text_size = 0;    // n
  UChar* Upper_text_limit = nullptr;
  Int32* Sa = nullptr;
  Int32 ftab[65537];  // small buckets: first index in Sa, bit 30 the sorted flag
  Int32 runningOrder[256];
  Int32 Anchor_num = 0;
  Int32* Anchor_rank = nullptr;
  UInt16* Anchor_offset = nullptr;
  // Anchors of a sort on several threads (null otherwise): per segment offset << 32 | rank,
  // the offset Anchor_dist when there is none. Every thread reads and improves them at once.
  std::atomic<uint64_t>* Shared_anchor = nullptr;
  // bucket_ranked[sb]: every suffix of small bucket sb has been offered as an anchor.
  std::atomic<UChar> bucket_ranked[65536];
  // For each small bucket sorted in a parallel phase: its suffixes not yet in final order,
  // and whether it is complete (see expect_bucket).
  std::atomic<Int32> bucket_left[65536];
  std::atomic<UChar> bucket_done[65536];
  SorterCounters counters;  // of every thread, once the sort is done
  Int32 numQSorted = 0;     // suffixes sorted by comparison
  // Bytes compared by deep and blind sort so far (each thread adds its share now and then),
  // how many each thread may compare, and whether induced sorting finished the sort.
  std::atomic<int64_t> deep_work{0};
  int64_t deep_budget = INT64_MAX;
  // Bytes compared by comparisons that matched at least kLongMatch bytes, and how many all
  // threads together may compare so: past that the text has long repeats that the comparisons
  // would scan again and again, and induced sorting takes over early.
  std::atomic<int64_t> long_work{0};
  int64_t long_budget = INT64_MAX;
  bool induced_done = false;

  // A run of the given settings with every table fresh.
  explicit SortRun(const DsSettings& s);
  // Points the run at the text x[0..n-1] and the result array p.
  void set_text(UChar* x, Int32* p, Int32 n);
};

// The periodic run remembered by deep and blind sort (see deep2.cpp).
struct RememberedRun {
  Int32 Run_start = 0, Run_end = 0, Run_period = 0;  // Run_period 0: no run remembered
  bool Run_start_final = false;                      // Run_start is where the run begins
  // 2^64 / Run_period rounded up (0 for period 1): d is a multiple of Run_period exactly when
  // d * Run_multiplier <= Run_multiplier - 1, both modulo 2^64, for any d < 2^32. This saves
  // a division on every comparison inside the run.
  uint64_t Run_multiplier = 0;
  // The last comparison in deep sort that matched at least RUN_MIN_MATCH bytes: the pivot,
  // the other suffix and the bytes they agreed on.
  UChar* Last_pivot = nullptr;
  Int32 Last_pos = 0, Last_match = 0;
};

struct nodex;  // a node of the blind trie (blind2.cpp)

// One thread's view of a sort and its scratch memory. The run's read-only fields are copied
// in when it is made, so the run must be set up by then; the settings are the thread's own
// copy.
struct SortThread {
  explicit SortThread(SortRun& r);
  ~SortThread();
  SortThread(const SortThread&) = delete;
  SortThread& operator=(const SortThread&) = delete;
  // Releases the scratch memory of every stage.
  void release();

  SortRun& run;
  DsSettings set;
  UChar* Text;
  Int32 Text_size;
  UChar* Upper_text_limit;
  Int32* Sa;
  Int32* ftab;
  Int32 Anchor_num;
  Int32* Anchor_rank;
  UInt16* Anchor_offset;
  std::atomic<uint64_t>* Shared_anchor;
  SorterCounters counters;

  // shallow sort
  UChar* Shallow_text_limit = nullptr;
  Int32 Tie_depth = 0;
  UChar* Tie_text_limit = nullptr;
  UInt32* key_cache = nullptr;
  int key_cache_size = 0;
  int key_cache_cap;
  // helped sort: the range of Sa the thread owns in a parallel phase (empty: sorting alone),
  // and the scratch of general_anchor_sort there.
  Int32 Own_lo = 0, Own_hi = -1;
  Int32* Found = nullptr;
  Int32 Found_size = 0;
  // deep sort
  Int32 Cmp_done = 0;
  RememberedRun runs;
  // Bytes compared by deep and blind sort: not yet added to the run's, in all, and how many
  // are added at once.
  int64_t work = 0;
  int64_t work_total = 0;
  int64_t work_flush;
  int64_t long_work = 0;  // not yet added to run.long_work
  // Bytes the shallow sort compared beyond its partition passes, the suffixes it finished,
  // and the bytes it may compare per suffix finished (negative: no limit; see
  // DsSettings::Shallow_budget).
  int64_t shallow_bytes = 0;
  int64_t shallow_sorted = 0;
  int64_t shallow_budget = -1;
  // blind sort: node pool, descent path and output cursor
  nodex* bufn = nullptr;
  int bufn_num = 0;     // unused nodes left in the current chunk; 0 = empty
  int chunks_used = 0;  // chunks of the pool the current call has taken
  int free_num = 0;     // chunks of the pool
  static constexpr int kFreearrInit = 5000;
  static constexpr int kKeptChunks = 64;        // chunks kept for the next call
  static constexpr Int32 kKeptStack = 1 << 16;  // descent path entries kept likewise
  void* freearr_init[kFreearrInit];
  void** freearr_big = nullptr;
  int freearr_size = 0;
  nodex** Stack = nullptr;
  int Stack_size = 0;
  Int32 Stack_cap = 0;  // entries allocated
  Int32* Aux = nullptr;
  Int32 Aux_written = 0;
};

// Counts bytes that deep or blind sort compared, in one comparison. Past the run's budget
// for one thread, or its budget for long matches, it throws DsFailure{kDsFallback}.
void flush_work(SortThread& c);
// A comparison that matched this many bytes or more runs through a long repeat.
constexpr Int32 kLongMatch = 1 << 16;
inline void add_work(SortThread& c, Int32 bytes) {
  c.work += bytes;
  if (bytes >= kLongMatch) c.long_work += bytes;
  if (c.work >= c.work_flush) flush_work(c);
}

// ---- induced sorting (induced.cpp) ----
// Fills sa[0..n-1] with the suffix array of text[0..n-1] by induced sorting, on up to
// `threads` threads, in the sorter's order; block (0: the default) sets the entries of Sa per
// block of an induction scan. Returns false when memory runs out (the caller says so).
bool induced_sort(const UChar* text, Int32* sa, Int32 n, int threads = 1, Int32 block = 0);

// ---- bucket driver (ds.cpp) ----
// Sorts run's text into its Sa (set_text done) on run.set.threads threads; returns a
// DsStatus. Afterwards the run's tables describe the sorted text.
int sort_run(SortRun& run);
// The statistics of a finished sort on standard error, as its verbosity asks.
void print_statistics(const SortRun& run);

// ---- shallow sort (shallow.cpp) ----
void vecswap2(Int32* a, Int32* b, int n);
void shallow_sort(SortThread& c, Int32* a, int n, int shallow_limit);
// Pieces of shallow_sort for sorting one bucket on several threads. set_shallow_limits sets
// the calling thread's limits as shallow_sort does. shallow_split_level partitions
// a[0..n-1], whose members agree on depth bytes, by one level of the quicksort and hands each
// part to part(offset, count, depth, helped): helped parts go to helped_sort at depth,
// the others to shallow_sort_from, which sorts them from that depth.
typedef std::function<void(int offset, int count, Int32 depth, bool helped)> ShallowPart;
void set_shallow_limits(SortThread& c, int shallow_limit);
void shallow_split_level(SortThread& c, Int32* a, int n, Int32 depth, const ShallowPart& part);
void shallow_sort_from(SortThread& c, Int32* a, int n, Int32 depth);
// Limits the calling thread's key cache to its share when `workers` threads sort at once.
void set_key_cache_share(SortThread& c, int workers);
void shallow_release(SortThread& c);

// ---- the shallow sort of a sort bounded in depth (bounded.cpp) ----
// Sorts a[0..n-1], whose members agree on their first depth bytes, on their bytes up to the
// calling thread's tie depth (set_shallow_limits), suffixes equal that far in position order:
// what the quicksort and helped_sort make of the group when Depth_limit is set, faster.
void bounded_shallow_sort(SortThread& c, Int32* a, int n, Int32 depth);

// ---- helped sort (helped.cpp) ----
void helped_sort(SortThread& c, Int32* a, int n, int depth);
// Sets up run.Shared_anchor's table (of Anchor_num entries) for a sort on several threads.
void set_shared_anchors(SortRun& run, std::atomic<uint64_t>* table);
// Progress of the buckets a parallel phase sorts: forget_bucket_progress at the start of the
// phase; expect_bucket before it for each of its buckets (size suffixes not yet in final
// order); each task reports with bucket_part_done when count suffixes of bucket sb are.
// A bucket whose suffixes all are can be used for anchors at once.
void forget_bucket_progress(SortRun& run);
void expect_bucket(SortRun& run, Int32 sb, Int32 size);
void bucket_part_done(SortRun& run, Int32 sb, Int32 count);
// The calling thread's task: the range Sa[own_lo..own_hi] that it sorts, which no other
// thread reads or writes (own_lo > own_hi: sorting alone). Anchors of the task's bucket are
// used only inside that range.
void set_sort_task(SortThread& c, Int32 own_lo, Int32 own_hi);
void helped_release(SortThread& c);
Int32 split_group(SortThread& c, Int32* a, int n, int depth, int offset, Int32 pivot, int* first);
void general_anchor_sort(SortThread& c, Int32* a, Int32 n, Int32 anchor_pos, Int32 anchor_rank,
                         Int32 offset);
Int32 get_rank(SortThread& c, Int32 pos);
Int32 get_rank_update_anchors(SortThread& c, Int32 pos);

// ---- deep sort (deep2.cpp) ----
void deep_sort(SortThread& c, Int32* a, Int32 n, Int32 depth);
void qs_unrolled_lcp(SortThread& c, Int32* a, int n, int depth, int blind_limit);
Int32 cmp_unrolled_lcp(SortThread& c, UChar* b1, UChar* b2);
// The periodic run remembered for the current text, shared with blind sort: forget_runs on
// a new text; run_lcp(lo, hi) is the number of bytes on which the suffixes at lo < hi agree
// when the run decides it, else -1; note_run records the run shown by a comparison of lo < hi
// that matched at least hi - lo bytes. cmp_runs_lcp is cmp_unrolled_lcp using that run.
void forget_runs(SortThread& c);
Int32 run_lcp(SortThread& c, Int32 lo, Int32 hi);
void note_run(SortThread& c, Int32 lo, Int32 hi, Int32 matched);
Int32 cmp_runs_lcp(SortThread& c, UChar* b1, UChar* b2);
// blind_ssort without forgetting the run (for ranges of the text deep sort works on).
void blind_sort_group(SortThread& c, Int32* a, Int32 n, Int32 depth);

// ---- blind sort (blind2.cpp) ----
void blind_ssort(SortThread& c, Int32* a, Int32 n, Int32 depth);
void blind_release(SortThread& c);

}  // namespace deep_shallow

#endif
