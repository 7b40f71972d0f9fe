// Shallow sort: multikey quicksort of a small bucket up to the shallow limit.
//
// The suffixes of one small bucket are ordered by their bytes from depth 2 up to
// Shallow_limit (or the depth limit of a bounded sort), with keys of 1, 2 or 4 bytes
// (_ds_Word_size). Small groups go to an insertion sort that keeps the common-prefix lengths
// of its neighbours. Every group still undecided at the limit goes to helped_sort with the
// depth its members agree on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "deep_shallow/internal.h"

namespace deep_shallow {

// Exchanges a[i] and b[i] for i = 0 .. n-1.
void vecswap2(Int32* a, Int32* b, int n) {
  while (n-- > 0) {
    Int32 t = *a;
    *a++ = *b;
    *b++ = t;
  }
}

namespace {

inline UInt32 load_be32(const UChar* p) {
  UInt32 v;
  std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

// Keys of width 1, 2 and 4 bytes, most significant byte first, so that integer order is the
// lexicographic order of the bytes.
template <int W>
inline UInt32 key(const UChar* text_depth, Int32 s);
template <>
inline UInt32 key<1>(const UChar* text_depth, Int32 s) {
  return text_depth[s];
}
template <>
inline UInt32 key<2>(const UChar* text_depth, Int32 s) {
  return (UInt32(text_depth[s]) << 8) | text_depth[s + 1];
}
template <>
inline UInt32 key<4>(const UChar* text_depth, Int32 s) {
  return load_be32(text_depth + s);
}

// How many elements ahead the partition prefetches the text bytes it will compare.
constexpr int kPrefetchAhead = 12;

inline void swap2(Int32* a, Int32* b) {
  Int32 t = *a;
  *a = *b;
  *b = t;
}

}  // namespace

// Median of three by the single byte at text_depth (for every key width).
inline Int32* med3func(Int32* a, Int32* b, Int32* c, UChar* text_depth) {
  UInt32 va = text_depth[*a], vb = text_depth[*b], vc = text_depth[*c];
  if (va == vb) return a;
  if (vc == va || vc == vb) return c;
  if (va < vb) {
    if (vb < vc) return b;
    if (va < vc) return c;
    return a;
  }
  if (vb > vc) return b;
  if (va < vc) return a;
  return c;
}

namespace {

// Compares b1 and b2 in blocks of 16 bytes while budget (Cmp_left, bytes left before the
// limit) is left: at the first differing byte k of a block, Cmp_left -= k and the result is
// b1[k] - b2[k]; a block of equal bytes takes 16 from Cmp_left, and once the budget is spent
// the result is 0 (equal as far as the limit goes). A comparison that starts with no budget
// left reads nothing and returns 0: such a start lies past the limit, where the overshoot may
// not cover a block.
inline Int32 cmp_unrolled_shallow_lcp(const UChar* b1, const UChar* b2, Int32& Cmp_left) {
  Int32 left = Cmp_left;
  if (left <= 0) return 0;
  for (;;) {
    for (int h = 0; h < 16; h += 8) {
      uint64_t x1, x2;
      std::memcpy(&x1, b1 + h, 8);
      std::memcpy(&x2, b2 + h, 8);
      if (x1 != x2) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        int k = h + (__builtin_ctzll(x1 ^ x2) >> 3);
#else
        int k = h;
        while (b1[k] == b2[k]) k++;
#endif
        Cmp_left = left - k;
        return Int32(b1[k]) - Int32(b2[k]);
      }
    }
    b1 += 16;
    b2 += 16;
    left -= 16;
    if (left <= 0) {
      Cmp_left = left;
      return 0;
    }
  }
}

// Insertion sort of a[0..n-1] (n < Mk_qs_thresh), whose members agree on the bytes before
// text_depth. Each new element is compared with its left neighbours only from the prefix
// length already known to be shared; neighbours whose known common prefix reaches the limit
// form the tie groups that go to helped_sort.
void shallow_inssort_lcp(SortThread& c, Int32* a, Int32 n, UChar* text_depth) {
  // lcp[k] is the common-prefix length (from text_depth) of a[k] and a[k+1] as far as it is
  // known; lcp[-1] is a sentinel that stops every walk to the front.
  Int32 lcp_aux[MK_QS_THRESH_MAX + 1];
  Int32* const lcp = lcp_aux + 1;
  Int32 Cmp_left;
  lcp_aux[0] = -1;
  for (Int32 k = 0; k < n; k++) lcp[k] = 0;
  const Int32 cmp_from_limit = Int32(c.Tie_text_limit - text_depth);

  for (Int32 i = 1; i < n; i++) {
    const Int32 ai = a[i];
    const UChar* text_depth_ai = text_depth + ai;
    Int32 lcpi = 0;
    Int32 j = i, j1 = i - 1;
    for (;;) {
      Cmp_left = cmp_from_limit - lcpi;
      Int32 r = cmp_unrolled_shallow_lcp(text_depth + a[j1] + lcpi, text_depth_ai + lcpi, Cmp_left);
      Int32 lcp_new = cmp_from_limit - Cmp_left;
      c.shallow_bytes += lcp_new - lcpi + 1;
      if (r <= 0) {
        // a[j1] is not greater: ai goes right after it.
        lcp[j1] = lcp_new;
        break;
      }
      // a[j1] is greater; so is every left neighbour sharing more than lcp_new bytes with it.
      do {
        a[j] = a[j1];
        lcp[j] = lcp[j1];
        j = j1;
        j1--;
      } while (lcp[j1] > lcp_new);
      lcpi = lcp_new;
      if (lcp[j1] < lcp_new) break;  // a[j1] is smaller than ai
      // a[j1] shares exactly lcp_new bytes with ai as well: compare on from there.
    }
    a[j] = ai;
    lcp[j] = lcpi;
  }

  // Maximal runs of neighbours equal up to the limit go to helped_sort.
  for (Int32 i = 0; i < n - 1;) {
    Int32 j = i;
    while (j < n - 1 && lcp[j] >= cmp_from_limit) j++;
    if (j > i) helped_sort(c, a + i, j - i + 1, c.Tie_depth);
    i = j + 1;
  }
}

// Number of leading bytes, at most cap, in which b1 and b2 agree.
inline Int32 common_prefix(const UChar* b1, const UChar* b2, Int32 cap) {
  Int32 k = 0;
  for (; k + 8 <= cap; k += 8) {
    uint64_t x1, x2;
    std::memcpy(&x1, b1 + k, 8);
    std::memcpy(&x2, b2 + k, 8);
    if (x1 != x2) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return k + (__builtin_ctzll(x1 ^ x2) >> 3);
#else
      break;
#endif
    }
  }
  while (k < cap && b1[k] == b2[k]) k++;
  return k;
}

// The group a[0..n-1] has just been found all equal at one level. A level on which every key
// equals a[0]'s leaves the group exactly as it is (every first byte is equal, so the pivot is
// a[0] itself, and the partition swaps each element with itself), so the levels from
// text_depth on in which all members still agree with a[0] can be skipped at once. Returns
// the first level depth at which some key differs from a[0]'s, or the first one at or past
// the limit. Reads no byte that the level-by-level descent would not read.
template <int W>
UChar* skip_equal_levels(SortThread& c, const Int32* a, int n, UChar* text_depth) {
  const Int32 levels = Int32(c.Shallow_text_limit - text_depth + W - 1) / W;
  Int32 common = levels * W;
  const UChar* first = text_depth + a[0];
  for (int i = 1; i < n && common >= W; i++) {
    // Members start at scattered places: fetch the one after next while comparing this one.
    if (i + 2 < n) {
      const UChar* q = text_depth + a[i + 2];
      for (Int32 k = 0; k < common; k += 64) __builtin_prefetch(q + k);
    }
    common = common_prefix(first, text_depth + a[i], common);
    c.shallow_bytes += common;
  }
  return text_depth + common / W * W;
}

// Keys of a large group (the thread's key_cache), gathered from the text once per level, so
// that the partition passes of that level read them in order instead of from places scattered
// over the text (the text lines of smaller groups stay in the processor's caches anyway).
// shallow_sort allocates it for buckets of at least kKeyCacheMin suffixes, for at most
// key_cache_cap keys (kKeyCacheMax shared by the threads that sort at once), and frees it
// again; without it (key_cache_size 0) every group reads its keys from the text.
constexpr int kKeyCacheMin = 1 << 16;
constexpr int kKeyCacheMax = 1 << 22;

template <int W>
void gather_keys(const Int32* a, int n, const UChar* text_depth, UInt32* k) {
  for (int i = 0; i < n; i++) {
    if (i + kPrefetchAhead < n) __builtin_prefetch(text_depth + a[i + kPrefetchAhead]);
    k[i] = key<W>(text_depth, a[i]);
  }
}

// The keys of the group a[0..] at text_depth: read from the text, or (Cached) from k, where
// k[i] belongs to a[i] and moves with it. Either way the partition makes the same moves.
template <int W, bool Cached>
struct GroupKeys {
  Int32* a;
  UInt32* k;
  const UChar* text_depth;
  UInt32 key_of(const Int32* p) const { return Cached ? k[p - a] : key<W>(text_depth, *p); }
  void swap(Int32* p, Int32* q) const {
    swap2(p, q);
    if (Cached) {
      UInt32 t = k[p - a];
      k[p - a] = k[q - a];
      k[q - a] = t;
    }
  }
  void vecswap(Int32* p, Int32* q, int n) const {
    vecswap2(p, q, n);
    if (Cached)
      for (UInt32 *x = k + (p - a), *y = k + (q - a); n-- > 0; x++, y++) {
        UInt32 t = *x;
        *x = *y;
        *y = t;
      }
  }
  void prefetch(const Int32* p) const {
    if (!Cached) __builtin_prefetch(text_depth + *p);
  }
  // Median of three by the first byte of the key, as med3func.
  Int32* med3(Int32* x, Int32* y, Int32* z) const {
    if (!Cached) return med3func(x, y, z, const_cast<UChar*>(text_depth));
    const UInt32 vx = key_of(x) >> (8 * (W - 1)), vy = key_of(y) >> (8 * (W - 1)),
                 vz = key_of(z) >> (8 * (W - 1));
    if (vx == vy) return x;
    if (vz == vx || vz == vy) return z;
    if (vx < vy) return vy < vz ? y : vx < vz ? z : x;
    return vy > vz ? y : vx < vz ? x : z;
  }
};

// One level of the multikey quicksort over W-byte keys of a[0..n-1] (n >= 2), whose members
// agree on the bytes before text_depth: a pivot by (pseudo-)median, a four-cursor partition,
// and the equal runs moved to the middle, leaving *smaller suffixes with smaller keys first
// and *larger with larger keys last. A level on which every key is equal is not a split: the
// group goes deeper instead. Returns the depth of the level that was split, or the first depth
// at or past the limit when the group is equal up to there (it then goes to helped_sort).
// Cached: k[0..n-1] holds the keys at text_depth (see key_cache).
template <int W, bool Cached>
UChar* partition_level(SortThread& c, Int32* a, UInt32* k, int n, UChar* text_depth, int* smaller,
                       int* larger) {
  for (;;) {
    const GroupKeys<W, Cached> g{a, k, text_depth};
    Int32* pl = a;
    Int32* pm = a + n / 2;
    Int32* pn = a + n - 1;
    if (n > 30) {
      int dd = n / 8;
      pl = g.med3(pl, pl + dd, pl + 2 * dd);
      pm = g.med3(pm - dd, pm, pm + dd);
      pn = g.med3(pn - 2 * dd, pn - dd, pn);
    }
    pm = g.med3(pl, pm, pn);
    g.swap(a, pm);
    const UInt32 partval = g.key_of(a);
    Int32 *pa, *pb, *pc, *pd;
    pa = pb = a + 1;
    pc = pd = a + n - 1;
    for (;;) {
      UInt32 r;
      // Keys in the text are scattered: fetch them a few elements ahead of each cursor.
      while (pb <= pc && (r = g.key_of(pb)) <= partval) {
        if (pb + kPrefetchAhead <= pc) g.prefetch(pb + kPrefetchAhead);
        if (r == partval) g.swap(pa++, pb);
        pb++;
      }
      while (pb <= pc && (r = g.key_of(pc)) >= partval) {
        if (pc - kPrefetchAhead >= pb) g.prefetch(pc - kPrefetchAhead);
        if (r == partval) g.swap(pc, pd--);
        pc--;
      }
      if (pb > pc) break;
      g.swap(pb++, pc--);
    }
    if (pa <= pd) {
      // Move the equal runs from both ends into the middle.
      int r = int(pa - a) < int(pb - pa) ? int(pa - a) : int(pb - pa);
      g.vecswap(a, pb - r, r);
      r = int(pd - pc) < int(a + n - pd - 1) ? int(pd - pc) : int(a + n - pd - 1);
      g.vecswap(pb, a + n - r, r);
      *smaller = int(pb - pa);
      *larger = int(pd - pc);
      return text_depth;
    }
    // Every key equals the pivot's: deeper (past all levels that are equal as well), or to
    // helped_sort at the limit.
    UChar* next = text_depth + W;
    if (next < c.Shallow_text_limit) next = skip_equal_levels<W>(c, a, n, next);
    if (next >= c.Shallow_text_limit) return next;
    text_depth = next;
    if (Cached) gather_keys<W>(a, n, text_depth, k);
  }
}

// The shallow sort has put `count` more suffixes in their final place (or handed them to
// helped_sort); past its budget it gives the sort to induced sorting.
inline void shallow_finished(SortThread& c, Int32 count) {
  c.shallow_sorted += count;
  if (c.shallow_budget >= 0 &&
      c.shallow_bytes > c.shallow_budget * (c.shallow_sorted + (int64_t(1) << 20)))
    throw DsFailure{kDsFallback};
}

// Multikey quicksort over W-byte keys of a[0..n-1], whose members agree on the bytes before
// text_depth. Smaller and equal parts recurse, the larger part is iterated. Cached: k[0..n-1]
// holds the keys at text_depth (see key_cache).
template <int W, bool Cached>
void shallow_mkq_t(SortThread& c, Int32* a, UInt32* k, int n, UChar* text_depth) {
  for (;;) {
    if (n < c.set.Mk_qs_thresh) {
      shallow_inssort_lcp(c, a, n, text_depth);
      shallow_finished(c, n);
      return;
    }
    if (n == 1) {
      // A single suffix is partitioned alone at every depth until the limit: skip there.
      while (text_depth + W < c.Shallow_text_limit) text_depth += W;
      helped_sort(c, a, 1, Int32(text_depth + W - c.Text));
      return;
    }
    if (Cached && n < kKeyCacheMin) {
      shallow_mkq_t<W, false>(c, a, nullptr, n, text_depth);
      return;
    }
    if (!Cached && n >= kKeyCacheMin && n <= c.key_cache_size) {
      gather_keys<W>(a, n, text_depth, c.key_cache);
      shallow_mkq_t<W, true>(c, a, c.key_cache, n, text_depth);
      return;
    }
    int smaller, larger;
    text_depth = partition_level<W, Cached>(c, a, k, n, text_depth, &smaller, &larger);
    if (text_depth >= c.Shallow_text_limit) {
      helped_sort(c, a, n, Int32(text_depth - c.Text));
      shallow_finished(c, n);
      return;
    }
    if (smaller > 1) shallow_mkq_t<W, Cached>(c, a, k, smaller, text_depth);
    shallow_finished(c, (smaller == 1) + (larger == 1));
    UChar* next = text_depth + W;
    const int m = n - smaller - larger;
    if (next < c.Shallow_text_limit) {
      if (Cached && m >= kKeyCacheMin) {
        gather_keys<W>(a + smaller, m, next, k + smaller);
        shallow_mkq_t<W, true>(c, a + smaller, k + smaller, m, next);
      } else {
        shallow_mkq_t<W, false>(c, a + smaller, nullptr, m, next);
      }
    } else {
      helped_sort(c, a + smaller, m, Int32(next - c.Text));
      shallow_finished(c, m);
    }
    if (larger <= 1) return;
    a += n - larger;
    if (Cached) k += n - larger;
    n = larger;
  }
}

// One level of the multikey quicksort of a[0..n-1] at depth (see partition_level), its parts
// handed to part(offset, count, depth, helped) in the order the quicksort would sort them:
// helped parts go to helped_sort at that depth, the others to the quicksort from it.
template <int W>
void split_level_w(SortThread& c, Int32* a, int n, Int32 depth, const ShallowPart& part) {
  int smaller, larger;
  UChar* text_depth =
      partition_level<W, false>(c, a, nullptr, n, c.Text + depth, &smaller, &larger);
  if (text_depth >= c.Shallow_text_limit) {
    part(0, n, Int32(text_depth - c.Text), true);
    return;
  }
  const Int32 d = Int32(text_depth - c.Text);
  if (smaller > 1) part(0, smaller, d, false);
  const int m = n - smaller - larger;
  part(smaller, m, d + W, text_depth + W >= c.Shallow_text_limit);
  if (larger > 1) part(n - larger, larger, d, false);
}

template <int W>
void shallow_mkq_w(SortThread& c, Int32* a, int n, UChar* text_depth) {
  shallow_mkq_t<W, false>(c, a, nullptr, n, text_depth);
}

void shallow_mkq(SortThread& c, Int32* a, int n, UChar* text_depth) {
  shallow_mkq_w<1>(c, a, n, text_depth);
}
void shallow_mkq16(SortThread& c, Int32* a, int n, UChar* text_depth) {
  shallow_mkq_w<2>(c, a, n, text_depth);
}
void shallow_mkq32(SortThread& c, Int32* a, int n, UChar* text_depth) {
  shallow_mkq_w<4>(c, a, n, text_depth);
}

[[noreturn]] void invalid_word_size(SortThread& c) {
  char msg[80];
  snprintf(msg, sizeof msg, "Invalid word size for mkqs (%d) (shallow_sort)\n",
           c.set._ds_Word_size);
  ds_fail(DS_BAD_SETTINGS, msg);
}

// Sorts a[0..n-1] with the quicksort from text_depth, with a key cache for large groups.
void shallow_mkq_cached(SortThread& c, Int32* a, int n, UChar* text_depth) {
  if (c.set.Depth_limit > 0) {
    bounded_shallow_sort(c, a, n, Int32(text_depth - c.Text));
    return;
  }
  if (n >= kKeyCacheMin) {
    c.key_cache_size = n < c.key_cache_cap ? n : c.key_cache_cap;
    c.key_cache = static_cast<UInt32*>(malloc(size_t(c.key_cache_size) * sizeof(UInt32)));
    if (c.key_cache == nullptr) c.key_cache_size = 0;  // sort without it
  }
  switch (c.set._ds_Word_size) {
    case 1:
      shallow_mkq(c, a, n, text_depth);
      break;
    case 2:
      shallow_mkq16(c, a, n, text_depth);
      break;
    case 4:
      shallow_mkq32(c, a, n, text_depth);
      break;
    default:
      invalid_word_size(c);
  }
  shallow_release(c);
}

}  // namespace

void set_shallow_limits(SortThread& c, int shallow_limit) {
  if (c.set.Shallow_limit != shallow_limit) c.set.Shallow_limit = shallow_limit;
  // A sort bounded in depth compares no further than the bound, or than depth 3: the first
  // level of the quicksort, at depth 2, must lie below the limit, so that every way of sorting
  // a bucket (whole, or cut into parts by that level) ties its groups at the same depth.
  if (c.set.Depth_limit > 0) {
    const Int32 bound = c.set.Depth_limit > 3 ? c.set.Depth_limit : 3;
    if (shallow_limit > bound) shallow_limit = bound;
  }
  c.Shallow_text_limit = c.Text + shallow_limit;
  // The quicksort hands undecided groups over at the first depth 2 + k*w that reaches the
  // limit; the insertion sort ties at that same depth, so that all groups of a bucket agree
  // on the same number of bytes. Anchors in the bucket being sorted rely on it: a group that
  // is finished must hold every suffix of the bucket that agrees with it that far.
  const Int32 w = c.set._ds_Word_size > 0 ? c.set._ds_Word_size : 1;
  const Int32 steps = shallow_limit > 2 + w ? (shallow_limit - 2 + w - 1) / w : 1;
  c.Tie_depth = 2 + steps * w;
  c.Tie_text_limit = c.Text + c.Tie_depth;
}

void set_key_cache_share(SortThread& c, int workers) {
  c.key_cache_cap = kKeyCacheMax / (workers > 0 ? workers : 1);
}

void shallow_release(SortThread& c) {
  free(c.key_cache);
  c.key_cache = nullptr;
  c.key_cache_size = 0;
}

// Sorts the small bucket a[0..n-1] (n >= 2, all members share their first two bytes) into
// final order.
void shallow_sort(SortThread& c, Int32* a, int n, int shallow_limit) {
  set_shallow_limits(c, shallow_limit);
  shallow_mkq_cached(c, a, n, c.Text + 2);
}

void shallow_sort_from(SortThread& c, Int32* a, int n, Int32 depth) {
  shallow_mkq_cached(c, a, n, c.Text + depth);
}

void shallow_split_level(SortThread& c, Int32* a, int n, Int32 depth, const ShallowPart& part) {
  switch (c.set._ds_Word_size) {
    case 1:
      split_level_w<1>(c, a, n, depth, part);
      break;
    case 2:
      split_level_w<2>(c, a, n, depth, part);
      break;
    case 4:
      split_level_w<4>(c, a, n, depth, part);
      break;
    default:
      invalid_word_size(c);
  }
}

}  // namespace deep_shallow
