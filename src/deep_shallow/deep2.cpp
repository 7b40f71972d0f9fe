// Deep sort: an iterative quicksort over whole suffixes that keeps, for each side of a
// partition, the shortest common prefix its members had with the pivot, so that each side
// is sorted from that greater depth. Small ranges go to the blind trie.
#include <cstdint>
#include <cstring>

#include "deep_shallow/internal.h"

namespace deep_shallow {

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
static inline __attribute__((always_inline)) Int32 cmp_lcp(SortThread& c, UChar* b1, UChar* b2) {
  UChar* const limit = c.Upper_text_limit;
  Int32 done = 0;
  while (b1 < limit && b2 < limit) {
#define DEEP_CMP_BYTE(k)   \
  if (b1[k] != b2[k]) {    \
    c.Cmp_done = done + k; \
    return b1[k] - b2[k];  \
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
  c.Cmp_done = done;
  return static_cast<Int32>(b2 - b1);
}

Int32 cmp_unrolled_lcp(SortThread& c, UChar* b1, UChar* b2) {
  return cmp_lcp(c, b1, b2);
}

// ---- periodic runs ----
//
// On texts made of many copies of one string, two suffixes at a distance that is a multiple
// of the period agree until the run of copies ends, and a plain comparison scans all of it.
// One run is remembered: Text[Run_start .. Run_end) has period Run_period (as a rule its
// smallest; any period it has gives the same answers, for fewer pairs) and is at least twice
// as long; Run_end is the first position (from Run_start + Run_period on) where Text[i]
// differs from Text[i - Run_period], or Text_size + 16 if the run lasts that long (no
// comparison needs more: the plain ones stop in the block that reaches the end of the
// text). Then for any
// lo < hi in [Run_start, Run_end] at a distance that is a multiple of the period, the
// suffixes at lo and hi agree on exactly Run_end - hi bytes (at least that many at the cap).
// The run is a property of the text only, so it stays valid until the text changes; every
// sort that starts on a text of its own forgets it first.
// Each thread remembers a run of its own (its RememberedRun).

void forget_runs(SortThread& c) {
  c.runs.Run_period = 0;
  c.runs.Last_pivot = NULL;
}

// Moves Run_start down towards lo while the period holds, by at most budget positions.
static void extend_run_left(SortThread& c, Int32 lo, Int32 budget) {
  Int32 stop = c.runs.Run_start - budget > lo ? c.runs.Run_start - budget : lo;
  if (stop < 0) stop = 0;
  Int32 start = c.runs.Run_start;
  const UChar* t = c.Text + c.runs.Run_period;
  while (start - stop >= 32 && memcmp(c.Text + start - 32, t + start - 32, 32) == 0) start -= 32;
  while (start > stop && c.Text[start - 1] == t[start - 1]) start--;
  c.runs.Run_start_final = start == 0 || start > stop;
  c.runs.Run_start = start;
}

// Whether the remembered run decides the comparison of the suffixes at lo < hi. A run is
// found from its right part first; it is extended to the left on demand, by no more than the
// bytes a plain comparison would scan, so that this never costs more than scanning.
static inline bool run_holds(SortThread& c, Int32 lo, Int32 hi) {
  if (c.runs.Run_period == 0 || hi > c.runs.Run_end || lo == hi) return false;
  if (!(static_cast<uint64_t>(hi - lo) * c.runs.Run_multiplier <= c.runs.Run_multiplier - 1))
    return false;
  if (lo < c.runs.Run_start) {
    if (c.runs.Run_start_final) return false;
    extend_run_left(c, lo, c.runs.Run_end - hi + 16);
    if (lo < c.runs.Run_start) return false;
  }
  return true;
}

Int32 run_lcp(SortThread& c, Int32 lo, Int32 hi) {
  return run_holds(c, lo, hi) ? c.runs.Run_end - hi : -1;
}

// Remembers the run that a comparison of the suffixes at lo < hi has shown: they agreed on
// matched >= hi - lo bytes, so Text[lo .. hi + matched) has period hi - lo (it may extend
// beyond: the end is sought, but only as far as matched + 64 bytes on). Its smallest
// period divides hi - lo (the stretch is at least twice as long), and is found by dividing
// out prime factors while the first hi - lo bytes keep being a power of a shorter string.
// Only factors up to 61 are tried one by one, the rest of hi - lo as one: the period kept
// may then be a multiple of the smallest, which is as exact, only used less often.
void note_run(SortThread& c, Int32 lo, Int32 hi, Int32 matched) {
  const Int32 delta = hi - lo;
  const UChar* t = c.Text + lo;
  Int32 period = delta;
  Int32 rest = delta;
  static const Int32 primes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23,
                                 29, 31, 37, 41, 43, 47, 53, 59, 61};
  for (size_t k = 0; rest > 1; k++) {
    // Past the table, or past the square root, what is left is taken as one prime.
    const Int32 q =
        k < sizeof primes / sizeof *primes && primes[k] <= rest / primes[k] ? primes[k] : rest;
    if (rest % q != 0) continue;
    while (rest % q == 0) rest /= q;
    while (period % q == 0 && memcmp(t, t + period / q, delta - period / q) == 0) period /= q;
  }
  // The end: at most matched + 64 further (a scan proportional to the comparison), or the
  // run is not remembered.
  const Int32 cap = c.Text_size + 16;
  Int32 end = hi + matched;
  const Int32 stop = cap - end > matched + 64 ? end + matched + 64 : cap;
  while (stop - end >= 32 && memcmp(c.Text + end, c.Text + end - period, 32) == 0) end += 32;
  while (end < stop && c.Text[end] == c.Text[end - period]) end++;
  if (end == stop && stop < cap) return;
  c.runs.Run_start = lo;
  c.runs.Run_start_final = lo == 0;
  c.runs.Run_end = end;
  c.runs.Run_period = period;
  c.runs.Run_multiplier = UINT64_MAX / static_cast<uint64_t>(period) + 1;
}

// Comparisons shorter than this are not worth remembering a run for.
#define RUN_MIN_MATCH 64

// After a comparison of the suffixes at p1 (lo < hi the two) and the pivot b2 that matched
// done >= RUN_MIN_MATCH bytes: remembers the run it shows.
static __attribute__((noinline)) void after_long_match(SortThread& c, Int32 p1, UChar* b2, Int32 lo,
                                                       Int32 hi, Int32 done) {
  if (done >= hi - lo) {
    note_run(c, lo, hi, done);
  } else if (b2 == c.runs.Last_pivot) {
    // Far from the pivot, the suffix shows no period itself; but two suffixes that both
    // agree with the pivot for long agree with each other, and are often close together.
    const Int32 common = done < c.runs.Last_match ? done : c.runs.Last_match;
    const Int32 a = p1 < c.runs.Last_pos ? p1 : c.runs.Last_pos;
    const Int32 b = p1 < c.runs.Last_pos ? c.runs.Last_pos : p1;
    if (a != b && common >= b - a && !run_holds(c, a, b)) note_run(c, a, b, common);
  }
  c.runs.Last_pivot = b2;
  c.runs.Last_pos = p1;
  c.runs.Last_match = done;
}

// cmp_lcp with the same result and the same Cmp_done, taken from the remembered run when it
// holds both suffixes; a long periodic match found by scanning becomes the remembered run.
static inline __attribute__((always_inline)) Int32 cmp_lcp_runs(SortThread& c, UChar* b1,
                                                                UChar* b2) {
  const Int32 p1 = static_cast<Int32>(b1 - c.Text);
  const Int32 p2 = static_cast<Int32>(b2 - c.Text);
  const Int32 lo = p1 < p2 ? p1 : p2;
  const Int32 hi = p1 < p2 ? p2 : p1;
  if (run_holds(c, lo, hi)) {
    // The plain comparison reads blocks of 16 while both pointers are below the text's end,
    // so it gets as far as the end of the last block that starts before it.
    const Int32 left = c.Text_size - hi;
    const Int32 reach = left > 0 ? (left + 15) & ~15 : 0;
    const Int32 l = c.runs.Run_end - hi;
    if (l >= reach) {
      c.Cmp_done = reach;
      return static_cast<Int32>(b2 - b1);
    }
    c.Cmp_done = l;
    return b1[l] - b2[l];
  }
  const Int32 r = cmp_lcp(c, b1, b2);
  add_work(c, c.Cmp_done);
  if (c.Cmp_done >= RUN_MIN_MATCH && lo != hi) {
    const Int32 done = c.Cmp_done;
    after_long_match(c, p1, b2, lo, hi, done);
    c.Cmp_done = done;
  }
  return r;
}

Int32 cmp_runs_lcp(SortThread& c, UChar* b1, UChar* b2) {
  return cmp_lcp_runs(c, b1, b2);
}

// Frames of the explicit stack. The smaller side of each partition is pushed last, so the
// frame at position k covers at most n / 2^k suffixes: 100 frames are never exceeded.
#define STACK_SIZE 100

void qs_unrolled_lcp(SortThread& c, Int32* a, int n, int depth, int blind_limit) {
  Int32 stack_lo[STACK_SIZE];
  Int32 stack_hi[STACK_SIZE];
  Int32 stack_d[STACK_SIZE];
  int sp = 0;
  Int32 r = 0;  // pivot generator, restarted on every call

  // The blind sorts of this call's ranges share the remembered run: same text throughout.
  forget_runs(c);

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
      blind_sort_group(c, a + lo, hi - lo + 1, d);
      continue;
    }

    r = (r * 7621 + 1) % 32768;
    Int32 r3 = r % 3;
    Int32 med = r3 == 0 ? lo : (r3 == 1 ? (lo + hi) / 2 : hi);
    Int32 t = a[med];
    a[med] = a[hi];
    a[hi] = t;

    UChar* text_depth = c.Text + d;
    UChar* text_pos_pivot = text_depth + a[hi];
    Int32 i = lo - 1;
    Int32 j = hi;
    Int32 lcp_lo = INT32_MAX;
    Int32 lcp_hi = INT32_MAX;
    for (;;) {
      while (++i < hi) {
        if (cmp_lcp_runs(c, text_depth + a[i], text_pos_pivot) > 0) {
          if (c.Cmp_done < lcp_hi) lcp_hi = c.Cmp_done;
          break;
        }
        if (c.Cmp_done < lcp_lo) lcp_lo = c.Cmp_done;
      }
      while (--j > lo) {
        if (cmp_lcp_runs(c, text_depth + a[j], text_pos_pivot) < 0) {
          if (c.Cmp_done < lcp_lo) lcp_lo = c.Cmp_done;
          break;
        }
        if (c.Cmp_done < lcp_hi) lcp_hi = c.Cmp_done;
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

void deep_sort(SortThread& c, Int32* a, Int32 n, Int32 depth) {
  c.counters.deep_sort++;
  Int32 blind_limit = c.Text_size / c.set.Blind_sort_ratio;
  if (n <= blind_limit)
    blind_ssort(c, a, n, depth);
  else
    qs_unrolled_lcp(c, a, n, depth, blind_limit);
}

}  // namespace deep_shallow
