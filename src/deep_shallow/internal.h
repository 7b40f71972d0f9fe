// Declarations shared by the sorter's own files (and its tests): settings, run state and the
// functions of each sorting stage. Code outside the sorter uses ds_ssort.h only.
#ifndef STRMINE_DEEP_SHALLOW_INTERNAL_H
#define STRMINE_DEEP_SHALLOW_INTERNAL_H

#include <atomic>
#include <cstdint>
#include <functional>

#include "deep_shallow/common.h"

// ---- settings (globals.cpp) ----
extern Int32 Anchor_dist;
extern Int32 Shallow_limit;
extern Int32 _ds_Verbose;
extern Int32 _ds_Word_size;
extern Int32 Mk_qs_thresh;
extern Int32 Max_pseudo_anchor_offset;
extern Int32 B2g_ratio;
extern Int32 Update_anchor_ranks;
extern Int32 Blind_sort_ratio;

// With more than one thread, ds_ssort sorts the buckets it sorts by comparison on all threads
// when they hold at least Parallel_row_min suffixes, splitting buckets into tasks of no fewer than
// Parallel_split_min suffixes; it runs a round of a copy scan on all threads when it scans
// at least Parallel_scan_min entries, and counts the text's pairs on all threads when the
// text has at least 16 times as many bytes. Fixed defaults, not changed by
// set_global_variables.
extern Int32 Parallel_row_min;
extern Int32 Parallel_split_min;
extern Int32 Parallel_scan_min;
// Threads a sort runs on, the caller's included (set_ds_ssort_threads; 1 at first).
extern int Sort_threads;

void set_global_variables();
int check_global_variables();
int compute_overshoot();
void pretty_putchar(int c);
int scmp3(unsigned char* p, unsigned char* q, int* l, int maxl);

// ---- run state (ds.cpp) ----
// Shared by every thread of a sort: the driver assigns it, and while worker threads sort it
// is only read, except for the disjoint ranges of Sa that each thread owns.
extern UChar* Text;
extern Int32 Text_size;
extern UChar* Upper_text_limit;
extern Int32* Sa;
extern Int32 ftab[65537];
extern Int32 runningOrder[256];
extern Int32 Anchor_num;
extern Int32* Anchor_rank;
extern UInt16* Anchor_offset;
// Statistics counters, one set per thread (reached through a function of the file that
// holds them, so that no file uses another's thread-local variables); ds_ssort adds its
// workers' counts to the calling thread's.
struct SorterCounters {
  Int32 helped_sort, anchor_sort_forw, anchor_sort_backw, pseudo_anchor_sort_forw, deep_sort;
};
SorterCounters& sorter_counters();
#define Calls_helped_sort (sorter_counters().helped_sort)
#define Calls_anchor_sort_forw (sorter_counters().anchor_sort_forw)
#define Calls_anchor_sort_backw (sorter_counters().anchor_sort_backw)
#define Calls_pseudo_anchor_sort_forw (sorter_counters().pseudo_anchor_sort_forw)
#define Calls_deep_sort (sorter_counters().deep_sort)

// Memory failure inside the sorter: writes msg to standard error and throws DsOutOfMemory,
// which ds_ssort_checked catches after the calling thread's sorter memory is released.
struct DsOutOfMemory {};
[[noreturn]] void ds_out_of_memory(const char* msg);
// Releases the calling thread's scratch memory of every sorting stage.
void release_thread_memory();

// ---- shallow sort (shallow.cpp) ----
void vecswap2(Int32* a, Int32* b, int n);
void shallow_sort(Int32* a, int n, int shallow_limit);
// Pieces of shallow_sort for sorting one bucket on several threads. set_shallow_limits sets
// the calling thread's limits as shallow_sort does. shallow_split_level partitions
// a[0..n-1], whose members agree on depth bytes, by one level of the quicksort and hands each
// part to part(offset, count, depth, helped): helped parts go to helped_sort at depth,
// the others to shallow_sort_from, which sorts them from that depth.
typedef std::function<void(int offset, int count, Int32 depth, bool helped)> ShallowPart;
void set_shallow_limits(int shallow_limit);
void shallow_split_level(Int32* a, int n, Int32 depth, const ShallowPart& part);
void shallow_sort_from(Int32* a, int n, Int32 depth);
// Limits the calling thread's key cache to its share when `workers` threads sort at once.
void set_key_cache_share(int workers);
void shallow_release();

// ---- helped sort (helped.cpp) ----
void helped_sort(Int32* a, int n, int depth);
// A sort on several threads keeps its anchors in one table of Anchor_num entries that every
// thread reads and improves at once (null: the run's arrays Anchor_rank and Anchor_offset).
void set_shared_anchors(std::atomic<uint64_t>* table);
// Progress of the buckets a parallel phase sorts: forget_bucket_progress at the start of a
// sort; expect_bucket before the phase for each of its buckets (size suffixes not yet in
// final order); each task reports with bucket_part_done when count suffixes of bucket sb are.
// A bucket whose suffixes all are can be used for anchors at once.
void forget_bucket_progress();
void expect_bucket(Int32 sb, Int32 size);
void bucket_part_done(Int32 sb, Int32 count);
// The calling thread's task: the range Sa[own_lo..own_hi] that it sorts, which no other
// thread reads or writes (own_lo > own_hi: sorting alone). Anchors of the task's bucket are
// used only inside that range.
void set_sort_task(Int32 own_lo, Int32 own_hi);
void helped_release();

// ---- deep sort (deep2.cpp) ----
// The calling thread's Cmp_done.
Int32& cmp_done();
#define Cmp_done (cmp_done())
void deep_sort(Int32* a, Int32 n, Int32 depth);
void qs_unrolled_lcp(Int32* a, int n, int depth, int blind_limit);
Int32 cmp_unrolled_lcp(UChar* b1, UChar* b2);
// The periodic run remembered for the current text, shared with blind sort: forget_runs on
// a new text; run_lcp(lo, hi) is the number of bytes on which the suffixes at lo < hi agree
// when the run decides it, else -1; note_run records the run shown by a comparison of lo < hi
// that matched at least hi - lo bytes. cmp_runs_lcp is cmp_unrolled_lcp using that run.
void forget_runs();
Int32 run_lcp(Int32 lo, Int32 hi);
void note_run(Int32 lo, Int32 hi, Int32 matched);
Int32 cmp_runs_lcp(UChar* b1, UChar* b2);
// blind_ssort without forgetting the run (for ranges of the text deep sort works on).
void blind_sort_group(Int32* a, Int32 n, Int32 depth);

// ---- blind sort (blind2.cpp) ----
void blind_ssort(Int32* a, Int32 n, Int32 depth);
// Node pool state, exposed so that tests can see it is released after each call.
// The calling thread's pool.
int& blind_pool_nodes_left();
int& blind_pool_chunks();
#define bufn_num (blind_pool_nodes_left())
#define free_num (blind_pool_chunks())
void blind_release();

#endif
