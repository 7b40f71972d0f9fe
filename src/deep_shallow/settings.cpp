// Settings of the deep-shallow suffix sorter, their validation, and small utilities.
#include <cstdio>

#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/internal.h"

namespace deep_shallow {

namespace {

// The checks of check_settings (strict) or check_sort_settings, in this order.
int check(const DsSettings& s, bool strict) {
  if (s.Anchor_dist < (strict ? 100 : 0) && s.Anchor_dist != 0) {
    fprintf(stderr, "Anchor distance must be 0 or greater than 99\n");
    return 1;
  }
  // Anchor offsets are stored in 16 bits.
  if (s.Anchor_dist > 65535) {
    fprintf(stderr, "Anchor distance must be less than 65536\n");
    return 1;
  }
  // The shallow sort's insertion sort needs at least one byte between depth 2 and the limit
  // (a sort runs with none, comparing nothing there).
  if (s.Shallow_limit < (strict ? 3 : 2)) {
    fprintf(stderr, "Illegal limit for shallow sort\n");
    return 1;
  }
  // The insertion sort's tables hold MK_QS_THRESH_MAX entries; negatives fail as unsigned.
  if (static_cast<UInt32>(s.Mk_qs_thresh) > MK_QS_THRESH_MAX) {
    fprintf(stderr, "Illegal Mk_qs_thresh parameter!\n");
    return 1;
  }
  if (s.Blind_sort_ratio <= 0) {
    fprintf(stderr, "blind_sort ratio must be greater than 0!\n");
    return 1;
  }
  if (s.Depth_limit < 0 || s.Depth_limit > s.Shallow_limit) {
    fprintf(stderr, "Depth limit must be 0 or at most the shallow limit\n");
    return 1;
  }
  if (s.threads < 1) {
    fprintf(stderr, "Thread count must be at least 1 (ds_ssort)\n");
    return 1;
  }
  return 0;
}

}  // namespace

int check_settings(const DsSettings& s) {
  return check(s, true);
}

int check_sort_settings(const DsSettings& s) {
  return check(s, false);
}

// Bytes a caller must reserve after the text: the shallow sort reads up to
// Shallow_limit + 14 bytes past the start of a suffix.
int compute_overshoot(const DsSettings& s) {
  return s.Shallow_limit + 25;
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

}  // namespace deep_shallow

int init_ds_ssort(int adist, int bs_ratio, DsSettings* settings) {
  DsSettings s;
  if (settings) {  // how it runs stays as it was
    s.threads = settings->threads;
    s.Parallel_row_min = settings->Parallel_row_min;
    s.Parallel_split_min = settings->Parallel_split_min;
    s.Parallel_scan_min = settings->Parallel_scan_min;
    s.Depth_limit = settings->Depth_limit;
    s.messages = settings->messages;
  }
  s.Anchor_dist = adist;
  s.Shallow_limit = adist + 50;
  s.Blind_sort_ratio = bs_ratio;
  if (settings) *settings = s;
  if (deep_shallow::check_settings(s)) return 0;
  return deep_shallow::compute_overshoot(s);
}
