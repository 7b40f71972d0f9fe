// The bottom-up walk of the LCP intervals with a stack of interval records, each with its
// suffix and repeat counts per database: works out every interval's frequencies and hands the
// intervals (and the leaves) that pass the predicates to the line writer.
#ifndef STRMINE_INTERVALWALK_H
#define STRMINE_INTERVALWALK_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "IntervalTraversal.h"
#include "LineWriter.h"
#include "RepeatCounts.h"
#include "StringPredicates.h"

namespace interval_walk {

const int kDistinct = -1;  // left context: the occurrences are not all preceded by one byte

// An interval on the stack; its counts are kept beside it, 2 * databases ints per interval.
struct Frame {
  int l;   // rank of the interval's first suffix
  int h;   // depth; -1 for the root
  int lc;  // the byte before all its suffixes, or kDistinct
};

// The left context of the union of two sets of suffixes.
inline int join(int a, int b) {
  return a == b ? a : kDistinct;
}

// M > 0: a fixed number of databases (the common two); 0: given at run time. Sink: where the
// lines go. Hooks: the walker that runs the walk, which provides
//   static constexpr bool kChunked: the walk covers a chunk of the steps, not all of them;
//   void after_line(): called after each line written;
// and for a chunk
//   void first_step(int k, int lcp, int db, int lc): the chunk's first step k, whose pops reach
//     below the chunk (db: the database of the leaf examined in it, or -1 for none);
//   void bottom_pop(int k, int lcp, int h, int lc, const int* counts): the chunk's bottom
//     interval closes at step k; its parent and its full counts are below the chunk.
template <int M, class Sink, class Hooks>
class IntervalWalk {
 public:
  IntervalWalk(const TraversalInput& in, const TraversalRules& rules, Sink& out)
      : in_(in),
        pred_(rules.ranges, rules.support, rules.growth, rules.entropy, in.db_units),
        lines_(in, rules),
        maximal_(rules.maximal),
        out_(out),
        m_(M > 0 ? M : static_cast<int>(in.db_start.size()) - 1),
        stride_(2 * m_),
        middle_(in.db_start[1]) {
    freq_.resize(static_cast<size_t>(m_));
    read_leaves_ = rules.maximal;
    for (int d = 0; d < m_; ++d) read_leaves_ = read_leaves_ || pred_.once_in_passes(d);
    frames_.resize(1024);
    counts_.resize(frames_.size() * static_cast<size_t>(stride_));
  }

 protected:
  int databases() const { return M > 0 ? M : m_; }

  int db_of(int p) const {
    if (M == 2) return p >= middle_ ? 1 : 0;
    int d = 0;
    while (d + 1 < m_ && p >= in_.db_start[static_cast<size_t>(d) + 1]) ++d;
    return d;
  }

  // The byte before position p as a left context.
  int left_byte(int p) const {
    return !maximal_ || p == 0 || in_.t[p - 1] == 1 ? kDistinct : in_.t[p - 1];
  }

  void start_stack(const Frame& bottom) {
    top_ = 0;
    frames_[0] = bottom;
    std::fill(counts_.begin(), counts_.begin() + stride_, 0);
  }

  // Steps from .. to - 1 on the stack; in a chunk, from is its first step.
  void walk(int from, int to) {
    Hooks& hooks = static_cast<Hooks&>(*this);
    const int n = in_.n;
    const unsigned char* t = in_.t;
    const int* SA = in_.SA;
    const int* LCP = in_.LCP;
    const int m = databases();
    std::vector<RepeatCounts::Reader> repeats;
    for (int d = 0; d < m; ++d)
      repeats.emplace_back((*in_.repeats)[static_cast<size_t>(d)], static_cast<unsigned>(from));
    const int stride = 2 * m;  // s[0..m), then c[0..m)
    std::vector<Frame>& frames = frames_;
    std::vector<int>& counts = counts_;
    int top = top_;
    std::vector<int> olds(static_cast<size_t>(stride));
    const bool read_leaves = read_leaves_;
    int k = from;
    if constexpr (Hooks::kChunked) {
      // The chunk's first step: the leaf before it has the depth of the spine's top,
      // LCP[k - 1], above it, and the step's pops reach into the spine.
      const int lcp = LCP[k];
      int what = -1, lc = kDistinct;
      if (k >= 2) {
        const int p = SA[k - 1];
        what = db_of(p);
        lc = left_byte(p);
        olds[static_cast<size_t>(what)] = 1;
        leaf(k, p, what, std::max(LCP[k - 1], lcp), lc);
      }
      hooks.first_step(k, lcp, what, lc);
      top = 1;
      frames[1] = Frame{k - 1, lcp, lc};
      std::copy(olds.begin(), olds.end(), counts.begin() + stride);
      int* tc = &counts[static_cast<size_t>(stride + m)];
      for (int e = 0; e < m; ++e)
        tc[e] += repeats[static_cast<size_t>(e)].take(static_cast<unsigned>(k));
      ++k;
    }
    for (; k < to; ++k) {
      const int lcp = LCP[k];
      int left = k - 1;
      int old_lc = kDistinct;
      std::fill(olds.begin(), olds.end(), 0);
      if (k >= 2) {
        // The leaf of rank k - 1: its depth is the length of its suffix with the terminator,
        // and no repeat is ever registered in it, so it is examined without a push.
        const int p = SA[k - 1];
        // The text bytes of the leaves to come are read at random: ask for them early.
        if (read_leaves && k + 16 < n) __builtin_prefetch(t + SA[k + 16]);
        const int d = db_of(p);
        const int lc = left_byte(p);
        int h_parent;
        Frame& f = frames[static_cast<size_t>(top)];
        if (f.h >= lcp) {
          counts[static_cast<size_t>(top * stride + d)] += 1;
          f.lc = join(f.lc, lc);
          h_parent = f.h;
        } else {
          h_parent = lcp;
        }
        olds[static_cast<size_t>(d)] = 1;
        old_lc = lc;
        leaf(k, p, d, h_parent, lc);
      }
      while (lcp < frames[static_cast<size_t>(top)].h) {
        const Frame node = frames[static_cast<size_t>(top)];
        const int* nc = &counts[static_cast<size_t>(top * stride)];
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
        int h_parent;
        if (parent.h >= lcp) {
          int* pc = &counts[static_cast<size_t>(top * stride)];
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
      int* tc = &counts[static_cast<size_t>(top * stride + m)];
      for (int e = 0; e < m; ++e)
        tc[e] += repeats[static_cast<size_t>(e)].take(static_cast<unsigned>(k));
    }
    top_ = top;
  }

  // The leaf of rank k - 1, at text position p in database d, below an interval of depth
  // h_parent.
  void leaf(int k, int p, int d, int h_parent, int lc) {
    if (pred_.once_in_passes(d) && in_.t[p + h_parent] > 1) {
      for (int e = 0; e < databases(); ++e) freq_[static_cast<size_t>(e)] = e == d ? 1 : 0;
      report(k - 1, k, h_parent, in_.n - p, lc);
    }
  }

  // A popped interval with counts nc, the ranks node.l .. k - 1.
  void examine(const Frame& node, const int* nc, int k, int h_parent) {
    const int m = databases();
    for (int e = 0; e < m; ++e) freq_[static_cast<size_t>(e)] = nc[e] - nc[m + e];
    if (pred_.passes(freq_.data()) && in_.t[in_.SA[node.l] + h_parent] > 1)
      report(node.l, k, h_parent, node.h, node.lc);
  }

  void report(int l, int k, int h_parent, int h, int lc) {
    Hooks& hooks = static_cast<Hooks&>(*this);
    lines_.report(out_, l, k, h_parent, h, lc == kDistinct, freq_.data(),
                  [&hooks] { hooks.after_line(); });
  }

  const TraversalInput& in_;
  const StringPredicates pred_;
  LineWriter lines_;
  const bool maximal_;
  Sink& out_;
  const int m_;
  const int stride_;
  const int middle_;             // first position of database 2
  std::vector<long long> freq_;  // frequencies of the interval being examined
  bool read_leaves_ = false;     // the leaves' text bytes are read
  // The stack: frames_[0 .. top_] with their counts.
  std::vector<Frame> frames_;
  std::vector<int> counts_;
  int top_ = 0;
};

// The whole walk on one thread, written to out as it goes.
template <int M>
class SequentialWalk : public IntervalWalk<M, OutputWriter, SequentialWalk<M>> {
  using Base = IntervalWalk<M, OutputWriter, SequentialWalk<M>>;
  friend Base;

 public:
  static constexpr bool kChunked = false;

  SequentialWalk(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out)
      : Base(in, rules, out) {}

  void run() {
    this->start_stack(Frame{0, -1, kDistinct});
    this->walk(1, this->in_.n + 1);
  }

 private:
  void after_line() {}
  void first_step(int, int, int, int) {}
  void bottom_pop(int, int, int, int, const int*) {}
};

}  // namespace interval_walk

#endif
