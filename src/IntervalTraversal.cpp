#include "IntervalTraversal.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "OrderedOutput.h"
#include "ParallelFor.h"

// The parallel traversal cuts the steps 1..n into chunks and walks each chunk with a stack of
// its own, whose bottom is a sentinel below every depth. Every interval that opens and closes
// inside a chunk is then exact, and so is every interval pushed above another one of the
// chunk's. What the chunk cannot know is the stack it starts on (the spine: the intervals open
// at its first step). That matters only at the chunk's bottom interval, which is always a
// prefix minimum of LCP from the chunk's first step: it may extend an interval of the spine,
// and when it closes, spine intervals close after it in the same step. Such a step is kept as
// a hole in the chunk's output. When the chunk's turn comes (every chunk before it is
// written), the spine is known: the holes are filled by the sequential algorithm's own steps
// on the spine, the output is written, and the chunk's final stack (its bottom interval
// joined with the spine intervals it extends) becomes the next chunk's spine. A chunk that
// holds the turn fills its holes as it meets them.

namespace {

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

// Writes a number in decimal.
template <class Sink>
void put_number(Sink& out, long long v) {
  char buf[24];
  int k = 0;
  do {
    buf[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (k > 0) out.put(buf[--k]);
}

// A chunk's output while it is not written yet: whole lines in a growing buffer.
class ChunkSink {
 public:
  void write(const void* s, size_t len) {
    if (used_ + len > size_) grow(used_ + len);
    memcpy(buf_.get() + used_, s, len);
    used_ += len;
  }
  void put(char c) {
    if (used_ == size_) grow(used_ + 1);
    buf_[used_++] = c;
  }
  void end_line() { put('\n'); }
  const char* data() const { return buf_.get(); }
  size_t used() const { return used_; }
  void clear() { used_ = 0; }
  void swap(ChunkSink& o) {
    std::swap(buf_, o.buf_);
    std::swap(size_, o.size_);
    std::swap(used_, o.used_);
  }

 private:
  void grow(size_t need) {
    const size_t size = std::max<size_t>({need, 2 * size_, 4096});
    std::unique_ptr<char[]> b(new char[size]);
    if (used_ > 0) memcpy(b.get(), buf_.get(), used_);
    buf_ = std::move(b);
    size_ = size;
  }

  std::unique_ptr<char[]> buf_;
  size_t size_ = 0, used_ = 0;
};

// Intervals in stack order with their counts.
struct Stack {
  std::vector<Frame> frames;
  std::vector<int> counts;
};

// A step at which a chunk's bottom interval meets the spine. what is kBottomPop when the
// bottom interval (of depth h and left context lc, its counts beside the hole) closes, else the
// chunk's first step: the database of the leaf examined in it (left context lc), or kNoLeaf.
struct Hole {
  size_t at;  // output bytes of the chunk before the hole
  int k, lcp, what, h, lc;
};
const int kBottomPop = -1, kNoLeaf = -2;

// A chunk done before its turn, kept for the chunk before it to finish.
struct Parked {
  ChunkSink text;
  std::vector<Hole> holes;
  std::vector<int> hole_counts;
  Stack end;  // the chunk's final stack without its sentinel
  size_t bytes() const {
    return text.used() + holes.size() * sizeof(Hole) +
           (hole_counts.size() + end.counts.size()) * sizeof(int) +
           end.frames.size() * sizeof(Frame);
  }
};

// What the chunks of a parallel traversal share.
class Chunks {
 public:
  // Steps 1 .. n in chunks of longest steps up to shortest, each keeping up to buffer bytes.
  Chunks(OutputWriter& o, int n, int longest, int shortest, size_t buffer, size_t park_limit)
      : out(o), cap(buffer), order(park_limit), n_(n), longest_(longest), shortest_(shortest) {}

  // The next chunk, steps kb .. ke - 1; false when none is left. Chunks are handed out in
  // order. Their length follows the output written so far: a chunk should end before it
  // has written half its buffer, so that it seldom waits for its turn.
  bool next(size_t* c, int* kb, int* ke) {
    std::lock_guard<std::mutex> lock(mu_);
    if (step_ > n_ || failed.load(std::memory_order_relaxed)) return false;
    long long length = longest_;
    if (bytes_ > 0) {
      const double per_step = static_cast<double>(bytes_) / static_cast<double>(steps_);
      length = std::min<long long>(length, static_cast<long long>(cap / 2 / per_step) + 1);
    }
    length = std::max<long long>(length, shortest_);
    *c = chunks_++;
    *kb = step_;
    *ke = static_cast<int>(std::min<long long>(n_ + 1LL, step_ + length));
    step_ = *ke;
    return true;
  }
  // A chunk of the given steps has written the given bytes.
  void done(int steps, size_t bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    steps_ += steps;
    bytes_ += bytes;
  }

  void park(size_t c, std::unique_ptr<Parked> p) {
    std::lock_guard<std::mutex> lock(mu_);
    parked_[c] = std::move(p);
  }
  std::unique_ptr<Parked> unpark(size_t c) {
    std::lock_guard<std::mutex> lock(mu_);
    std::unique_ptr<Parked> p = std::move(parked_[c]);
    parked_.erase(c);
    return p;
  }

  OutputWriter& out;
  const size_t cap;  // output bytes (and holes) a chunk keeps before it waits for its turn
  OrderedOutput order;
  Stack spine;  // the stack at the first step of the chunk whose turn it is
  std::atomic<bool> failed{false};

 private:
  std::mutex mu_;
  const int n_, longest_, shortest_;
  int step_ = 1;  // first step of the next chunk
  size_t chunks_ = 0;
  long long steps_ = 0;                               // of the chunks done
  size_t bytes_ = 0;                                  // written by them
  std::map<size_t, std::unique_ptr<Parked>> parked_;  // by chunk
};

// Thrown in a chunk to stop it when the traversal has been given up.
struct Abandoned {};

// M > 0: a fixed number of databases (the common two); 0: given at run time. Writes to an
// OutputWriter (the whole traversal on one thread) or to a ChunkSink (chunks).
template <int M, class Sink>
class Walker {
  static constexpr bool kChunked = std::is_same<Sink, ChunkSink>::value;

 public:
  Walker(const TraversalInput& in, const TraversalRules& rules, Sink& out, Chunks* chunks = nullptr)
      : in_(in),
        rules_(rules),
        out_(out),
        chunks_(chunks),
        m_(M > 0 ? M : static_cast<int>(in.db_start.size()) - 1),
        stride_(2 * m_),
        middle_(in.db_start[1]) {
    for (int d = 0; d < m_; ++d) {
      lo_.push_back(rules.ranges[static_cast<size_t>(d)].min);
      hi_.push_back(rules.ranges[static_cast<size_t>(d)].max);
    }
    freq_.resize(static_cast<size_t>(m_));
    plain_ranges_ = rules.support < 0 && rules.growth < 0 && rules.entropy < 0;
    if (rules.sample_counts) sample_hits_.assign(in.sample_name->size(), 0);
    // A leaf's frequencies are 1 in its own database and 0 elsewhere, so whether a leaf passes
    // depends on its database alone.
    for (int d = 0; d < m_; ++d) {
      for (int e = 0; e < m_; ++e) freq_[static_cast<size_t>(e)] = e == d ? 1 : 0;
      leaf_passes_.push_back(passes());
    }
    read_leaves_ = rules.maximal;
    for (bool ok : leaf_passes_) read_leaves_ = read_leaves_ || ok;
    frames_.resize(1024);
    counts_.resize(frames_.size() * static_cast<size_t>(stride_));
    node_counts_.resize(static_cast<size_t>(stride_));
    base_counts_.resize(static_cast<size_t>(stride_));
  }

  // The whole traversal.
  void run() {
    start_stack(Frame{0, -1, kDistinct});
    walk(1, in_.n + 1);
  }

  // Chunk c of a parallel traversal, steps kb .. ke - 1.
  void run_chunk(size_t c, int kb, int ke) {
    chunk_ = c;
    written_ = 0;
    exact_ = chunks_->order.has_turn(c);
    holes_.clear();
    hole_counts_.clear();
    start_stack(Frame{kb - 1, INT_MIN, kDistinct});
    walk(kb, ke);
    chunks_->done(ke - kb, written_ + out_.used());
    if (!exact_) {
      std::unique_ptr<Parked> p(new Parked);
      p->text.swap(out_);
      p->holes.swap(holes_);
      p->hole_counts.swap(hole_counts_);
      p->end.frames.assign(frames_.begin() + 1, frames_.begin() + top_ + 1);
      p->end.counts.assign(counts_.begin() + stride_, counts_.begin() + (top_ + 1) * stride_);
      const size_t bytes = p->bytes();
      chunks_->park(c, std::move(p));
      if (chunks_->order.park(c, bytes)) return;
      finish_kept(c);
      pass_turn(c);
      return;
    }
    flush();
    join_spine(&frames_[1], &counts_[static_cast<size_t>(stride_)], top_);
    pass_turn(c);
  }

 private:
  int databases() const { return M > 0 ? M : m_; }

  int db_of(int p) const {
    if (M == 2) return p >= middle_ ? 1 : 0;
    int d = 0;
    while (d + 1 < m_ && p >= in_.db_start[static_cast<size_t>(d) + 1]) ++d;
    return d;
  }

  // The byte before position p as a left context.
  int left_byte(int p) const {
    return !rules_.maximal || p == 0 || in_.t[p - 1] == 1 ? kDistinct : in_.t[p - 1];
  }

  void start_stack(const Frame& bottom) {
    top_ = 0;
    frames_[0] = bottom;
    std::fill(counts_.begin(), counts_.begin() + stride_, 0);
  }

  // Steps from .. to - 1 on the stack; in a chunk, from is its first step.
  void walk(int from, int to) {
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
    if constexpr (kChunked) {
      // The chunk's first step: the leaf before it has the depth of the spine's top,
      // LCP[k - 1], above it, and the step's pops reach into the spine.
      const int lcp = LCP[k];
      int what = kNoLeaf, lc = kDistinct;
      if (k >= 2) {
        const int p = SA[k - 1];
        what = db_of(p);
        lc = left_byte(p);
        olds[static_cast<size_t>(what)] = 1;
        leaf(k, p, what, std::max(LCP[k - 1], lcp), lc);
      }
      meet_spine(Hole{out_.used(), k, lcp, what, 0, lc}, nullptr);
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
        if constexpr (kChunked) {
          if (top == 0) {
            // The chunk's bottom interval: its parent and its full counts are in the spine.
            meet_spine(Hole{out_.used(), k, lcp, kBottomPop, node.h, node.lc}, nc);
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
    if (leaf_passes_[static_cast<size_t>(d)] && in_.t[p + h_parent] > 1) {
      for (int e = 0; e < databases(); ++e) freq_[static_cast<size_t>(e)] = e == d ? 1 : 0;
      report(k - 1, k, h_parent, in_.n - p, lc);
    }
  }

  // A popped interval with counts nc, the ranks node.l .. k - 1.
  void examine(const Frame& node, const int* nc, int k, int h_parent) {
    const int m = databases();
    for (int e = 0; e < m; ++e) freq_[static_cast<size_t>(e)] = nc[e] - nc[m + e];
    if (passes() && in_.t[in_.SA[node.l] + h_parent] > 1)
      report(node.l, k, h_parent, node.h, node.lc);
  }

  // A hole: filled at once when the chunk holds the turn, else kept.
  void meet_spine(const Hole& hole, const int* nc) {
    if (exact_) {
      fill(hole, nc);
      return;
    }
    holes_.push_back(hole);
    if (nc) {
      hole_counts_.insert(hole_counts_.end(), nc, nc + stride_);
    } else {
      hole_counts_.resize(hole_counts_.size() + static_cast<size_t>(stride_), 0);
    }
    const size_t hole_bytes = sizeof(Hole) + sizeof(int) * static_cast<size_t>(stride_);
    if (out_.used() + holes_.size() * hole_bytes >= chunks_->cap) take_turn();
  }

  // Fills a hole on the spine: the sequential algorithm's pops of the step from the chunk's
  // bottom interval (or, at the chunk's first step, the leaf before it) down. Leaves base_*
  // with what the spine adds to the chunk's new bottom interval.
  void fill(const Hole& hole, const int* hc) {
    Stack& spine = chunks_->spine;
    const int stride = stride_;
    const int lcp = hole.lcp;
    int* nc = node_counts_.data();
    Frame node;
    bool real = hole.what == kBottomPop;
    if (real) {
      // The bottom interval with what the spine added to it.
      node = Frame{base_l_, hole.h, join(base_lc_, hole.lc)};
      for (int e = 0; e < stride; ++e) nc[e] = base_counts_[static_cast<size_t>(e)] + hc[e];
    } else {
      // The chunk's first step: the leaf, which the chunk's bottom interval already holds.
      node = Frame{hole.k - 1, 0, hole.lc};
      std::fill(nc, nc + stride, 0);
      if (hole.what >= 0) nc[hole.what] = 1;
    }
    for (;;) {
      Frame& parent = spine.frames.back();
      int* pc = &spine.counts[spine.counts.size() - static_cast<size_t>(stride)];
      if (real) examine(node, nc, hole.k, std::max(parent.h, lcp));
      if (parent.h < lcp) {
        // The next interval is pushed with the counts of this one.
        base_l_ = node.l;
        base_lc_ = node.lc;
        std::copy(nc, nc + stride, base_counts_.begin());
        break;
      }
      for (int e = 0; e < stride; ++e) pc[e] += nc[e];
      parent.lc = join(parent.lc, node.lc);
      node = parent;
      std::copy(pc, pc + stride, nc);
      spine.frames.pop_back();
      spine.counts.resize(spine.counts.size() - static_cast<size_t>(stride));
      if (node.h == lcp) {
        // The chunk's new bottom interval extends this one.
        base_l_ = node.l;
        base_lc_ = node.lc;
        std::copy(nc, nc + stride, base_counts_.begin());
        break;
      }
      real = true;
    }
    // What the chunk's new bottom interval holds of its own: the counts of the interval popped,
    // or the leaf.
    if (hole.what == kBottomPop) {
      for (int e = 0; e < stride; ++e) base_counts_[static_cast<size_t>(e)] -= hc[e];
    } else if (hole.what >= 0) {
      --base_counts_[static_cast<size_t>(hole.what)];
    }
  }

  // Pushes a chunk's final stack (without the sentinel; count intervals) on the spine, its
  // bottom interval joined with what the spine added to it.
  void join_spine(const Frame* frames, const int* counts, int count) {
    Stack& spine = chunks_->spine;
    spine.frames.push_back(Frame{base_l_, frames[0].h, join(base_lc_, frames[0].lc)});
    for (int e = 0; e < stride_; ++e)
      spine.counts.push_back(counts[e] + base_counts_[static_cast<size_t>(e)]);
    spine.frames.insert(spine.frames.end(), frames + 1, frames + count);
    spine.counts.insert(spine.counts.end(), counts + stride_, counts + count * stride_);
  }

  // Writes a kept chunk output with its holes filled; the turn is held.
  void write_kept(const ChunkSink& text, const std::vector<Hole>& holes,
                  const std::vector<int>& hole_counts) {
    OutputWriter& out = chunks_->out;
    size_t at = 0;
    for (size_t i = 0; i < holes.size(); ++i) {
      out.write_lines(text.data() + at, holes[i].at - at);
      at = holes[i].at;
      fill(holes[i], &hole_counts[i * static_cast<size_t>(stride_)]);
      flush();
    }
    out.write_lines(text.data() + at, text.used() - at);
  }

  // Waits for the chunk's turn, writes what it kept and goes on with the turn held.
  void take_turn() {
    if (!chunks_->order.wait_turn(chunk_)) throw Abandoned();
    exact_ = true;
    ChunkSink text;
    text.swap(out_);
    written_ += text.used();
    std::vector<Hole> holes;
    holes.swap(holes_);
    std::vector<int> hole_counts;
    hole_counts.swap(hole_counts_);
    // This may be in the middle of an interval's lines, whose frequencies and samples the
    // holes' intervals would overwrite.
    const std::vector<long long> freq = freq_;
    const std::vector<std::pair<size_t, long long>> hits = hits_;
    write_kept(text, holes, hole_counts);
    freq_ = freq;
    hits_ = hits;
    text.swap(out_);  // keeps the buffer
    out_.clear();
  }

  // Finishes a parked chunk (its own or another's) whose turn this walker holds.
  void finish_kept(size_t c) {
    const std::unique_ptr<Parked> p = chunks_->unpark(c);
    exact_ = true;
    write_kept(p->text, p->holes, p->hole_counts);
    join_spine(p->end.frames.data(), p->end.counts.data(), static_cast<int>(p->end.frames.size()));
  }

  // Passes the turn on, finishing the chunks parked after c.
  void pass_turn(size_t c) {
    for (size_t next = chunks_->order.pass_turn(c); next != OrderedOutput::kNone;
         next = chunks_->order.pass_turn(next))
      finish_kept(next);
  }

  // Writes the chunk's output; the turn is held.
  void flush() {
    if constexpr (kChunked) {
      written_ += out_.used();
      chunks_->out.write_lines(out_.data(), out_.used());
      out_.clear();
    }
  }

  // After each line.
  void line_done() {
    if constexpr (kChunked) {
      if (out_.used() >= chunks_->cap) {
        if (exact_) {
          flush();
        } else {
          take_turn();
        }
      }
    }
  }

  double support(int d) const {
    const long long units = in_.db_units[static_cast<size_t>(d)];
    return units > 0
               ? static_cast<double>(freq_[static_cast<size_t>(d)]) / static_cast<double>(units)
               : 0.0;
  }

  // The predicates on the frequencies in freq_.
  bool passes() const {
    const int m = databases();
    for (int d = 0; d < m; ++d) {
      const long long f = freq_[static_cast<size_t>(d)];
      if (f < lo_[static_cast<size_t>(d)] || f > hi_[static_cast<size_t>(d)]) return false;
    }
    if (plain_ranges_) return true;
    // Decimal fractions such as 0.3 are not exact in binary: a relative tolerance keeps a
    // support of exactly RHO from failing by rounding.
    const double kTol = 1e-9;
    if (rules_.support >= 0) {
      bool any = false;
      for (int d = 0; d < m && !any; ++d) any = support(d) >= rules_.support * (1 - kTol);
      if (!any) return false;
    }
    if (rules_.growth >= 0) {
      const double s1 = support(0), s2 = support(1);
      if (s2 > 0 && s1 < rules_.growth * s2 * (1 - kTol)) return false;
    }
    if (rules_.entropy >= 0) {
      double sum = 0;
      for (int d = 0; d < m; ++d) sum += support(d);
      double h = 0;
      for (int d = 0; d < m; ++d) {
        const double p = support(d) / sum;
        if (p > 0) h -= p * std::log(p);
      }
      h /= std::log(static_cast<double>(m));
      if (h > rules_.entropy + kTol) return false;
    }
    return true;
  }

  // Writes the prefixes with lengths h_parent + 1 to h of the suffix of rank l, h first cut
  // before the suffix's first separator (or the terminator); the interval is ranks l .. k - 1.
  void report(int l, int k, int h_parent, int h, int lc) {
    const unsigned char* s = in_.t + in_.SA[l];
    // Every string ends with a separator, so only a leaf's depth, which runs to the
    // terminator, is cut; an interval's depth never takes in a separator. Past max_length + 1
    // bytes the cut changes nothing that is written, and a huge string's leaves must not cost
    // its length each.
    const long long scan = rules_.max_length >= h ? h : rules_.max_length + 1;
    const void* sep = memchr(s, 1, static_cast<size_t>(scan));
    if (sep) h = static_cast<int>(static_cast<const unsigned char*>(sep) - s);
    long long lo = std::max<long long>(h_parent + 1, rules_.min_length);
    long long hi = std::min<long long>(h, rules_.max_length);
    if (rules_.maximal) {
      // Only the interval's deepest string is followed by different bytes (or ends a string);
      // it is maximal when it is also preceded by different bytes (or starts a string).
      if (lc != kDistinct || hi != h) return;
      lo = std::max<long long>(lo, h);
    }
    if (lo > hi) return;
    if (rules_.sample_counts) collect_samples(l, k);
    for (long long len = lo; len <= hi; ++len) {
      out_.write(s, static_cast<size_t>(len));
      if (rules_.counts) {
        for (int d = 0; d < databases(); ++d) {
          out_.put('\t');
          put_number(out_, freq_[static_cast<size_t>(d)]);
        }
      }
      if (rules_.sample_counts) write_samples();
      out_.end_line();
      line_done();
    }
  }

  // Occurrences of the interval's strings in each file, for ranks l .. k - 1.
  void collect_samples(int l, int k) {
    touched_.clear();
    const std::vector<int>& start = *in_.sample_start;
    for (int r = l; r < k; ++r) {
      const int p = in_.SA[r];
      const size_t s =
          static_cast<size_t>(std::upper_bound(start.begin(), start.end(), p) - start.begin()) - 1;
      if (sample_hits_[s]++ == 0) touched_.push_back(s);
    }
    std::sort(touched_.begin(), touched_.end());
    hits_.clear();
    for (size_t s : touched_) {
      hits_.emplace_back(s, sample_hits_[s]);
      sample_hits_[s] = 0;
    }
  }

  void write_samples() {
    out_.write(" |", 2);
    for (const auto& sh : hits_) {
      const std::string& name = (*in_.sample_name)[sh.first];
      out_.put(' ');
      out_.write(name.data(), name.size());
      out_.put(':');
      put_number(out_, sh.second);
    }
  }

  const TraversalInput& in_;
  const TraversalRules& rules_;
  Sink& out_;
  Chunks* const chunks_;
  const int m_;
  const int stride_;
  const int middle_;  // first position of database 2
  std::vector<long long> lo_, hi_;
  std::vector<long long> freq_;  // frequencies of the interval being examined
  bool plain_ranges_ = true;
  std::vector<bool> leaf_passes_;  // by database
  bool read_leaves_ = false;       // the leaves' text bytes are read
  std::vector<long long> sample_hits_;
  std::vector<size_t> touched_;
  std::vector<std::pair<size_t, long long>> hits_;
  // The stack: frames_[0 .. top_] with their counts.
  std::vector<Frame> frames_;
  std::vector<int> counts_;
  int top_ = 0;
  // A chunk: its number, whether it holds the turn, the holes it keeps.
  size_t chunk_ = 0;
  size_t written_ = 0;  // output bytes of the chunk no longer in its buffer
  bool exact_ = false;
  std::vector<Hole> holes_;
  std::vector<int> hole_counts_;
  // What the spine adds to the chunk's bottom interval: its first rank, left context, counts.
  int base_l_ = 0, base_lc_ = kDistinct;
  std::vector<int> base_counts_;
  std::vector<int> node_counts_;
};

// A worker's walker with its output buffer.
template <int M>
struct ChunkWalker {
  ChunkWalker(const TraversalInput& in, const TraversalRules& rules, Chunks* chunks)
      : walker(in, rules, sink, chunks) {}
  ChunkSink sink;
  Walker<M, ChunkSink> walker;
};

template <int M>
void traverse(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out) {
  const int n = in.n;
  const int grain = std::max(in.grain, 1);
  const int workers = workers_for(static_cast<size_t>(n / grain), in.threads);
  if (workers <= 1) {
    Walker<M, OutputWriter>(in, rules, out).run();
    return;
  }
  // Many more chunks than workers, so that uneven chunks balance, and shorter ones where the
  // output is dense. Each keeps up to an eighth of the text's size over the workers, so that
  // the output held stays small beside the text.
  const int longest = std::max(1, std::min(n / (16 * workers), 1 << 16));
  const int shortest = std::min(longest, 1 << 10);
  const size_t cap = in.buffer > 0
                         ? in.buffer
                         : std::min<size_t>(std::max<size_t>(n / (8 * workers), 1 << 16), 4 << 20);
  Chunks chunks(out, n, longest, shortest, cap, 2 * static_cast<size_t>(workers) * cap);
  chunks.spine.frames.push_back(Frame{0, -1, kDistinct});  // the root
  chunks.spine.counts.assign(2 * (in.db_start.size() - 1), 0);
  parallel_for(
      static_cast<size_t>(workers),
      [&](size_t, int) {
        try {
          ChunkWalker<M> w(in, rules, &chunks);
          size_t c;
          int kb, ke;
          while (chunks.next(&c, &kb, &ke)) w.walker.run_chunk(c, kb, ke);
        } catch (const std::bad_alloc&) {
          chunks.failed = true;
          chunks.order.abandon();
        } catch (const Abandoned&) {
        }
      },
      workers);
  if (chunks.failed) throw std::bad_alloc();
}

}  // namespace

void traverse_intervals(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out) {
  if (in.db_start.size() == 3) {
    traverse<2>(in, rules, out);
  } else {
    traverse<0>(in, rules, out);
  }
}
