// The bottom-up walk of the LCP intervals with a stack of interval records, each with its
// suffix and repeat counts per database: works out every interval's frequencies and hands the
// intervals (and the leaves) that pass the predicates to the line writer.
#ifndef STRMINE_INTERVALWALK_H
#define STRMINE_INTERVALWALK_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "IntervalTraversal.h"
#include "LineWriter.h"
#include "NarrowLCP.h"
#include "PrefixCounts.h"
#include "ShallowCounts.h"
#include "StringNumbers.h"
#include "StringPredicates.h"
#include "UnitLasts.h"

namespace interval_walk {

const int kDistinct = -1;  // left context: the occurrences are not all preceded by one byte

// An interval on the stack; its counts are kept beside it, 2 * databases per interval.
// Index: the suffix array's entries, which hold every rank, position, depth and count of the
// walk.
template <class Index>
struct Frame {
  Index l;  // rank of the interval's first suffix
  Index h;  // depth; -1 for the root
  int lc;   // the byte before all its suffixes, or kDistinct
};

// The left context of the union of two sets of suffixes.
inline int join(int a, int b) {
  return a == b ? a : kDistinct;
}

// Whether a walk counts the frequencies of reverse palindromes apart (see TraversalRules).
inline bool palindromes_apart(const TraversalInput& in, const TraversalRules& rules) {
  return rules.palindromes_apart() && in.n > 1;
}

// The counts an interval keeps: the additions and removals of each database, and those of 2N
// occurrences after them when palindromes are counted apart.
inline int count_stride(const TraversalInput& in, const TraversalRules& rules) {
  return (palindromes_apart(in, rules) ? 4 : 2) * (static_cast<int>(in.db_start.size()) - 1);
}

// Counting. A unit counts in an interval when it has at least N (min_count) occurrences there:
// exactly when one of its suffixes in the interval has its (N-1)-th previous occurrence in the
// unit there and not its N-th (the N-th occurrence of the unit in the interval). So each
// suffix adds 1 to the interval where it meets its (N-1)-th previous occurrence (for N = 1 the
// suffix itself: its leaf) and takes 1 from the interval where it meets its N-th, and the
// interval's frequency is the sum of what was registered in it and in the intervals below it.
// Every interval keeps two sums per database: the additions (s) and the removals (c). When
// reverse palindromes are counted apart, the same is done for 2N occurrences (the 2N previous
// occurrences of each unit are kept), into two more sums per database. The
// interval where rank j meets the rank k of the step is the deepest one on the stack whose
// first rank is at most j.
//
// What is registered is exact for every interval that lies within the ranks a walk has seen;
// where a walk covers a chunk of ranks only, the intervals that reach beyond it are all
// shallow (the chunks are cut where the LCP is at most the shallow depth), and their
// frequencies are taken from a table of the short strings instead.
//
// M > 0: a fixed number of databases (the common two); 0: given at run time. Index: the suffix
// array's element type (int32_t, or int64_t past its reach). Sink: where the lines go. Hooks:
// the walker that runs the walk, which provides
//   static constexpr bool kChunked: the walk covers a chunk of the steps, not all of them;
//   void after_line(): called after each line written;
// and for a chunk
//   void first_step(Index k, Index lcp, int db, int lc): the chunk's first step k, whose pops
//     reach below the chunk (db: the database of the leaf examined in it, or -1 for none);
//   void bottom_pop(Index k, Index lcp, Index h, int lc, const Index* counts): the chunk's bottom
//     interval closes at step k; its parent and its full counts are below the chunk.
template <int M, class Index, class Sink, class Hooks>
class IntervalWalk {
 public:
  using Frame = interval_walk::Frame<Index>;
  using Lines = LineWriter<Index>;

  // strings: the string numbers (null when the units are files); shallow: the table of the
  // short strings (null: none).
  IntervalWalk(const TraversalInput& in, const TraversalRules& rules, Sink& out,
               const StringNumbers* strings, const ShallowCounts* shallow, bool whole)
      : in_(in),
        SA_(suffixes<Index>(in)),
        n_(static_cast<Index>(in.n)),
        pred_(rules.ranges, rules.support, rules.growth, rules.entropy, in.db_units),
        lines_(in, rules),
        maximal_(rules.maximal),
        out_(out),
        m_(M > 0 ? M : static_cast<int>(in.db_start.size()) - 1),
        stride_(count_stride(in, rules)),
        palindromes_(palindromes_apart(in, rules)),
        middle_(in.db_start[1]),
        strings_(strings),
        shallow_(shallow),
        shallow_depth_(shallow ? shallow->depth() : 0),
        keep_(static_cast<int>(std::min<int64_t>(std::max<int64_t>(rules.min_count, 1), in.n))),
        leaf_weight_(keep_ == 1 ? 1 : 0),
        lasts_(whole
                   ? (in.unit_start ? static_cast<long long>(in.unit_start->size()) : in.units + 1)
                   : 0,
               palindromes_ ? 2 * keep_ : keep_, whole) {
    // The frequencies, then those of the palindromes.
    freq_.resize(2 * static_cast<size_t>(m_));
    // A leaf's frequencies are 1 in its own database and 0 elsewhere (all 0 when a unit must
    // hold a string more than once), so whether a leaf passes depends on its database alone.
    const std::vector<long long> zero(static_cast<size_t>(m_), 0);
    for (int d = 0; d < m_; ++d)
      leaf_passes_.push_back(leaf_weight_ ? pred_.once_in_passes(d) : pred_.passes(zero.data()));
    read_leaves_ = rules.maximal;
    for (int d = 0; d < m_; ++d)
      read_leaves_ = read_leaves_ || leaf_passes_[static_cast<size_t>(d)];
    frames_.resize(1024);
    counts_.resize(frames_.size() * static_cast<size_t>(stride_));
  }

 protected:
  int databases() const { return M > 0 ? M : m_; }

  int db_of(Index p) const {
    if (M == 2) return p >= middle_ ? 1 : 0;
    int d = 0;
    while (d + 1 < m_ && p >= in_.db_start[static_cast<size_t>(d) + 1]) ++d;
    return d;
  }

  // The byte before position p as a left context.
  int left_byte(Index p) const {
    return !maximal_ || p == 0 || in_.t[p - 1] == 1 ? kDistinct : in_.t[p - 1];
  }

  void start_stack(const Frame& bottom) {
    top_ = 0;
    frames_[0] = bottom;
    std::fill(counts_.begin(), counts_.begin() + stride_, 0);
  }

  // Steps from .. to - 1 on the stack; in a chunk, from is its first step.
  void walk(Index from, Index to) {
    if (palindromes_) {
      walk_counting<4>(from, to);
    } else {
      walk_counting<2>(from, to);
    }
  }

  // The walk with F sums per database and interval (see count_stride), fixed for the common
  // two databases.
  template <int F>
  void walk_counting(Index from, Index to) {
    Hooks& hooks = static_cast<Hooks&>(*this);
    const Index n = n_;
    const unsigned char* t = in_.t;
    const Index* SA = SA_;
    const NarrowLCP& LCP = *in_.LCP;
    // The entry of rank k of the LCP array.
    const auto lcp_at = [n, SA, &LCP](Index k) -> Index {
      return k == 0 || k == n ? -1 : static_cast<Index>(LCP.at_rank(k, SA[k]));
    };
    // s[0..m), then c[0..m) (and the same for 2N occurrences)
    const int stride = M > 0 ? F * M : stride_;
    const int weight = leaf_weight_;
    std::vector<Frame>& frames = frames_;
    std::vector<Index>& counts = counts_;
    int top = top_;
    const Index held_end = in_.held_end > 0 ? static_cast<Index>(in_.held_end) : n;
    std::vector<Index> olds(static_cast<size_t>(stride));
    const bool read_leaves = read_leaves_;
    // The entries of the steps' ranks, gathered a window ahead: the array in text order is
    // read at random, and a loop that does nothing else keeps many of those reads in flight.
    // (Values held in rank order are read in order as they are.)
    const bool gather = !LCP.in_rank_order();
    std::vector<Index>& window = window_;
    if (gather) window.resize(static_cast<size_t>(kWindow));
    Index window_begin = from, window_end = from;
    const auto next_lcp = [&](Index k) -> Index {
      if (!gather) return lcp_at(k);
      if (k >= window_end) {
        window_begin = k;
        // (In 64 bits: a rank near the top of Index must not overflow.)
        window_end = static_cast<Index>(std::min<int64_t>(to, int64_t{k} + kWindow));
        const int64_t fetch_end = int64_t{held_end} - kGatherAhead;
        // Values kept aside (long repeats) are fetched in the first pass and read in a second.
        std::vector<std::pair<size_t, size_t>>& aside = aside_;
        aside.clear();
        for (Index i = k; i < window_end; ++i) {
          if (i < fetch_end) LCP.prefetch(SA[i + kGatherAhead]);
          const size_t slot = static_cast<size_t>(i - k);
          TextPos v = -1;
          size_t at;
          if (i != 0 && i != n && !LCP.entry_value(SA[i], &v, &at)) aside.emplace_back(slot, at);
          window[slot] = static_cast<Index>(v);
        }
        for (const auto& a : aside)
          window[a.first] =
              static_cast<Index>(LCP.aside_value(a.second, SA[k + static_cast<Index>(a.first)]));
      }
      return window[static_cast<size_t>(k - window_begin)];
    };
    Index k = from;
    if constexpr (Hooks::kChunked) {
      // The chunk's first step: the leaf before it has the depth of the spine's top,
      // LCP[k - 1], above it, and the step's pops reach into the spine.
      const Index lcp = lcp_at(k);
      int what = -1, lc = kDistinct;
      lasts_.clear();
      if (k - 1 == in_.unheld_rank) {
        // The rank before belongs to an earlier walk: its leaf and the intervals closed at
        // this step are written there.
        lc = in_.unheld_lc;
      } else if (k >= 2) {
        const Index p = SA[k - 1];
        what = db_of(p);
        lc = left_byte(p);
        olds[static_cast<size_t>(what)] = weight;
        leaf(k, p, what, std::max(lcp_at(k - 1), lcp), lc);
        // The walk's registrations reach back to the rank before its first step.
        meet<F>(k - 1, unit_of(p), 0, 0);
      }
      hooks.first_step(k, lcp, what, lc);
      top = 1;
      frames[1] = Frame{k - 1, lcp, lc};
      std::copy(olds.begin(), olds.end(), counts.begin() + stride);
      if (k < n) meet<F>(k, unit_of(SA[k]), db_of(SA[k]), top);
      ++k;
    }
    for (; k < to; ++k) {
      const Index lcp = next_lcp(k);
      Index left = k - 1;
      int old_lc = kDistinct;
      std::fill(olds.begin(), olds.end(), 0);
      if (k >= 2) {
        // The leaf of rank k - 1: its depth is the length of its suffix with the terminator,
        // and no repeat is ever registered in it, so it is examined without a push.
        const Index p = SA[k - 1];
        // The text bytes of the leaves to come are read at random: ask for them early.
        if (k + 16 < held_end) {
          const Index ahead = SA[k + 16];
          if (read_leaves) __builtin_prefetch(t + ahead);
          if (strings_) strings_->prefetch(ahead);
        }
        const int d = db_of(p);
        const int lc = left_byte(p);
        Index h_parent;
        Frame& f = frames[static_cast<size_t>(top)];
        if (f.h >= lcp) {
          counts[static_cast<size_t>(top * stride + d)] += weight;
          f.lc = join(f.lc, lc);
          h_parent = f.h;
        } else {
          h_parent = lcp;
        }
        olds[static_cast<size_t>(d)] = weight;
        old_lc = lc;
        leaf(k, p, d, h_parent, lc);
      }
      while (lcp < frames[static_cast<size_t>(top)].h) {
        const Frame node = frames[static_cast<size_t>(top)];
        const Index* nc = &counts[static_cast<size_t>(top * stride)];
        --top;
        std::copy(nc, nc + stride, olds.begin());
        old_lc = node.lc;
        left = node.l;
        if constexpr (Hooks::kChunked) {
          if (top == 0) {
            // The chunk's bottom interval: its parent and its full counts are below the chunk.
            hooks.bottom_pop(k, lcp, node.h, node.lc, nc);
            break;
          }
        }
        Frame& parent = frames[static_cast<size_t>(top)];
        Index h_parent;
        if (parent.h >= lcp) {
          Index* pc = &counts[static_cast<size_t>(top * stride)];
          for (int e = 0; e < stride; ++e) pc[e] += nc[e];
          parent.lc = join(parent.lc, node.lc);
          h_parent = parent.h;
        } else {
          h_parent = lcp;
        }
        examine(node, nc, k, h_parent);
      }
      if (frames[static_cast<size_t>(top)].h < lcp) {
        if (static_cast<size_t>(++top) == frames.size()) {
          frames.resize(2 * frames.size());
          counts.resize(frames.size() * static_cast<size_t>(stride));
        }
        frames[static_cast<size_t>(top)] = Frame{left, lcp, old_lc};
        std::copy(olds.begin(), olds.end(), counts.begin() + top * stride);
      }
      if (k < n) {
        const Index p = SA[k];
        meet<F>(k, unit_of(p), db_of(p), top);
      }
    }
    top_ = top;
  }

  // The unit that holds text position p.
  int unit_of(Index p) const {
    if (strings_) return (*strings_)(p);
    const std::vector<TextPos>& start = *in_.unit_start;
    return static_cast<int>(std::upper_bound(start.begin(), start.end(), p) - start.begin()) - 1;
  }

  // The deepest interval on the stack (frames_[0 .. top]) whose first rank is at most j.
  int holder(Index j, int top) const {
    const Frame* f = frames_.data();
    if (f[top].l <= j) return top;
    int lo = 0, hi = top;  // f[lo].l <= j < f[hi].l
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (f[mid].l <= j) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  // The suffix of rank k, of unit u in database d, meets its earlier occurrences in u; top:
  // the stack's top at step k, or 0 to note the rank only.
  template <int F>
  void meet(Index k, int u, int d, int top) {
    Index* e = lasts_.of(u);
    Index* counts = counts_.data();
    const int stride = M > 0 ? F * M : stride_;
    const int m = databases();
    if (keep_ == 1) {
      const Index j = e[0];
      e[0] = k;
      if (j != 0 && top > 0) counts[holder(j, top) * stride + m + d] += 1;
      return;
    }
    // The ring of the last K ranks, K = N, or 2N when palindromes are counted apart: e[pos] is
    // the K-th previous occurrence, e[pos + 1] (around the ring) the (K-1)-th.
    const int N = keep_;
    const int K = F == 4 ? 2 * N : N;
    const int pos = static_cast<int>(e[K]);
    const auto wrap = [K](int i) { return i >= K ? i - K : i; };
    const int at_n = F == 4 ? wrap(pos + N) : pos;
    const Index jn = e[at_n];             // the N-th previous occurrence
    const Index jn1 = e[wrap(at_n + 1)];  // the (N-1)-th
    e[K] = wrap(pos + 1);
    if (F == 4) {
      const Index j2n = e[pos], j2n1 = e[wrap(pos + 1)];  // the 2N-th and (2N-1)-th
      e[pos] = k;
      if (top == 0) return;
      if (j2n1 != 0) counts[holder(j2n1, top) * stride + 2 * m + d] += 1;
      if (j2n != 0) counts[holder(j2n, top) * stride + 3 * m + d] += 1;
    } else {
      e[pos] = k;
      if (top == 0) return;
    }
    if (jn1 != 0) counts[holder(jn1, top) * stride + d] += 1;
    if (jn != 0) counts[holder(jn, top) * stride + m + d] += 1;
  }

  // The leaf of rank k - 1, at text position p in database d, below an interval of depth
  // h_parent.
  void leaf(Index k, Index p, int d, Index h_parent, int lc) {
    const bool passes = leaf_passes_[static_cast<size_t>(d)];
    if (passes && in_.t[p + h_parent] > 1) {
      const int m = databases();
      for (int e = 0; e < m; ++e)
        freq_[static_cast<size_t>(e)] = freq_[static_cast<size_t>(m + e)] =
            e == d ? leaf_weight_ : 0;  // a leaf's string occurs once
      report(k - 1, k, h_parent, n_ - p, lc, passes, passes);
    }
  }

  // A popped interval with counts nc, the ranks node.l .. k - 1. Its strings are read at its
  // last rank, which a walk of one partition always holds.
  void examine(const Frame& node, const Index* nc, Index k, Index h_parent) {
    const int m = databases();
    const unsigned char* s = in_.t + SA_[k - 1];
    long long* freq = freq_.data();
    if (node.h <= shallow_depth_ && node.h >= 1) {
      shallow_->frequencies(s, static_cast<int>(node.h), freq);
    } else if (const PrefixCounts* across =
                   node.h > shallow_depth_ ? spanning(node.l, k) : nullptr) {
      across->frequencies(node.h, freq);
    } else {
      for (int e = 0; e < m; ++e) freq[e] = nc[e] - nc[m + e];
      if (palindromes_) {
        for (int e = 0; e < m; ++e) freq[m + e] = nc[2 * m + e] - nc[3 * m + e];
      }
    }
    if (h_parent < 0) return;
    // The text is read only for an interval that passes: its bytes are far apart.
    const bool passes = pred_.passes(freq);
    const bool palindromes_pass = palindromes_ ? pred_.passes(freq + m) : passes;
    if ((passes || palindromes_pass) && s[h_parent] > 1)
      report(node.l, k, h_parent, node.h, node.lc, passes, palindromes_pass);
  }

  // The counts of an interval of the ranks l .. k - 1, deeper than the short-string table,
  // that reaches across the first rank of a partition (null: it does not). Such an interval
  // closes in the walk of the partition after that rank, or at the first step of the next one.
  const PrefixCounts* spanning(Index l, Index k) const {
    const PrefixCounts* c = in_.spanning;
    if (!c || l >= c->rank) return nullptr;
    if (k - 1 < c->rank) c = in_.spanning_before;
    return c && l < c->rank ? c : nullptr;
  }

  // Reports with the frequencies in freq_ (those of the palindromes next, when counted apart),
  // of which passes and palindromes_pass say whether they pass.
  void report(Index l, Index k, Index h_parent, Index h, int lc, bool passes,
              bool palindromes_pass) {
    Hooks& hooks = static_cast<Hooks&>(*this);
    const long long* freq = freq_.data();
    const StringFrequencies f{freq, passes, palindromes_ ? freq + databases() : freq,
                              palindromes_pass};
    lines_.report(out_, l, k, h_parent, h, lc == kDistinct, f, [&hooks] { hooks.after_line(); });
  }

  const TraversalInput& in_;
  const Index* const SA_;
  const Index n_;
  const StringPredicates pred_;
  Lines lines_;
  const bool maximal_;
  Sink& out_;
  const int m_;
  const int stride_;
  const bool palindromes_;         // their frequencies are counted apart
  const TextPos middle_;           // first position of database 2
  std::vector<long long> freq_;    // frequencies of the interval being examined, then those of
                                   // its palindromes
  std::vector<bool> leaf_passes_;  // by database
  bool read_leaves_ = false;       // the leaves' text bytes are read
  const StringNumbers* const strings_;
  const ShallowCounts* const shallow_;
  const int shallow_depth_;
  const int keep_;         // min_count: the previous occurrences of each unit kept
  const int leaf_weight_;  // what a suffix adds to its leaf: 1 for keep_ 1, else 0
  // Ranks whose LCP entries are gathered at once, and how far ahead of them the gathering
  // fetches.
  static constexpr int64_t kWindow = 2048;
  static constexpr int kGatherAhead = 32;
  std::vector<Index> window_;
  std::vector<std::pair<size_t, size_t>> aside_;  // a window's slots with values kept aside
  UnitLasts<Index> lasts_;
  // The stack: frames_[0 .. top_] with their counts.
  std::vector<Frame> frames_;
  std::vector<Index> counts_;
  int top_ = 0;
};

// The whole walk on one thread, written to out as it goes.
template <int M, class Index>
class SequentialWalk : public IntervalWalk<M, Index, OutputWriter, SequentialWalk<M, Index>> {
  using Base = IntervalWalk<M, Index, OutputWriter, SequentialWalk<M, Index>>;
  using Frame = typename Base::Frame;
  friend Base;

 public:
  static constexpr bool kChunked = false;

  SequentialWalk(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                 const StringNumbers* strings)
      : Base(in, rules, out, strings, nullptr, true) {}

  void run() {
    this->start_stack(Frame{0, -1, kDistinct});
    this->walk(1, this->n_ + 1);
  }

 private:
  void after_line() {}
  void first_step(Index, Index, int, int) {}
  void bottom_pop(Index, Index, Index, int, const Index*) {}
};

}  // namespace interval_walk

#endif
