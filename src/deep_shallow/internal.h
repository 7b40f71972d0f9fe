// Declarations shared by the sorter's own files (and its tests): settings, run state and the
// functions of each sorting stage. Code outside the sorter uses ds_ssort.h only.
#ifndef STRMINE_DEEP_SHALLOW_INTERNAL_H
#define STRMINE_DEEP_SHALLOW_INTERNAL_H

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

// With more than one thread, ds_ssort sorts the buckets of a row on all threads when they
// hold at least Parallel_row_min suffixes, splitting buckets into tasks of no fewer than
// Parallel_split_min suffixes; it runs a round of a copy scan on all threads when it scans
// at least Parallel_scan_min entries, and counts the text's pairs on all threads when the
// text has at least 16 times as many bytes. Fixed defaults, not changed by
// set_global_variables.
extern Int32 Parallel_row_min;
extern Int32 Parallel_split_min;
extern Int32 Parallel_scan_min;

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
// Statistics counters, one set per thread; ds_ssort adds its workers' counts to the
// calling thread's.
extern thread_local Int32 Calls_helped_sort;
extern thread_local Int32 Calls_anchor_sort_forw;
extern thread_local Int32 Calls_anchor_sort_backw;
extern thread_local Int32 Calls_pseudo_anchor_sort_forw;
extern thread_local Int32 Calls_deep_sort;

// Memory failure inside the sorter: writes msg to standard error and throws DsOutOfMemory,
// which ds_ssort_checked catches after the calling thread's sorter memory is released.
struct DsOutOfMemory {};
[[noreturn]] void ds_out_of_memory(const char* msg);
// Releases the calling thread's scratch memory of every sorting stage.
void release_thread_memory();

// ---- shallow sort (shallow.cpp) ----
// Per-thread state below is marked thread_local: each worker sorts with its own.
extern thread_local UChar* Shallow_text_limit;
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
// The anchors one worker finds during a parallel phase, kept apart from the run's anchors
// (which stay fixed while threads sort) until the phase ends: offset[k] is Anchor_dist
// while segment k has none; touched lists the segments set, touched_num of them.
struct AnchorLayer {
  UInt16* offset = nullptr;
  Int32* rank = nullptr;
  Int32* touched = nullptr;
  Int32 touched_num = 0;
};
bool anchor_layer_init(AnchorLayer* l);   // false when memory runs out
void anchor_layer_merge(AnchorLayer* l);  // into the run's anchors; empties the layer
void anchor_layer_free(AnchorLayer* l);
// The calling thread's task: its anchor layer (null: sorting alone, anchors go straight to
// the run's arrays) and the range Sa[own_lo..own_hi] that the task sorts. Anchors of the
// layer are used only inside that range.
void set_sort_task(AnchorLayer* l, Int32 own_lo, Int32 own_hi);
void helped_release();

// ---- deep sort (deep2.cpp) ----
extern thread_local Int32 Cmp_done;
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
extern thread_local int bufn_num;
extern thread_local int free_num;
void blind_release();

#endif
