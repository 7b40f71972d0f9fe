// The shallow sort of a sort bounded in depth: groups sorted on their bytes up to the tie depth
// by whole 8-byte keys, each gathered from the text once, then sorted in memory.
//
// The multikey quicksort reads a key from the text at every partition level that a suffix
// takes part in, about log2 of its group's size times per key width, and each read is a cache
// miss on a large text. A bounded sort needs few key widths (the tie depth is small), so here
// a group's keys are gathered once per 8 bytes of depth, sorted with their positions as pairs,
// and only the runs of equal keys go deeper. Groups equal up to the tie depth end in text
// position order, as the quicksort leaves them (see helped_sort), so that every way of cutting
// a bucket into parts gives the same order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "deep_shallow/internal.h"

namespace deep_shallow {

namespace {

// Groups of more suffixes are first split by a level of the quicksort, so that the pairs of a
// group (twice 16 bytes per suffix) stay small beside the text.
constexpr int kPairsMax = 1 << 17;
// Groups of fewer suffixes are sorted by comparing their bytes directly; up to kRadixMin
// suffixes the pairs are sorted by comparison, from there by radix.
constexpr int kCompareMax = 8;
constexpr int kRadixMin = 512;

struct KeyPos {
  uint64_t key;
  Int32 pos;
};

// The 8 bytes at p as a number, the first most significant.
inline uint64_t load_be64(const UChar* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Sorts pairs[0..n-1] by key (stable, least significant byte first; bytes that every key has
// alike are skipped), through tmp.
void radix_pairs(KeyPos* pairs, KeyPos* tmp, int n) {
  Int32 count[8][256] = {};
  for (int i = 0; i < n; i++)
    for (int b = 0; b < 8; b++) count[b][(pairs[i].key >> (8 * b)) & 255]++;
  KeyPos* from = pairs;
  KeyPos* to = tmp;
  for (int b = 0; b < 8; b++) {
    Int32* cnt = count[b];
    if (cnt[(from[0].key >> (8 * b)) & 255] == n) continue;
    for (int d = 0, sum = 0; d < 256; d++) {
      const Int32 k = cnt[d];
      cnt[d] = sum;
      sum += k;
    }
    for (int i = 0; i < n; i++) to[cnt[(from[i].key >> (8 * b)) & 255]++] = from[i];
    std::swap(from, to);
  }
  if (from != pairs) std::memcpy(pairs, from, size_t(n) * sizeof(KeyPos));
}

// Sorts a[0..n-1], whose members agree on their first depth bytes, on their bytes up to tie
// (exclusive), equal ones by position. pairs has room for 2n.
void sort_pairs(SortThread& c, Int32* a, int n, Int32 depth, Int32 tie, KeyPos* pairs) {
  const UChar* const text = c.Text;
  if (n < 2) return;
  if (depth >= tie) {
    std::sort(a, a + n);
    return;
  }
  if (n <= kCompareMax) {
    const size_t len = size_t(tie - depth);
    std::sort(a, a + n, [text, depth, len](Int32 p, Int32 q) {
      const int r = std::memcmp(text + p + depth, text + q + depth, len);
      return r != 0 ? r < 0 : p < q;
    });
    return;
  }
  // The bytes from depth on, at most up to tie; the overshoot covers the 8 read.
  const Int32 w = tie - depth < 8 ? tie - depth : 8;
  const uint64_t mask = w == 8 ? ~uint64_t(0) : ~(~uint64_t(0) >> (8 * w));
  const UChar* const at = text + depth;
  for (int i = 0; i < n; i++) {
    if (i + 16 < n) __builtin_prefetch(at + a[i + 16]);
    pairs[i] = KeyPos{load_be64(at + a[i]) & mask, a[i]};
  }
  if (n < kRadixMin) {
    std::sort(pairs, pairs + n, [](const KeyPos& x, const KeyPos& y) {
      return x.key != y.key ? x.key < y.key : x.pos < y.pos;
    });
  } else {
    radix_pairs(pairs, pairs + n, n);
  }
  for (int i = 0; i < n; i++) a[i] = pairs[i].pos;
  depth += w;
  // Runs of equal keys go deeper, or (at the tie depth) into position order. They are taken
  // from the last one back: each uses the pairs from its own start on, twice its size, which
  // reaches no pair of a run before it.
  for (int i = n - 1, end = n; i >= 0; i--) {
    if (i == 0 || pairs[i - 1].key != pairs[i].key) {
      sort_pairs(c, a + i, end - i, depth, tie, pairs + i);
      end = i;
    }
  }
}

}  // namespace

void bounded_shallow_sort(SortThread& c, Int32* a, int n, Int32 depth) {
  if (n > kPairsMax) {
    // One level of the quicksort, its parts sorted here; those equal up to the tie depth by
    // helped_sort, which puts them in position order.
    shallow_split_level(c, a, n, depth, [&c, a](int off, int count, Int32 d, bool helped) {
      if (helped)
        helped_sort(c, a + off, count, d);
      else
        bounded_shallow_sort(c, a + off, count, d);
    });
    return;
  }
  std::vector<KeyPos> pairs(size_t(n > kCompareMax ? 2 * n : 0));
  sort_pairs(c, a, n, depth, c.Tie_depth, pairs.data());
}

}  // namespace deep_shallow
