// Public entry points of the deep-shallow suffix sorter.
#ifndef STRMINE_DEEP_SHALLOW_DS_SSORT_H
#define STRMINE_DEEP_SHALLOW_DS_SSORT_H

#include "deep_shallow/common.h"

// How one sort runs. The defaults are the mining program's settings (anchor distance 500,
// blind-sort ratio 2000) on one thread. Every sort reads its own copy; nothing is kept
// between sorts, and sorts with different settings may run at the same time.
struct DsSettings {
  Int32 Anchor_dist = 500;             // length of an anchor segment; 0 = no anchors
  Int32 Shallow_limit = 550;           // depth up to which the shallow sort compares
  Int32 _ds_Verbose = 0;               // statistics on standard error (1; 3 with a trace)
  Int32 _ds_Word_size = 4;             // key width (bytes) of the shallow quicksort: 1, 2, 4
  Int32 Mk_qs_thresh = 20;             // smaller groups go to the insertion sort
  Int32 Max_pseudo_anchor_offset = 0;  // largest offset tried for a pseudo-anchor; 0 = none
  Int32 B2g_ratio = 1000;              // bucket/group size bound for pseudo-anchors
  Int32 Update_anchor_ranks = 0;       // non-zero: pseudo-anchor look-ups record anchors
  Int32 Blind_sort_ratio = 2000;       // deep sort hands groups <= n/ratio to the blind trie
  // 0: the suffixes are sorted completely. 1 to Shallow_limit: they are sorted on their first
  // Depth_limit bytes only (at least; the shallow sort compares whole keys), and suffixes that
  // agree that far stand in an order fixed by the text alone, the same on every thread count.
  // Only the shallow sort runs: groups it leaves equal are put in text position order.
  Int32 Depth_limit = 0;
  int threads = 1;  // threads the sort runs on, the caller's included
  // Bytes that deep and blind sort may compare on any one thread, per text byte (and as many
  // times 64 KB more; all threads together eight times as many), before the sort is finished
  // by induced sorting instead, which takes linear time whatever the text (long exact repeats
  // make sorting by comparison quadratic); negative: no limit.
  Int32 Deep_budget = 32;
  // On one thread: bytes that the shallow sort may compare beyond its partition passes, per
  // suffix it sorted (and as many times 2^20 more), before the sort is finished by induced
  // sorting instead. Texts of many near-identical copies (a collection of related genomes)
  // make every suffix compare hundreds of bytes there, and induced sorting on one thread is
  // then faster; on more threads the comparisons are. Negative: no limit.
  Int32 Shallow_budget = 64;
  // With more than one thread: buckets sorted by comparison are sorted on all threads when
  // they hold at least Parallel_row_min suffixes in all, split into tasks of no fewer than
  // Parallel_split_min; a round of a copy scan runs on all threads when it scans at least
  // Parallel_scan_min entries, and the text's pairs are counted on all threads when the text
  // has at least 16 times as many bytes.
  Int32 Parallel_row_min = 1 << 15;
  Int32 Parallel_split_min = 1 << 12;
  Int32 Parallel_scan_min = 1 << 16;
  // The sort's own lines on standard error when it fails ("Out of memory! (ds_ssort)", ...);
  // false for a caller that reports the failure in its own words.
  bool messages = true;
};

// Results of ds_ssort. On any but DS_OK the reason is on standard error, everything the sort
// allocated is released, and p holds no suffix array.
enum DsStatus {
  DS_OK = 0,
  DS_OUT_OF_MEMORY = 1,   // memory ran out
  DS_BAD_SETTINGS = 2,    // a setting the sort needed is illegal
  DS_BAD_LENGTH = 3,      // n is negative or does not fit 30-bit positions
  DS_INTERNAL_ERROR = 4,  // the sorter found its own state inconsistent
};

// Checks the settings for anchor distance adist and blind-sort ratio bs_ratio, the others at
// their defaults, and stores them in *settings when not null (its thread count, parallel
// thresholds, depth limit and messages are kept).
// Returns the overshoot, the number of writable bytes a caller must reserve after the text,
// or 0 when the settings are illegal (a message is on standard error then).
int init_ds_ssort(int adist, int bs_ratio, DsSettings* settings = nullptr);

// Fills p[0..n-1] with the suffix array of x[0..n-1] on settings.threads threads. The buffer
// at x must hold n + overshoot bytes (the overshoot of these settings); the bytes past n are
// overwritten with zeros. Returns a DsStatus.
int ds_ssort(UChar* x, Int32* p, Int32 n, const DsSettings& settings);

#endif
