// Deep sort: an iterative quicksort over whole suffixes that keeps, for each side of a
// partition, the shortest common prefix its members had with the pivot, so that each side
// is sorted from that greater depth. Small ranges go to the blind trie.
#include <cstdint>

#include "deep_shallow/internal.h"

// Equal leading bytes found by the last cmp_unrolled_lcp.
Int32 Cmp_done;

// Compares the suffixes at b1 and b2 (both advanced by the same depth), 16 bytes per step;
// negative, zero or positive as b1's is smaller, the same or greater. Sets Cmp_done.
//
// A suffix whose pointer has reached Upper_text_limit has nothing but zero bytes left, so
// it is not greater than the other, and of two such suffixes the one that starts later is
// the smaller: in both cases b2 - b1 is the answer without reading anything. Testing this
// before every block (and not only after one) keeps every read below
// Upper_text_limit + 15 whatever the depth, also for texts that end in runs of zero bytes,
// where suffixes can compare equal past their end. When the text's last byte occurs nowhere
// else, a difference is always found before a pointer gets that far, and the extra test
// never fires.
static inline __attribute__((always_inline)) Int32 cmp_lcp(UChar* b1, UChar* b2) {
  UChar* const limit = Upper_text_limit;
  Int32 done = 0;
  while (b1 < limit && b2 < limit) {
#define DEEP_CMP_BYTE(k)  \
  if (b1[k] != b2[k]) {   \
    Cmp_done = done + k;  \
    return b1[k] - b2[k]; \
  }
    DEEP_CMP_BYTE(0)
    DEEP_CMP_BYTE(1)
    DEEP_CMP_BYTE(2)
    DEEP_CMP_BYTE(3)
    DEEP_CMP_BYTE(4)
    DEEP_CMP_BYTE(5)
    DEEP_CMP_BYTE(6)
    DEEP_CMP_BYTE(7)
    DEEP_CMP_BYTE(8)
    DEEP_CMP_BYTE(9)
    DEEP_CMP_BYTE(10)
    DEEP_CMP_BYTE(11)
    DEEP_CMP_BYTE(12)
    DEEP_CMP_BYTE(13)
    DEEP_CMP_BYTE(14)
    DEEP_CMP_BYTE(15)
#undef DEEP_CMP_BYTE
    b1 += 16;
    b2 += 16;
    done += 16;
  }
  Cmp_done = done;
  return static_cast<Int32>(b2 - b1);
}

Int32 cmp_unrolled_lcp(UChar* b1, UChar* b2) {
  return cmp_lcp(b1, b2);
}

// Frames of the explicit stack. The smaller side of each partition is pushed last, so the
// frame at position k covers at most n / 2^k suffixes: 100 frames are never exceeded.
#define STACK_SIZE 100

void qs_unrolled_lcp(Int32* a, int n, int depth, int blind_limit) {
  Int32 stack_lo[STACK_SIZE];
  Int32 stack_hi[STACK_SIZE];
  Int32 stack_d[STACK_SIZE];
  int sp = 0;
  Int32 r = 0;  // pivot generator, restarted on every call

  stack_lo[sp] = 0;
  stack_hi[sp] = n - 1;
  stack_d[sp] = depth;
  sp++;

  while (sp > 0) {
    sp--;
    Int32 lo = stack_lo[sp];
    Int32 hi = stack_hi[sp];
    Int32 d = stack_d[sp];

    if (hi - lo < blind_limit) {
      blind_ssort(a + lo, hi - lo + 1, d);
      continue;
    }

    r = (r * 7621 + 1) % 32768;
    Int32 r3 = r % 3;
    Int32 med = r3 == 0 ? lo : (r3 == 1 ? (lo + hi) / 2 : hi);
    Int32 t = a[med];
    a[med] = a[hi];
    a[hi] = t;

    UChar* text_depth = Text + d;
    UChar* text_pos_pivot = text_depth + a[hi];
    Int32 i = lo - 1;
    Int32 j = hi;
    Int32 lcp_lo = INT32_MAX;
    Int32 lcp_hi = INT32_MAX;
    for (;;) {
      while (++i < hi) {
        if (cmp_lcp(text_depth + a[i], text_pos_pivot) > 0) {
          if (Cmp_done < lcp_hi) lcp_hi = Cmp_done;
          break;
        }
        if (Cmp_done < lcp_lo) lcp_lo = Cmp_done;
      }
      while (--j > lo) {
        if (cmp_lcp(text_depth + a[j], text_pos_pivot) < 0) {
          if (Cmp_done < lcp_lo) lcp_lo = Cmp_done;
          break;
        }
        if (Cmp_done < lcp_hi) lcp_hi = Cmp_done;
      }
      if (i >= j) break;
      t = a[i];
      a[i] = a[j];
      a[j] = t;
    }
    t = a[i];
    a[i] = a[hi];
    a[hi] = t;

    // A side without members was never compared and keeps INT32_MAX: record its depth
    // unchanged (it goes straight to blind_ssort with no elements).
    Int32 d_lo = lcp_lo == INT32_MAX ? d : d + lcp_lo;
    Int32 d_hi = lcp_hi == INT32_MAX ? d : d + lcp_hi;
    if (i - lo < hi - i) {
      stack_lo[sp] = i + 1;
      stack_hi[sp] = hi;
      stack_d[sp] = d_hi;
      sp++;
      if (i - lo > 1) {
        stack_lo[sp] = lo;
        stack_hi[sp] = i - 1;
        stack_d[sp] = d_lo;
        sp++;
      }
    } else {
      stack_lo[sp] = lo;
      stack_hi[sp] = i - 1;
      stack_d[sp] = d_lo;
      sp++;
      if (hi - i > 1) {
        stack_lo[sp] = i + 1;
        stack_hi[sp] = hi;
        stack_d[sp] = d_hi;
        sp++;
      }
    }
  }
}

void deep_sort(Int32* a, Int32 n, Int32 depth) {
  Calls_deep_sort++;
  Int32 blind_limit = Text_size / Blind_sort_ratio;
  if (n <= blind_limit)
    blind_ssort(a, n, depth);
  else
    qs_unrolled_lcp(a, n, depth, blind_limit);
}
