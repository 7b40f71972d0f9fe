// Settings of the deep-shallow suffix sorter, their validation, and small utilities.
#include <cstdio>

#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/internal.h"

// Tuning settings: fixed by init_ds_ssort before the first sort.
Int32 Anchor_dist;               // length of an anchor segment; 0 = no anchors
Int32 Shallow_limit;             // depth up to which the shallow sort compares
Int32 _ds_Verbose;               // verbosity of the statistics printed by ds_ssort
Int32 _ds_Word_size;             // key width (bytes) of the shallow multikey quicksort
Int32 Mk_qs_thresh;              // smaller groups go from the quicksort to the insertion sort
Int32 Max_pseudo_anchor_offset;  // largest offset tried for a pseudo-anchor; 0 = none
Int32 B2g_ratio;                 // bucket/group size bound for pseudo-anchors
Int32 Update_anchor_ranks;       // non-zero: pseudo-anchor rank look-ups record anchors
Int32 Blind_sort_ratio;          // deep sort hands groups <= Text_size/ratio to the blind trie

// Thresholds of the parallel sort (not reset by set_global_variables).
Int32 Parallel_row_min = 1 << 15;
Int32 Parallel_split_min = 1 << 12;
Int32 Parallel_scan_min = 1 << 16;
int Sort_threads = 1;

void set_ds_ssort_threads(int threads) {
  Sort_threads = threads < 1 ? 1 : threads;
}

void set_global_variables() {
  Anchor_dist = 500;
  Shallow_limit = 550;
  _ds_Verbose = 0;
  _ds_Word_size = 4;
  Mk_qs_thresh = 20;
  Max_pseudo_anchor_offset = 0;
  B2g_ratio = 1000;
  Update_anchor_ranks = 0;
  Blind_sort_ratio = 2000;
}

int check_global_variables() {
  if (Anchor_dist < 100 && Anchor_dist != 0) {
    fprintf(stderr, "Anchor distance must be 0 or greater than 99\n");
    return 1;
  }
  // Anchor offsets are stored in 16 bits.
  if (Anchor_dist > 65535) {
    fprintf(stderr, "Anchor distance must be less than 65536\n");
    return 1;
  }
  // The shallow sort's insertion sort needs at least one byte between depth 2 and the limit.
  if (Shallow_limit < 3) {
    fprintf(stderr, "Illegal limit for shallow sort\n");
    return 1;
  }
  // The insertion sort's tables hold MK_QS_THRESH_MAX entries; negatives fail as unsigned.
  if (static_cast<UInt32>(Mk_qs_thresh) > MK_QS_THRESH_MAX) {
    fprintf(stderr, "Illegal Mk_qs_thresh parameter!\n");
    return 1;
  }
  if (Blind_sort_ratio <= 0) {
    fprintf(stderr, "blind_sort ratio must be greater than 0!\n");
    return 1;
  }
  return 0;
}

// Bytes a caller must reserve after the text: the shallow sort reads up to
// Shallow_limit + 14 bytes past the start of a suffix.
int compute_overshoot() {
  return Shallow_limit + 25;
}

int init_ds_ssort(int adist, int bs_ratio) {
  set_global_variables();
  Anchor_dist = adist;
  Shallow_limit = Anchor_dist + 50;
  Blind_sort_ratio = bs_ratio;
  if (check_global_variables()) return 0;
  return compute_overshoot();
}

void pretty_putchar(int c) {
  if (c >= 32 && c <= 126)
    printf("  %c", c);
  else if (c == '\n')
    printf(" \\n");
  else if (c == '\t')
    printf(" \\t");
  else
    printf(" %02x", c);
}

// Compares at most maxl bytes of p and q; *l receives the length of the common prefix.
// When all compared bytes agree, the string that starts later (at the higher address)
// compares smaller, as a shorter suffix of the same text does.
int scmp3(unsigned char* p, unsigned char* q, int* l, int maxl) {
  int i = 0;
  while (i < maxl) {
    if (p[i] != q[i]) {
      *l = i;
      return p[i] - q[i];
    }
    i++;
  }
  *l = i;
  return static_cast<int>(q - p);
}
