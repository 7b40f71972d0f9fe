// Helped sort: finishes a group that the shallow sort left undecided at the shallow limit.
//
// Where a sorted suffix (an anchor) starts a short distance after or before one of the
// group's suffixes, the group's suffixes shifted by that distance lie in one sorted small
// bucket and the group's order is read off there. Otherwise a pseudo-anchor (a sorted small
// bucket reached by a small shift) or deep sort does the work. Sorted groups are offered as
// new anchors.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "deep_shallow/internal.h"

namespace deep_shallow {

namespace {

// Marks an Sa entry found by general_anchor_sort; cleared before it returns.
const UInt32 MARKER = 0x80000000u;

inline Int32 small_bucket(SortThread& c, Int32 pos) {
  return (Int32(c.Text[pos]) << 8) | c.Text[pos + 1];
}
inline Int32 bucket_first(SortThread& c, Int32 sb) {
  return c.ftab[sb] & CLEAR_SORTED_FLAG;
}
inline Int32 bucket_last(SortThread& c, Int32 sb) {
  return (c.ftab[sb + 1] & CLEAR_SORTED_FLAG) - 1;
}
inline bool bucket_sorted(SortThread& c, Int32 sb) {
  return (c.ftab[sb] & BUCKET_SORTED_FLAG) != 0;
}

inline bool is_marked(Int32 v) {
  return (UInt32(v) & MARKER) != 0;
}

// The sorter's state is inconsistent: a fault of its own, never of the input.
[[noreturn]] void fatal(const char* msg) {
  ds_fail(DS_INTERNAL_ERROR, msg);
}

// The thread's Found is the scratch of general_anchor_sort in a parallel phase, where Sa
// entries cannot be marked.
Int32* found_buffer(SortThread& c, Int32 n) {
  if (n > c.Found_size) {
    free(c.Found);
    c.Found_size = 0;
    c.Found = static_cast<Int32*>(malloc(size_t(n) * sizeof(Int32)));
    if (c.Found == nullptr) ds_out_of_memory("Out of memory! (general_anchor_sort)\n");
    c.Found_size = n;
  }
  return c.Found;
}

inline bool in_task(SortThread& c) {
  return c.Own_lo <= c.Own_hi;
}
inline bool owned(SortThread& c, Int32 rank) {
  return rank >= c.Own_lo && rank <= c.Own_hi;
}

// Whether small bucket sb is in final order: flagged, or sorted by a parallel phase whose
// tasks for it are all done.
inline bool bucket_final(SortThread& c, Int32 sb) {
  return (c.ftab[sb] & BUCKET_SORTED_FLAG) || c.run.bucket_done[sb].load(std::memory_order_acquire);
}

struct Anchor {
  Int32 offset;  // Anchor_dist: none
  Int32 rank;    // read with the offset when anchors are shared, else -1 (see rank_of)
};

// Segment k's anchor as the calling thread may use it. Shared anchors are taken in one read;
// in a task, only those in a bucket in final order or in the task's own range, where no
// other thread writes (a bucket that other threads are still sorting is not to be scanned).
inline Anchor anchor_of(SortThread& c, Int32 k) {
  if (c.Shared_anchor == nullptr) return {c.Anchor_offset[k], -1};
  const uint64_t v = c.Shared_anchor[k].load(std::memory_order_acquire);
  const Int32 off = Int32(v >> 32), rank = Int32(UInt32(v));
  if (off >= c.set.Anchor_dist) return {c.set.Anchor_dist, -1};
  if (in_task(c) && !owned(c, rank) &&
      !bucket_final(c, small_bucket(c, k * c.set.Anchor_dist + off)))
    return {c.set.Anchor_dist, -1};
  return {off, rank};
}

// The rank of the anchor of segment k that anchor_of gave.
inline Int32 rank_of(SortThread& c, Int32 k, const Anchor& a) {
  return c.Shared_anchor == nullptr ? c.Anchor_rank[k] : a.rank;
}

// Offers the sorted suffix at pos, of rank rank, as its segment's anchor.
inline void offer_anchor(SortThread& c, Int32 pos, Int32 rank) {
  const Int32 anchor = pos / c.set.Anchor_dist;
  const Int32 toffset = pos % c.set.Anchor_dist;
  if (c.Shared_anchor == nullptr) {
    if (toffset < c.Anchor_offset[anchor]) {
      c.Anchor_offset[anchor] = UInt16(toffset);
      c.Anchor_rank[anchor] = rank;
    }
    return;
  }
  std::atomic<uint64_t>& e = c.Shared_anchor[anchor];
  const uint64_t mine = (uint64_t(UInt32(toffset)) << 32) | UInt32(rank);
  uint64_t cur = e.load(std::memory_order_relaxed);
  while (Int32(cur >> 32) > toffset)
    if (e.compare_exchange_weak(cur, mine, std::memory_order_release, std::memory_order_relaxed))
      break;
}

// Largest text position in a[0..n-1].
Int32 max_position(const Int32* a, Int32 n) {
  Int32 m = a[0];
  for (Int32 i = 1; i < n; i++)
    if (a[i] > m) m = a[i];
  return m;
}

// An anchor shift is only usable when every shifted suffix starts inside the text: a suffix
// that ends within the shift (possible when the group's common prefix runs into the zero
// bytes after the text) has no shifted counterpart in Sa.
inline bool shift_stays_in_text(SortThread& c, const Int32* a, Int32 n, Int32 offset) {
  return max_position(a, n) + offset < c.Text_size;
}

}  // namespace

// Offers the n sorted suffixes a[0..n-1] (a range of Sa) as anchors: each becomes its
// segment's anchor if it starts nearer to the segment's start than the recorded one.
static void update_anchors(SortThread& c, Int32* a, Int32 n) {
  for (Int32 i = 0; i < n; i++) offer_anchor(c, a[i], Int32(a - c.Sa) + i);
}

void set_shared_anchors(SortRun& run, std::atomic<uint64_t>* table) {
  if (table != nullptr) {
    for (Int32 k = 0; k < run.Anchor_num; k++)
      table[k].store(uint64_t(UInt32(run.set.Anchor_dist)) << 32, std::memory_order_relaxed);
  }
  run.Shared_anchor = table;
}

void forget_bucket_progress(SortRun& run) {
  for (int sb = 0; sb < 65536; sb++) run.bucket_done[sb].store(0, std::memory_order_relaxed);
}

void expect_bucket(SortRun& run, Int32 sb, Int32 size) {
  run.bucket_left[sb].store(size, std::memory_order_relaxed);
  run.bucket_done[sb].store(0, std::memory_order_relaxed);
}

void bucket_part_done(SortRun& run, Int32 sb, Int32 count) {
  if (run.bucket_left[sb].fetch_sub(count, std::memory_order_acq_rel) == count)
    run.bucket_done[sb].store(1, std::memory_order_release);
}

void set_sort_task(SortThread& c, Int32 own_lo, Int32 own_hi) {
  c.Own_lo = own_lo;
  c.Own_hi = own_hi;
}

void helped_release(SortThread& c) {
  free(c.Found);
  c.Found = nullptr;
  c.Found_size = 0;
}

// Reorders a[0..n-1] around the suffix a[pivot] by the bytes at depths depth ..
// depth+offset-1: smaller suffixes first, then those equal to the pivot there, then the
// greater ones. Returns the number of equal suffixes and sets *first to the first of them.
Int32 split_group(SortThread& c, Int32* a, int n, int depth, int offset, Int32 pivot, int* first) {
  const Int32 pivot_pos = a[pivot];
  const UChar* text_depth = c.Text + depth;
  const UChar* text_limit = text_depth + offset;
  Int32* pa = a;
  Int32* pd = a + n - 1;
  while (pa != pd && text_depth < text_limit) {
    const int partval = text_depth[pivot_pos];
    Int32 *pb = pa, *pa_old = pa;
    Int32 *pc = pd, *pd_old = pd;
    for (;;) {
      int r;
      while (pb <= pc && (r = int(text_depth[*pb]) - partval) <= 0) {
        if (r == 0) {
          Int32 t = *pa;
          *pa++ = *pb;
          *pb = t;
        }
        pb++;
      }
      while (pb <= pc && (r = int(text_depth[*pc]) - partval) >= 0) {
        if (r == 0) {
          Int32 t = *pc;
          *pc = *pd;
          *pd-- = t;
        }
        pc--;
      }
      if (pb > pc) break;
      Int32 t = *pb;
      *pb++ = *pc;
      *pc-- = t;
    }
    int r = int(pa - pa_old) < int(pb - pa) ? int(pa - pa_old) : int(pb - pa);
    vecswap2(pa_old, pb - r, r);
    r = int(pd - pc) < int(pd_old - pd) ? int(pd - pc) : int(pd_old - pd);
    vecswap2(pb, pd_old - r + 1, r);
    Int32* new_pa = pa_old + (pb - pa);
    Int32* new_pd = pd_old - (pd - pc);
    pa = new_pa;
    pd = new_pd;
    text_depth++;
  }
  *first = int(pa - a);
  return Int32(pd - pa + 1);
}

// The members of general_anchor_sort's scan without marks: the same outward scan from
// anchor_rank within Sa[lo..hi], the members found below the anchor collected from the top
// of the scratch down and those above it from the bottom up; then a[] gets them in rank
// order. a[] must be sorted ascending.
static void collect_from_anchor(SortThread& c, Int32* a, Int32 n, Int32 anchor_rank, Int32 offset,
                                Int32 lo, Int32 hi) {
  Int32* const found = found_buffer(c, n);
  Int32 below = 0, above = 0;
  Int32 curr_lo = anchor_rank, curr_hi = anchor_rank;
  while (below + above < n - 1) {
    if (curr_lo <= lo && curr_hi >= hi)
      fatal("Group suffixes missing from the anchor's bucket! (general_anchor_sort)\n");
    while (curr_lo > lo) {
      const Int32 v = c.Sa[--curr_lo] - offset;
      if (!std::binary_search(a, a + n, v)) break;
      found[n - 1 - below++] = v;
    }
    while (curr_hi < hi) {
      const Int32 v = c.Sa[++curr_hi] - offset;
      if (!std::binary_search(a, a + n, v)) break;
      found[above++] = v;
    }
  }
  memcpy(a, found + n - below, size_t(below) * sizeof(Int32));
  a[below] = c.Sa[anchor_rank] - offset;
  memcpy(a + below + 1, found, size_t(above) * sizeof(Int32));
}

// Sorts a[0..n-1] given that the suffix at anchor_pos has rank anchor_rank and equals one
// group suffix shifted by offset, and that all shifted group suffixes lie, in final order, in
// the small bucket of anchor_pos. The bucket is scanned outwards from the anchor's rank,
// marking the members, which are then read back in bucket order.
//
// In a parallel phase other threads may read the same bucket, so no entry is marked: the
// members are collected in a scratch array instead, and an anchor in the task's own range
// (whose group, holding every shifted member, lies inside that range) is searched only
// there, away from the ranges that other threads are sorting.
void general_anchor_sort(SortThread& c, Int32* a, Int32 n, Int32 anchor_pos, Int32 anchor_rank,
                         Int32 offset) {
  const Int32 sb = small_bucket(c, anchor_pos);
  Int32 lo = bucket_first(c, sb);
  Int32 hi = bucket_last(c, sb);
  if (in_task(c) && owned(c, anchor_rank)) {
    lo = std::max(lo, c.Own_lo);
    hi = std::min(hi, c.Own_hi);
  }
  if (anchor_rank < lo || anchor_rank > hi || c.Sa[anchor_rank] != anchor_pos)
    fatal("Anchor outside its bucket! (general_anchor_sort)\n");

  // Sorted, so that membership is a binary search (positions are distinct).
  std::sort(a, a + n);
  if (in_task(c)) {
    collect_from_anchor(c, a, n, anchor_rank, offset, lo, hi);
    return;
  }

  c.Sa[anchor_rank] = Int32(UInt32(c.Sa[anchor_rank]) | MARKER);
  Int32 to_be_found = n - 1;
  Int32 curr_lo = anchor_rank, curr_hi = anchor_rank;
  while (to_be_found > 0) {
    if (curr_lo <= lo && curr_hi >= hi)
      fatal("Group suffixes missing from the anchor's bucket! (general_anchor_sort)\n");
    while (curr_lo > lo) {
      curr_lo--;
      if (!std::binary_search(a, a + n, c.Sa[curr_lo] - offset)) break;
      c.Sa[curr_lo] = Int32(UInt32(c.Sa[curr_lo]) | MARKER);
      to_be_found--;
    }
    while (curr_hi < hi) {
      curr_hi++;
      if (!std::binary_search(a, a + n, c.Sa[curr_hi] - offset)) break;
      c.Sa[curr_hi] = Int32(UInt32(c.Sa[curr_hi]) | MARKER);
      to_be_found--;
    }
  }

  Int32 j = 0;
  for (Int32 k = curr_lo; k <= curr_hi; k++) {
    if (is_marked(c.Sa[k])) {
      c.Sa[k] = Int32(UInt32(c.Sa[k]) & ~MARKER);
      a[j++] = c.Sa[k] - offset;
    }
  }
}

// Rank of the suffix at pos, which must lie in a sorted small bucket.
Int32 get_rank(SortThread& c, Int32 pos) {
  const Int32 sb = small_bucket(c, pos);
  if (!bucket_sorted(c, sb)) fatal("Illegal call to get_rank! (get_rank1)\n");
  const Int32 hi = bucket_last(c, sb);
  for (Int32 j = bucket_first(c, sb); j <= hi; j++)
    if (c.Sa[j] == pos) return j;
  fatal("Illegal call to get_rank! (get_rank2)\n");
}

// As get_rank; the first time a bucket is asked, all its suffixes are offered as anchors.
Int32 get_rank_update_anchors(SortThread& c, Int32 pos) {
  const Int32 sb = small_bucket(c, pos);
  if (!bucket_sorted(c, sb)) fatal("Illegal call to get_rank! (get_rank_update_anchors)\n");
  if (c.run.bucket_ranked[sb].exchange(1, std::memory_order_relaxed)) return get_rank(c, pos);
  Int32 rank = -1;
  const Int32 hi = bucket_last(c, sb);
  for (Int32 j = bucket_first(c, sb); j <= hi; j++) {
    offer_anchor(c, c.Sa[j], j);
    if (c.Sa[j] == pos) rank = j;
  }
  if (rank < 0) fatal("Position missing from its bucket! (get_rank_update_anchors)\n");
  return rank;
}

static void pseudo_anchor_sort(SortThread& c, Int32* a, Int32 n, Int32 pseudo_anchor_pos,
                               Int32 offset) {
  Int32 pseudo_anchor_rank;
  if (c.set.Update_anchor_ranks != 0 && c.set.Anchor_dist > 0)
    pseudo_anchor_rank = get_rank_update_anchors(c, pseudo_anchor_pos);
  else
    pseudo_anchor_rank = get_rank(c, pseudo_anchor_pos);
  general_anchor_sort(c, a, n, pseudo_anchor_pos, pseudo_anchor_rank, offset);
}

// Sorts a[0..n-1] through a pseudo-anchor if one qualifies, else with deep sort.
static void pseudo_or_deep_sort(SortThread& c, Int32* a, Int32 n, Int32 depth) {
  if (c.set.Max_pseudo_anchor_offset > 0) {
    const Int32 max_offset =
        depth - 1 < c.set.Max_pseudo_anchor_offset ? depth - 1 : c.set.Max_pseudo_anchor_offset;
    const Int32 max_pos = max_position(a, n);
    for (Int32 offset = 1; offset < max_offset && max_pos + offset < c.Text_size; offset++) {
      const Int32 pseudo_anchor_pos = a[0] + offset;
      const Int32 sb = small_bucket(c, pseudo_anchor_pos);
      if (!bucket_sorted(c, sb)) continue;
      const Int32 size = bucket_last(c, sb) + 1 - bucket_first(c, sb);
      if (int64_t(size) > int64_t(c.set.B2g_ratio) * n) continue;
      pseudo_anchor_sort(c, a, n, pseudo_anchor_pos, offset);
      c.counters.pseudo_anchor_sort_forw++;
      return;
    }
  }
  deep_sort(c, a, n, depth);
}

// Sorts the group a[0..n-1] (a range of Sa) whose suffixes share their first depth bytes.
void helped_sort(SortThread& c, Int32* a, int n, int depth) {
  if (c.set.Depth_limit > 0) {
    // A sort bounded in depth: the group agrees up to the bound (the shallow sort stops
    // there), and its suffixes stay in text position order. No anchor is taken from or given
    // to such a sort, whose buckets are ordered on a prefix only.
    std::sort(a, a + n);
    return;
  }
  c.counters.helped_sort++;
  if (n == 1) goto done;
  if (c.set.Anchor_dist == 0) {
    pseudo_or_deep_sort(c, a, n, depth);
    return;
  }
  {
    const Int32 curr_sb = small_bucket(c, a[0]);
    Int32 min_forw_offset = INT_MAX, min_forw_offset_buc = INT_MAX;
    Int32 max_back_offset = INT_MIN;
    Int32 best_forw_anchor = -1, forw_anchor_index = -1;
    Int32 best_forw_anchor_buc = -1, forw_anchor_index_buc = -1;
    Int32 best_back_anchor = -1, back_anchor_index = -1;
    Anchor forw = {0, -1}, forw_buc = {0, -1}, back = {0, -1};  // the winners' entries

    for (Int32 i = 0; i < n; i++) {
      const Int32 text_pos = a[i];
      const Int32 anchor = text_pos / c.set.Anchor_dist;
      const Int32 toffset = text_pos % c.set.Anchor_dist;
      Anchor e = anchor_of(c, anchor);
      if (e.offset >= c.set.Anchor_dist) continue;  // own segment has no anchor
      Int32 diff = e.offset - toffset;
      Int32 forw_segment = anchor;
      if (diff <= 0) {
        if (diff > max_back_offset) {
          max_back_offset = diff;
          best_back_anchor = anchor;
          back_anchor_index = i;
          back = e;
        }
        e = anchor_of(c, anchor + 1);
        if (e.offset >= c.set.Anchor_dist) continue;
        diff = c.set.Anchor_dist + e.offset - toffset;
        forw_segment = anchor + 1;
      }
      if (small_bucket(c, text_pos + diff) != curr_sb) {
        if (diff < min_forw_offset) {
          min_forw_offset = diff;
          best_forw_anchor = forw_segment;
          forw_anchor_index = i;
          forw = e;
        }
      } else if (diff < min_forw_offset_buc) {
        min_forw_offset_buc = diff;
        best_forw_anchor_buc = forw_segment;
        forw_anchor_index_buc = i;
        forw_buc = e;
      }
    }

    // Forward anchor in another bucket.
    if (best_forw_anchor >= 0 && min_forw_offset < depth - 1 &&
        shift_stays_in_text(c, a, n, min_forw_offset)) {
      c.counters.anchor_sort_forw++;
      general_anchor_sort(c, a, n, a[forw_anchor_index] + min_forw_offset,
                          rank_of(c, best_forw_anchor, forw), min_forw_offset);
      goto done;
    }

    // Backward anchor: usable when every suffix is preceded by the same bytes.
    if (best_back_anchor >= 0) {
      bool ok = true;
      for (Int32 i = 0; i < n && ok; i++)
        if (a[i] + max_back_offset < 0) ok = false;
      for (Int32 i = 1; i < n && ok; i++)
        for (Int32 j = max_back_offset; j < 0; j++)
          if (c.Text[a[0] + j] != c.Text[a[i] + j]) {
            ok = false;
            break;
          }
      if (ok) {
        c.counters.anchor_sort_backw++;
        general_anchor_sort(c, a, n, a[back_anchor_index] + max_back_offset,
                            rank_of(c, best_back_anchor, back), max_back_offset);
        goto done;
      }
    }

    // Forward anchor in the group's own bucket: only the suffixes that agree with the anchor's
    // owner up to the anchor can be ordered through it.
    if (best_forw_anchor_buc >= 0 && min_forw_offset_buc < depth - 1 &&
        shift_stays_in_text(c, a, n, min_forw_offset_buc)) {
      const Int32 anchor_pos = a[forw_anchor_index_buc] + min_forw_offset_buc;
      const Int32 anchor_rank = rank_of(c, best_forw_anchor_buc, forw_buc);
      int lower;
      const Int32 equal =
          split_group(c, a, n, depth, min_forw_offset_buc, forw_anchor_index_buc, &lower);
      c.counters.anchor_sort_forw++;
      if (equal == n) {
        general_anchor_sort(c, a, n, anchor_pos, anchor_rank, min_forw_offset_buc);
      } else {
        const Int32 upper = n - equal - lower;
        if (equal > 1)
          general_anchor_sort(c, a + lower, equal, anchor_pos, anchor_rank, min_forw_offset_buc);
        if (lower > 1) pseudo_or_deep_sort(c, a, lower, depth);
        if (upper > 1) pseudo_or_deep_sort(c, a + lower + equal, upper, depth);
      }
      goto done;
    }

    pseudo_or_deep_sort(c, a, n, depth);
  }
done:
  if (c.set.Anchor_dist > 0) update_anchors(c, a, n);
}

}  // namespace deep_shallow
