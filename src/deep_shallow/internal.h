// Declarations shared by the sorter's own files (and its tests): settings, run state and the
// functions of each sorting stage. Code outside the sorter uses ds_ssort.h only.
#ifndef STRMINE_DEEP_SHALLOW_INTERNAL_H
#define STRMINE_DEEP_SHALLOW_INTERNAL_H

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

void set_global_variables();
int check_global_variables();
int compute_overshoot();
void pretty_putchar(int c);
int scmp3(unsigned char* p, unsigned char* q, int* l, int maxl);

// ---- run state (ds.cpp) ----
extern UChar* Text;
extern Int32 Text_size;
extern UChar* Upper_text_limit;
extern Int32* Sa;
extern Int32 ftab[65537];
extern Int32 runningOrder[256];
extern Int32 Anchor_num;
extern Int32* Anchor_rank;
extern UInt16* Anchor_offset;
extern Int32 Calls_helped_sort;
extern Int32 Calls_anchor_sort_forw;
extern Int32 Calls_anchor_sort_backw;
extern Int32 Calls_pseudo_anchor_sort_forw;
extern Int32 Calls_deep_sort;

// ---- shallow sort (shallow.cpp) ----
extern UChar* Shallow_text_limit;
void vecswap2(Int32* a, Int32* b, int n);
void shallow_sort(Int32* a, int n, int shallow_limit);

// ---- helped sort (helped.cpp) ----
void helped_sort(Int32* a, int n, int depth);

// ---- deep sort (deep2.cpp) ----
extern Int32 Cmp_done;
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
extern int bufn_num;
extern int free_num;

#endif
