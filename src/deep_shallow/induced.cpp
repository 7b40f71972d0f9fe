// Suffix sorting by induced sorting (SA-IS): the sorter's fallback for texts on which sorting
// by comparison would scan long repeats again and again. Linear time whatever the text.
//
// Each position is S-type (its suffix is smaller than the next one) or L-type (greater); the
// text is followed by a virtual sentinel, smaller than every byte, so the last position is
// L-type. An LMS position is an S-type position after an L-type one. Sorting the LMS
// substrings (from one LMS position to the next, both included) by one induction pass, naming
// them, and sorting the string of names (recursively when names repeat) gives the order of
// the LMS suffixes; a second induction pass from them gives the suffix array. The order is
// the sorter's: bytes as unsigned values, a suffix that is a prefix of another first.
//
// During the induction scans every entry carries, in its sign bit, whether the suffix before
// its own is S-type, so the scans read only the text. On threads (kept in a ThreadTeam for
// the whole sort), for few buckets, a scan goes through Sa in runs of filled entries, into
// which nothing the scan places can land: each thread reads its piece of the run and counts
// what it places in each bucket, and once the counts are summed in scan order places its
// piece at its own slots. For many buckets, the threads read a block ahead, one thread takes
// the slots from the bucket counters on the read-ahead alone, and all threads write. Either
// way the placements are the plain scan's, in the same order, for every thread count. Type
// classification and the naming of the LMS substrings run on all threads too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "deep_shallow/ThreadTeam.h"
#include "deep_shallow/internal.h"

namespace deep_shallow {

namespace {

// S/L types, one bit per position.
class TypeBits {
 public:
  explicit TypeBits(Int32 n) : bits_((size_t(n) + 63) / 64, 0) {}
  bool s_type(Int32 i) const { return (bits_[size_t(i) >> 6] >> (i & 63)) & 1; }
  bool lms(Int32 i) const { return i > 0 && s_type(i) && !s_type(i - 1); }
  uint64_t* words() { return bits_.data(); }
  // Calls f(i) for every LMS position i of [from, to), from a multiple of 64, in increasing
  // order.
  template <typename F>
  void each_lms(Int32 from, Int32 to, const F& f) const {
    // Position -1 counts as S-type: 0 is never LMS.
    uint64_t prev_top = from == 0 ? 1 : bits_[size_t(from) / 64 - 1] >> 63;
    for (size_t w = size_t(from) / 64; w < bits_.size(); w++) {
      const uint64_t x = bits_[w];
      uint64_t m = x & ~((x << 1) | prev_top);
      prev_top = x >> 63;
      while (m != 0) {
        const Int32 i = Int32(w * 64 + size_t(__builtin_ctzll(m)));
        if (i >= to) return;
        f(i);
        m &= m - 1;
      }
    }
  }

 private:
  std::vector<uint64_t> bits_;
};

// An entry of Sa during the induction scans: a suffix, with the sign bit set when the suffix
// before it is S-type. A scan learns that from two neighbouring bytes of the text when it
// places the suffix, so the scans never read the type bits. Empty entries are -1.
constexpr uint32_t kPrevS = uint32_t(1) << 31;
inline Int32 suffix_of(Int32 e) {
  return Int32(uint32_t(e) & ~kPrevS);
}

// The entry of suffix p placed by a scan: p is L-type when placed by the left-to-right scan
// (!down), S-type by the right-to-left one; so p - 1 is S-type when s[p - 1] < s[p], or
// when they are equal and p is S-type.
template <bool down, typename Sym>
inline Int32 entry_of(const Sym* s, Int32 p) {
  const bool prev_s = p > 0 && (down ? s[p - 1] <= s[p] : s[p - 1] < s[p]);
  return Int32(uint32_t(p) | (prev_s ? kPrevS : 0));
}

// An entry of Sa as a block's first pass read it; the symbol before its suffix when the
// current scan induces that suffix (-1 otherwise) and the entry it then places.
struct ReadAhead {
  Int32 value;
  Int32 sym;
  Int32 next;
};

struct Induction {
  int threads = 1;
  ThreadTeam* team = nullptr;
  Int32 block = 0;  // entries per block of a scan
  std::vector<ReadAhead> cache;
  std::vector<Int32> counts;  // per thread and bucket, for scans in runs
};

// Runs fn(from, to) over [0, n) in pieces whose bounds (but the last) are multiples of align,
// on the run's threads: a few pieces per thread, handed out as the threads come for them.
template <typename Fn>
void in_pieces(const Induction& ind, Int32 n, Int32 align, const Fn& fn) {
  const int64_t want = int64_t(ind.threads) * 4;
  const Int32 per = std::max<Int32>(align, Int32((n / want + align) / align * align));
  const Int32 pieces = n == 0 ? 0 : (n - 1) / per + 1;
  if (pieces <= 1 || ind.threads <= 1) {
    fn(Int32(0), n);
    return;
  }
  ind.team->run(int(pieces), [&](int p) {
    const Int32 from = Int32(p) * per;
    fn(from, std::min<Int32>(n, from + per));
  });
}

// Sets the S-type bits of s[0..n-1].
template <typename Sym>
void classify(const Induction& ind, const Sym* s, Int32 n, TypeBits& t) {
  uint64_t* const w = t.words();
  in_pieces(ind, n, 64, [&](Int32 from, Int32 to) {
    // The type of position `to` (the first of the next piece): S when the first symbol after
    // it that differs from it is greater; the sentinel's type, L, past the text.
    bool next_s = false;
    if (to < n) {
      Int32 k = to + 1;
      while (k < n && s[k] == s[to]) k++;
      next_s = k < n && s[to] < s[k];
    }
    for (Int32 i = to - 1; i >= from; i--) {
      const bool is_s = i + 1 < n && (s[i] < s[i + 1] || (s[i] == s[i + 1] && next_s));
      if (is_s) w[size_t(i) >> 6] |= uint64_t(1) << (i & 63);
      next_s = is_s;
    }
  });
}

// Sets sa[from, to) to v, on the run's threads.
void fill_entries(const Induction& ind, Int32* sa, Int32 from, Int32 to, Int32 v) {
  in_pieces(ind, to - from, 1 << 16,
            [&](Int32 a, Int32 b) { std::fill(sa + from + a, sa + from + b, v); });
}

// Cuts [0, n) into pieces for work on the run's threads whose pieces must know their own
// index: piece q is [q * per, min(n, (q + 1) * per)), per a multiple of align; one piece on
// one thread.
struct Pieces {
  Int32 per = 0;
  int count = 0;
  Pieces(const Induction& ind, Int32 n, Int32 align) {
    per = ind.threads <= 1
              ? std::max<Int32>(n, 1)
              : std::max<Int32>(align,
                                Int32((n / (int64_t(ind.threads) * 4) + align) / align * align));
    count = n == 0 ? 0 : int((n - 1) / per + 1);
  }
  Int32 from(int q) const { return Int32(q) * per; }
  Int32 to(int q, Int32 n) const { return std::min<Int32>(n, from(q) + per); }
};

// Runs fn(q) for every piece q, on the run's threads.
template <typename Fn>
void each_piece(const Induction& ind, const Pieces& pieces, const Fn& fn) {
  if (pieces.count <= 1) {
    if (pieces.count == 1) fn(0);
    return;
  }
  ind.team->run(pieces.count, fn);
}

// Alphabets this small are counted and placed per piece of the text on threads.
constexpr Int32 kSmallAlphabet = 256;

// Symbol counts of s[0..n-1] (symbols 0 .. k-1).
template <typename Sym>
void count_symbols(const Induction& ind, const Sym* s, Int32 n, Int32 k,
                   std::vector<Int32>& counts) {
  counts.assign(size_t(k), 0);
  const Pieces pieces(ind, n, 1024);
  if (k > kSmallAlphabet || pieces.count <= 1) {
    for (Int32 i = 0; i < n; i++) counts[size_t(s[i])]++;
    return;
  }
  std::vector<Int32> per(size_t(pieces.count) * size_t(k), 0);
  each_piece(ind, pieces, [&](int q) {
    Int32* const c = per.data() + size_t(q) * size_t(k);
    for (Int32 i = pieces.from(q); i < pieces.to(q, n); i++) c[size_t(s[i])]++;
  });
  for (int q = 0; q < pieces.count; q++)
    for (Int32 c = 0; c < k; c++) counts[size_t(c)] += per[size_t(q) * size_t(k) + size_t(c)];
}

// Packs the entries of sa[0, n) that a piece keeps, in order, at the front of sa (to the
// back with to_end); returns how many there are. pack_piece(from, to) packs those of its
// piece [from, to) at the piece's own front (back) and returns their number: the pieces run
// on threads, and then each packed piece is moved to its place, one after another.
template <typename PackPiece>
Int32 pack_entries(const Induction& ind, Int32* sa, Int32 n, bool to_end,
                   const PackPiece& pack_piece) {
  const Pieces pieces(ind, n, 1024);
  std::vector<Int32> kept(size_t(pieces.count), 0);
  each_piece(ind, pieces,
             [&](int q) { kept[size_t(q)] = pack_piece(pieces.from(q), pieces.to(q, n)); });
  Int32 at = to_end ? n : 0;
  for (int i = 0; i < pieces.count; i++) {
    const int q = to_end ? pieces.count - 1 - i : i;
    const Int32 m = kept[size_t(q)];
    if (to_end) {
      at -= m;
      std::memmove(sa + at, sa + pieces.to(q, n) - m, sizeof(Int32) * size_t(m));
    } else {
      std::memmove(sa + at, sa + pieces.from(q), sizeof(Int32) * size_t(m));
      at += m;
    }
  }
  return to_end ? n - at : at;
}

// The first (ends false) or one past the last (ends true) slot of each symbol's bucket.
void bucket_bounds(const std::vector<Int32>& counts, std::vector<Int32>& b, bool ends) {
  b.resize(counts.size());
  Int32 sum = 0;
  for (size_t c = 0; c < counts.size(); c++) {
    sum += counts[c];
    b[c] = ends ? sum : sum - counts[c];
  }
}

// What the scan for S-types (down) or L-types reads from entry e: the symbol before its
// suffix when it induces that suffix, and the entry placed for it.
template <bool down, typename Sym>
inline ReadAhead read_entry(const Sym* s, Int32 e) {
  const Int32 v = suffix_of(e);
  if (v > 0 && e != -1 && (e < 0) == down) return {e, Int32(s[v - 1]), entry_of<down>(s, v - 1)};
  return {e, -1, 0};
}

// How far ahead the read-ahead fetches the text.
constexpr Int32 kReadPrefetch = 32;

// Reads ahead the entries Sa[lo .. hi) for a scan, on all threads.
template <bool down, typename Sym>
void read_ahead(Induction& ind, const Sym* s, const Int32* sa, Int32 lo, Int32 hi) {
  ReadAhead* const r = ind.cache.data() - lo;
  in_pieces(ind, hi - lo, 1024, [&](Int32 from, Int32 to) {
    for (Int32 i = lo + from; i < lo + to; i++) {
      // The text before each suffix is at a random place: fetched a few entries ahead.
      if (i + kReadPrefetch < lo + to) __builtin_prefetch(s + suffix_of(sa[i + kReadPrefetch]) - 1);
      r[i] = read_entry<down>(s, sa[i]);
    }
  });
}

// How far ahead a scan's placing fetches the bucket counters.
constexpr Int32 kBucketPrefetch = 16;

// One block [lo, hi) of an induction scan, its entries read ahead into ind.cache: every
// suffix whose predecessor the scan induces places that predecessor at its bucket's next
// free slot (from the start for the left-to-right scan, ahead, !down; from the end for the
// right-to-left one, down). Exactly the plain scan's placements, in the same order.
//
// On one thread the placing writes Sa at once. On threads, one thread walks the block's
// read-ahead and only takes the slots from the bucket counters (cheap: the counters and the
// read-ahead stay in the caches); then all threads write the entries to their slots (the
// random writes, the costly part). Slots taken are distinct, so the writes never collide.
template <bool down, typename Sym>
void place_block(Induction& ind, const Sym* s, Int32* sa, Int32 lo, Int32 hi, std::vector<Int32>& b,
                 size_t k, bool many) {
  ReadAhead* const r = ind.cache.data() - lo;
  // The slot an induced suffix takes, by its bucket counter (k for "not induced": a counter
  // that stays put).
  auto take = [&](Int32 c, bool put) {
    const size_t ci = put ? size_t(c) : k;
    if (down) return b[ci] -= put;
    const Int32 p = b[ci];
    b[ci] = p + put;
    return p;
  };
  auto step = [&](Int32 i) {
    const Int32 ahead = down ? i - kBucketPrefetch : i + kBucketPrefetch;
    if (many && ahead >= lo && ahead < hi)
      __builtin_prefetch(&b[size_t(std::max<Int32>(r[ahead].sym, 0))]);
    const Int32 e = sa[i];
    // An entry placed by this block's own walk since it was read: read it now.
    return e == r[i].value ? r[i] : read_entry<down>(s, e);
  };
  if (ind.threads <= 1) {
    Int32 scratch = 0;
    for (Int32 i = down ? hi - 1 : lo; down ? i >= lo : i < hi; down ? i-- : i++) {
      const ReadAhead e = step(i);
      const bool put = e.sym >= 0;
      const Int32 p = take(e.sym, put);
      *(put ? sa + p : &scratch) = e.next;
      // Placed ahead in this block: the text before it will be read here, soon.
      if (put && p >= lo && p < hi) __builtin_prefetch(s + suffix_of(e.next) - 2);
    }
    return;
  }
  // The walk reads the read-ahead alone: an entry placed inside the block goes straight into
  // it, with its symbol; each entry's symbol is then replaced by its slot (-1: none), beside
  // the suffix it places.
  for (Int32 i = down ? hi - 1 : lo; down ? i >= lo : i < hi; down ? i-- : i++) {
    const Int32 ahead = down ? i - kBucketPrefetch : i + kBucketPrefetch;
    if (many && ahead >= lo && ahead < hi)
      __builtin_prefetch(&b[size_t(std::max<Int32>(r[ahead].sym, 0))]);
    const Int32 c = r[i].sym;
    const bool put = c >= 0;
    const Int32 p = take(c, put);
    if (put && p >= lo && p < hi) r[p] = read_entry<down>(s, r[i].next);
    r[i].sym = put ? p : -1;
  }
  in_pieces(ind, hi - lo, 1024, [&](Int32 from, Int32 to) {
    for (Int32 i = lo + from; i < lo + to; i++)
      if (r[i].sym >= 0) sa[r[i].sym] = r[i].next;
  });
}

// The shortest run of a scan in runs that is placed on all threads.
constexpr Int32 kMinParallelRun = 1024;
// Pieces of such a run per thread.
constexpr int kPiecesPerThread = 4;

// A scan on threads for few buckets (as many as the read-ahead holds entries at most): Sa in
// runs of filled entries. In the left-to-right scan every slot the scan has not filled yet is
// empty, and so is every S-type slot in the right-to-left one (its LMS entries cleared
// first): what a run induces lands outside it. So each thread reads its piece of the run,
// counts what its piece places in each bucket, and after the counts are summed in scan order
// places its piece's suffixes at its own slots: the plain scan's placements.
template <bool down, typename Sym>
void scan_in_runs(Induction& ind, const Sym* s, Int32* sa, Int32 n, std::vector<Int32>& b,
                  size_t k) {
  const int pieces = ind.team->size() * kPiecesPerThread;
  const size_t stride = k + 1;
  ind.counts.resize(size_t(pieces) * stride);
  Int32* const counts = ind.counts.data();
  const Int32 min_run = std::max<Int32>(64, std::min<Int32>(kMinParallelRun, ind.block / 2));
  for (Int32 i = down ? n - 1 : 0; down ? i >= 0 : i < n;) {
    if (sa[i] == -1) {
      i += down ? -1 : 1;
      continue;
    }
    Int32 lo = i, hi = i + 1;
    if (down) {
      const Int32 end = std::max<Int32>(0, hi - ind.block);
      while (lo > end && sa[lo - 1] != -1) lo--;
      i = lo - 1;
    } else {
      const Int32 end = std::min<Int32>(n, lo + ind.block);
      while (hi < end && sa[hi] != -1) hi++;
      i = hi;
    }
    const Int32 len = hi - lo;
    if (len < min_run) {
      for (Int32 j = down ? hi - 1 : lo; down ? j >= lo : j < hi; down ? j-- : j++) {
        const ReadAhead e = read_entry<down>(s, sa[j]);
        if (e.sym >= 0) sa[down ? --b[size_t(e.sym)] : b[size_t(e.sym)]++] = e.next;
      }
      continue;
    }
    // Piece q, the q-th in scan order.
    auto piece = [&](int q, Int32& from, Int32& to) {
      const int64_t at = down ? pieces - 1 - q : q;
      from = lo + Int32(len * at / pieces);
      to = lo + Int32(len * (at + 1) / pieces);
    };
    ReadAhead* const r = ind.cache.data() - lo;
    ind.team->run(pieces, [&](int q) {
      Int32 from, to;
      piece(q, from, to);
      Int32* const c = counts + size_t(q) * stride;
      std::fill(c, c + stride, 0);
      for (Int32 j = from; j < to; j++) {
        if (j + kReadPrefetch < to) __builtin_prefetch(s + suffix_of(sa[j + kReadPrefetch]) - 1);
        r[j] = read_entry<down>(s, sa[j]);
        c[r[j].sym >= 0 ? size_t(r[j].sym) : k]++;
      }
    });
    // Each piece's first slot in each bucket (one past it from the end).
    for (size_t c = 0; c < k; c++) {
      Int32 at = b[c];
      for (int q = 0; q < pieces; q++) {
        Int32& x = counts[size_t(q) * stride + c];
        const Int32 m = x;
        x = at;
        at += down ? -m : m;
      }
      b[c] = at;
    }
    ind.team->run(pieces, [&](int q) {
      Int32 from, to;
      piece(q, from, to);
      Int32* const c = counts + size_t(q) * stride;
      c[k] = down;  // the counter of "not induced": stays put, at a scratch slot
      Int32 scratch = 0;
      for (Int32 j = down ? to - 1 : from; down ? j >= from : j < to; down ? j-- : j++) {
        const bool put = r[j].sym >= 0;
        const size_t ci = put ? size_t(r[j].sym) : k;
        const Int32 p = down ? c[ci] - 1 : c[ci];
        *(put ? sa + p : &scratch) = r[j].next;
        c[ci] = down ? p + !put : p + put;
      }
    });
  }
}

// From the LMS positions in place at their buckets' ends, the L-type suffixes (left to right)
// and then the S-type ones (right to left).
template <typename Sym>
void induce(Induction& ind, const Sym* s, Int32* sa, Int32 n, const std::vector<Int32>& counts,
            std::vector<Int32>& b, std::vector<Int32>* s_parts = nullptr) {
  // A suffix that is not induced goes to counter k, which stays put (0 from the start, 1 from
  // the end) and points into a scratch slot on one thread.
  const size_t k = counts.size();
  const bool many = k > 4096;  // the counters do not stay in the cache
  const bool in_runs = ind.threads > 1 && !many;
  bucket_bounds(counts, b, false);
  b.push_back(0);
  // The sentinel's suffix comes first; the one before it, n - 1, is L-type.
  sa[b[size_t(s[n - 1])]++] = entry_of<false>(s, n - 1);
  if (in_runs) {
    scan_in_runs<false>(ind, s, sa, n, b, k);
  } else {
    for (Int32 lo = 0; lo < n; lo += ind.block) {
      const Int32 hi = std::min<Int32>(n, lo + ind.block);
      read_ahead<false>(ind, s, sa, lo, hi);
      place_block<false>(ind, s, sa, lo, hi, b, k, many);
    }
  }
  // Every L-type suffix is in place, b[c] just past those of bucket c: the rest of the bucket
  // is for the S-type ones, which the next scan places all; their LMS entries are cleared.
  if (s_parts != nullptr) s_parts->assign(b.begin(), b.begin() + long(k));
  {
    Int32 end = 0;
    for (size_t c = 0; c < k; c++) {
      end += counts[c];
      std::fill(sa + b[c], sa + end, -1);
    }
  }
  bucket_bounds(counts, b, true);
  b.push_back(1);
  if (in_runs) {
    scan_in_runs<true>(ind, s, sa, n, b, k);
  } else {
    for (Int32 hi = n; hi > 0; hi -= ind.block) {
      const Int32 lo = std::max<Int32>(0, hi - ind.block);
      read_ahead<true>(ind, s, sa, lo, hi);
      place_block<true>(ind, s, sa, lo, hi, b, k, many);
    }
  }
  b.resize(k);
}

// How far ahead the naming fetches the LMS substrings.
constexpr Int32 kNamePrefetch = 16;

// Whether the LMS substrings at a and b (a != b) differ. The sentinel is unique: a substring
// that reaches it equals no other.
template <typename Sym>
bool lms_differ(const Sym* s, Int32 n, const TypeBits& t, Int32 a, Int32 b) {
  for (Int32 d = 0;; d++) {
    if (a + d == n || b + d == n || s[a + d] != s[b + d] || t.s_type(a + d) != t.s_type(b + d))
      return true;
    if (d > 0 && (t.lms(a + d) || t.lms(b + d))) return false;
  }
}

// Moves the sorted LMS suffixes sa[0..n1-1] to the ends of their buckets, in order, and
// empties the other entries. Their first symbols do not decrease, so each bucket's share is
// one run of sa, found from its end by galloping and moved whole (for few buckets).
template <typename Sym>
void place_sorted_lms(Induction& ind, const Sym* s, Int32* sa, Int32 n, Int32 n1,
                      const std::vector<Int32>& counts, std::vector<Int32>& b) {
  bucket_bounds(counts, b, true);
  if (counts.size() > 256) {
    // Many small buckets: one by one from the last, each entry to a slot at or after its own,
    // so that a block of entries is never written before it is read. The first symbols of a
    // block's suffixes (at random places of the text) are read ahead on all threads.
    fill_entries(ind, sa, n1, n, -1);
    ReadAhead* const r = ind.cache.data();
    for (Int32 hi = n1; hi > 0;) {
      const Int32 lo = std::max<Int32>(0, hi - ind.block);
      in_pieces(ind, hi - lo, 1024, [&](Int32 from, Int32 to) {
        for (Int32 i = lo + from; i < lo + to; i++) {
          if (i + kReadPrefetch < lo + to) __builtin_prefetch(s + sa[i + kReadPrefetch]);
          r[i - lo].sym = Int32(s[sa[i]]);
        }
      });
      for (Int32 i = hi - 1; i >= lo; i--) {
        const Int32 j = sa[i];
        sa[i] = -1;
        sa[--b[size_t(r[i - lo].sym)]] = j;
      }
      hi = lo;
    }
    return;
  }
  Int32 top = n;  // sa[top..n-1] is in place
  for (Int32 i = n1 - 1; i >= 0;) {
    const Sym c = s[sa[i]];
    // lo: the first entry of the run of symbol c that ends at i.
    Int32 lo = i, step = 1;
    while (lo - step >= 0 && s[sa[lo - step]] == c) {
      lo -= step;
      step *= 2;
    }
    for (; step > 0; step /= 2)
      if (lo - step >= 0 && s[sa[lo - step]] == c) lo -= step;
    const Int32 len = i - lo + 1;
    const Int32 to = b[size_t(c)] - len;
    std::fill(sa + to + len, sa + top, -1);
    std::copy_backward(sa + lo, sa + i + 1, sa + to + len);
    top = to;
    i = lo - 1;
  }
  std::fill(sa, sa + top, -1);
}

// Suffix array of s[0..n-1] (symbols 0 .. k-1) into sa[0..n-1]. Throws std::bad_alloc.
template <typename Sym>
void sais(Induction& ind, const Sym* s, Int32* sa, Int32 n, Int32 k) {
  if (n == 1) {
    sa[0] = 0;
    return;
  }
  TypeBits t(n);
  classify(ind, s, n, t);
  std::vector<Int32> counts, b;
  count_symbols(ind, s, n, k, counts);

  // Sort the LMS substrings: first each at the end of its bucket, those at smaller positions
  // further back (with few symbols, the text in pieces on threads, each piece's slots
  // counted first).
  fill_entries(ind, sa, 0, n, -1);
  bucket_bounds(counts, b, true);
  const Pieces text_pieces(ind, n, 1024);
  if (k > kSmallAlphabet || text_pieces.count <= 1) {
    t.each_lms(0, n, [&](Int32 i) { sa[--b[size_t(s[i])]] = i; });
  } else {
    const size_t kk = size_t(k);
    std::vector<Int32> slots(size_t(text_pieces.count) * kk, 0);
    auto each_lms_of = [&](int q, auto f) {
      t.each_lms(text_pieces.from(q), text_pieces.to(q, n), f);
    };
    each_piece(ind, text_pieces, [&](int q) {
      Int32* const c = slots.data() + size_t(q) * kk;
      each_lms_of(q, [&](Int32 i) { c[size_t(s[i])]++; });
    });
    for (size_t c = 0; c < kk; c++) {
      for (int q = 0; q < text_pieces.count; q++) {
        Int32& x = slots[size_t(q) * kk + c];
        const Int32 m = x;
        x = b[c];
        b[c] -= m;
      }
    }
    each_piece(ind, text_pieces, [&](int q) {
      Int32* const c = slots.data() + size_t(q) * kk;
      each_lms_of(q, [&](Int32 i) { sa[--c[size_t(s[i])]] = i; });
    });
  }
  std::vector<Int32> s_parts;
  induce(ind, s, sa, n, counts, b, &s_parts);

  // Gather them in sorted order at the front and name them: equal substrings, equal names.
  // The LMS suffixes are the S-type ones (in the S-type part of their bucket, from s_parts[c]
  // to its end b[c]) whose entry says the suffix before is L-type; position 0 is never one.
  bucket_bounds(counts, b, true);
  const Int32 n1 = pack_entries(ind, sa, n, false, [&](Int32 from, Int32 to) {
    Int32 m = 0;
    size_t c = size_t(std::upper_bound(b.begin(), b.end(), from) - b.begin());
    for (; c < b.size() && (c == 0 ? 0 : b[c - 1]) < to; c++)
      for (Int32 i = std::max(from, s_parts[c]), e = std::min(to, b[c]); i < e; i++)
        if (sa[i] > 0) sa[from + m++] = sa[i];
    return m;
  });
  std::vector<Int32>().swap(s_parts);
  fill_entries(ind, sa, n1, n, -1);
  // differ[i]: the substring at sa[i] differs from the one before (i = 0 always).
  std::vector<uint64_t> differ((size_t(n1) + 63) / 64, 0);
  in_pieces(ind, n1, 64, [&](Int32 from, Int32 to) {
    for (Int32 i = from; i < to; i++) {
      // The substrings are at random places of the text: fetched a few pairs ahead.
      if (i + kNamePrefetch < n1) {
        const Int32 a = sa[i + kNamePrefetch];
        __builtin_prefetch(s + a);
        __builtin_prefetch(t.words() + (a >> 6));
      }
      if (i == 0 || lms_differ(s, n, t, sa[i - 1], sa[i]))
        differ[size_t(i) >> 6] |= uint64_t(1) << (i & 63);
    }
  });
  Int32 names = 0;
  {
    // Each piece's first name, then the names written on all threads (LMS positions are at
    // least 2 apart, so pos / 2 is a slot of its own).
    const Int32 words = Int32(differ.size());
    std::vector<Int32> first(size_t(words) + 1, 0);
    for (Int32 wd = 0; wd < words; wd++)
      first[size_t(wd) + 1] = first[size_t(wd)] + __builtin_popcountll(differ[size_t(wd)]);
    names = first[size_t(words)];
    in_pieces(ind, n1, 64, [&](Int32 from, Int32 to) {
      Int32 name = first[size_t(from) >> 6];
      for (Int32 i = from; i < to; i++) {
        name += (differ[size_t(i) >> 6] >> (i & 63)) & 1;
        sa[n1 + sa[i] / 2] = name - 1;
      }
    });
  }
  std::vector<uint64_t>().swap(differ);
  // The names in text order, at the end of sa: the reduced string.
  pack_entries(ind, sa + n1, n - n1, true, [&](Int32 from, Int32 to) {
    Int32* const x = sa + n1;
    Int32 m = 0;
    for (Int32 i = to - 1; i >= from; i--)
      if (x[i] >= 0) x[to - 1 - m++] = x[i];
    return m;
  });
  Int32* const s1 = sa + n - n1;
  Int32* const sa1 = sa;
  if (names < n1) {
    sais<Int32>(ind, s1, sa1, n1, names);
  } else {
    for (Int32 i = 0; i < n1; i++) sa1[s1[i]] = i;
  }

  // The LMS suffixes in sorted order, then everything induced from them.
  {
    Int32 j = 0;
    t.each_lms(0, n, [&](Int32 i) { s1[j++] = i; });
  }
  in_pieces(ind, n1, 1024, [&](Int32 from, Int32 to) {
    for (Int32 i = from; i < to; i++) sa1[i] = s1[sa1[i]];
  });
  place_sorted_lms(ind, s, sa, n, n1, counts, b);
  induce(ind, s, sa, n, counts, b);
  in_pieces(ind, n, 1024, [&](Int32 from, Int32 to) {
    for (Int32 i = from; i < to; i++) sa[i] = suffix_of(sa[i]);
  });
}

// Entries per thread in a block of an induction scan: large enough that starting the threads
// costs little, small enough that the read-ahead stays in the caches.
constexpr Int32 kBlockPerThread = 1 << 17;
// On threads the read-ahead is walked again by one thread: it must stay in the caches.
constexpr Int32 kSharedBlockPerThread = 1 << 15;

}  // namespace

bool induced_sort(const UChar* text, Int32* sa, Int32 n, int threads, Int32 block) {
  if (n <= 0) return true;
  try {
    ThreadTeam team(threads);
    Induction ind;
    ind.team = &team;
    ind.threads = team.size();
    ind.block = block > 0
                    ? block
                    : (ind.threads > 1 ? kSharedBlockPerThread : kBlockPerThread) * ind.threads;
    ind.block = std::min(ind.block, n);
    ind.cache.resize(size_t(ind.block));
    sais<UChar>(ind, text, sa, n, 256);
    return true;
  } catch (const std::bad_alloc&) {
    return false;  // (the caller writes the line)
  }
}

}  // namespace deep_shallow
