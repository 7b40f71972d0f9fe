#include "ParallelWalk.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "IntervalWalk.h"
#include "OrderedOutput.h"
#include "ParallelFor.h"
#include "PrefixCounts.h"
#include "ProgressReporter.h"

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

using interval_walk::IntervalWalk;
using interval_walk::join;
using interval_walk::kDistinct;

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
template <class Index>
struct Stack {
  std::vector<interval_walk::Frame<Index>> frames;
  std::vector<Index> counts;
};

// A step at which a chunk's bottom interval meets the spine. what is kBottomPop when the
// bottom interval (of depth h and left context lc, its counts beside the hole) closes, else the
// chunk's first step: the database of the leaf examined in it (left context lc), or kNoLeaf.
template <class Index>
struct Hole {
  size_t at;  // output bytes of the chunk before the hole
  Index k, lcp;
  int what;
  Index h;
  int lc;
};
const int kBottomPop = -1, kNoLeaf = -2;

// A chunk done before its turn, kept for the chunk before it to finish.
template <class Index>
struct Parked {
  ChunkSink text;
  std::vector<Hole<Index>> holes;
  std::vector<Index> hole_counts;
  Stack<Index> end;  // the chunk's final stack without its sentinel
  size_t bytes() const {
    return text.used() + holes.size() * sizeof(Hole<Index>) +
           (hole_counts.size() + end.counts.size()) * sizeof(Index) +
           end.frames.size() * sizeof(interval_walk::Frame<Index>);
  }
};

// What the chunks of a parallel traversal share.
template <class Index>
class Chunks {
 public:
  // Steps first .. end - 1 in chunks of longest steps up to shortest (or more, up to the next
  // step whose LCP value is at most shallow), each keeping up to buffer bytes.
  Chunks(OutputWriter& o, Index first, Index end, Index longest, Index shortest, size_t buffer,
         size_t park_limit, const NarrowLCP* lcp, int shallow)
      : out(o),
        cap(buffer),
        order(park_limit),
        end_(end),
        longest_(longest),
        shortest_(shortest),
        lcp_(lcp),
        shallow_(shallow),
        step_(first) {}

  // The next chunk, steps kb .. ke - 1; false when none is left. Chunks are handed out in
  // order. Their length follows the output written so far: a chunk should end before it
  // has written half its buffer, so that it seldom waits for its turn.
  bool next(size_t* c, Index* kb, Index* ke) {
    std::lock_guard<std::mutex> lock(mu_);
    if (step_ >= end_ || failed.load(std::memory_order_relaxed)) return false;
    long long length = longest_;
    if (bytes_ > 0) {
      const double per_step = static_cast<double>(bytes_) / static_cast<double>(steps_);
      length = std::min<long long>(length, static_cast<long long>(cap / 2 / per_step) + 1);
    }
    length = std::max<long long>(length, shortest_);
    *c = chunks_++;
    *kb = step_;
    Index end = static_cast<Index>(std::min<long long>(end_, step_ + length));
    while (end < end_ && !lcp_->at_most(end, shallow_)) ++end;
    *ke = end;
    step_ = *ke;
    return true;
  }
  // A chunk of the given steps has written the given bytes.
  void done(Index steps, size_t bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    steps_ += steps;
    bytes_ += bytes;
  }

  void park(size_t c, std::unique_ptr<Parked<Index>> p) {
    std::lock_guard<std::mutex> lock(mu_);
    parked_[c] = std::move(p);
  }
  // A chunk has failed (memory ran out, or the output refused a write): the walk is given up,
  // and the first failure is thrown again once every worker has stopped.
  void fail(std::exception_ptr e) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!failure) failure = e;
    }
    failed = true;
    order.abandon();
  }
  std::unique_ptr<Parked<Index>> unpark(size_t c) {
    std::lock_guard<std::mutex> lock(mu_);
    std::unique_ptr<Parked<Index>> p = std::move(parked_[c]);
    parked_.erase(c);
    return p;
  }

  OutputWriter& out;
  const size_t cap;  // output bytes (and holes) a chunk keeps before it waits for its turn
  OrderedOutput order;
  Stack<Index> spine;  // the stack at the first step of the chunk whose turn it is
  std::atomic<bool> failed{false};
  std::exception_ptr failure;  // the first failure (set before failed is)

 private:
  std::mutex mu_;
  const Index end_, longest_, shortest_;
  const NarrowLCP* const lcp_;
  const int shallow_;
  Index step_;  // first step of the next chunk
  size_t chunks_ = 0;
  long long steps_ = 0;                                      // of the chunks done
  size_t bytes_ = 0;                                         // written by them
  std::map<size_t, std::unique_ptr<Parked<Index>>> parked_;  // by chunk
};

// Thrown in a chunk to stop it when the traversal has been given up.
struct Abandoned {};

// A chunk walker's output buffer, made before the walk that writes to it.
struct ChunkBuffer {
  ChunkSink sink_;
};

// A worker's walker of chunks, writing to a buffer of its own.
template <int M, class Index>
class ChunkWalker : private ChunkBuffer,
                    public IntervalWalk<M, Index, ChunkSink, ChunkWalker<M, Index>> {
  using Base = IntervalWalk<M, Index, ChunkSink, ChunkWalker<M, Index>>;
  using Frame = typename Base::Frame;
  using Hole = ::Hole<Index>;
  using Parked = ::Parked<Index>;
  using Stack = ::Stack<Index>;
  friend Base;

 public:
  static constexpr bool kChunked = true;

  ChunkWalker(const TraversalInput& in, const TraversalRules& rules, Chunks<Index>* chunks,
              const StringNumbers* strings, const ShallowCounts* shallow)
      : Base(in, rules, sink_, strings, shallow, false), chunks_(chunks) {
    node_counts_.resize(static_cast<size_t>(this->stride_));
    base_counts_.resize(static_cast<size_t>(this->stride_));
  }

  // Chunk c, steps kb .. ke - 1.
  void run_chunk(size_t c, Index kb, Index ke) {
    chunk_ = c;
    written_ = 0;
    exact_ = chunks_->order.has_turn(c);
    holes_.clear();
    hole_counts_.clear();
    this->start_stack(Frame{kb - 1, std::numeric_limits<Index>::min(), kDistinct});
    this->walk(kb, ke);
    // The units of a long chunk are not kept for the next one.
    this->lasts_.shrink(1 << 16);
    chunks_->done(ke - kb, written_ + sink_.used());
    const int stride = this->stride_;
    const int top = this->top_;
    if (!exact_) {
      std::unique_ptr<Parked> p(new Parked);
      p->text.swap(sink_);
      p->holes.swap(holes_);
      p->hole_counts.swap(hole_counts_);
      p->end.frames.assign(this->frames_.begin() + 1, this->frames_.begin() + top + 1);
      p->end.counts.assign(this->counts_.begin() + stride,
                           this->counts_.begin() + (top + 1) * stride);
      const size_t bytes = p->bytes();
      chunks_->park(c, std::move(p));
      if (chunks_->order.park(c, bytes)) return;
      finish_kept(c);
      pass_turn(c);
      return;
    }
    flush();
    join_spine(&this->frames_[1], &this->counts_[static_cast<size_t>(stride)], top);
    pass_turn(c);
  }

 private:
  // The walk's hooks.
  void first_step(Index k, Index lcp, int db, int lc) {
    meet_spine(Hole{sink_.used(), k, lcp, db >= 0 ? db : kNoLeaf, 0, lc}, nullptr);
  }
  void bottom_pop(Index k, Index lcp, Index h, int lc, const Index* nc) {
    meet_spine(Hole{sink_.used(), k, lcp, kBottomPop, h, lc}, nc);
  }
  void after_line() {
    if (sink_.used() >= chunks_->cap) {
      if (exact_) {
        flush();
      } else {
        take_turn();
      }
    }
  }

  // A hole: filled at once when the chunk holds the turn, else kept.
  void meet_spine(const Hole& hole, const Index* nc) {
    if (exact_) {
      fill(hole, nc);
      return;
    }
    const int stride = this->stride_;
    holes_.push_back(hole);
    if (nc) {
      hole_counts_.insert(hole_counts_.end(), nc, nc + stride);
    } else {
      hole_counts_.resize(hole_counts_.size() + static_cast<size_t>(stride), 0);
    }
    const size_t hole_bytes = sizeof(Hole) + sizeof(Index) * static_cast<size_t>(stride);
    if (sink_.used() + holes_.size() * hole_bytes >= chunks_->cap) take_turn();
  }

  // Fills a hole on the spine: the sequential algorithm's pops of the step from the chunk's
  // bottom interval (or, at the chunk's first step, the leaf before it) down. Leaves base_*
  // with what the spine adds to the chunk's new bottom interval.
  void fill(const Hole& hole, const Index* hc) {
    Stack& spine = chunks_->spine;
    const int stride = this->stride_;
    const Index lcp = hole.lcp;
    Index* nc = node_counts_.data();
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
      if (hole.what >= 0) nc[hole.what] = this->leaf_weight_;
    }
    for (;;) {
      Frame& parent = spine.frames.back();
      Index* pc = &spine.counts[spine.counts.size() - static_cast<size_t>(stride)];
      if (real) this->examine(node, nc, hole.k, std::max(parent.h, lcp));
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
      base_counts_[static_cast<size_t>(hole.what)] -= this->leaf_weight_;
    }
  }

  // Pushes a chunk's final stack (without the sentinel; count intervals) on the spine, its
  // bottom interval joined with what the spine added to it.
  void join_spine(const Frame* frames, const Index* counts, int count) {
    Stack& spine = chunks_->spine;
    const int stride = this->stride_;
    spine.frames.push_back(Frame{base_l_, frames[0].h, join(base_lc_, frames[0].lc)});
    for (int e = 0; e < stride; ++e)
      spine.counts.push_back(counts[e] + base_counts_[static_cast<size_t>(e)]);
    spine.frames.insert(spine.frames.end(), frames + 1, frames + count);
    spine.counts.insert(spine.counts.end(), counts + stride, counts + count * stride);
  }

  // Writes a kept chunk output with its holes filled; the turn is held.
  void write_kept(const ChunkSink& text, const std::vector<Hole>& holes,
                  const std::vector<Index>& hole_counts) {
    OutputWriter& out = chunks_->out;
    size_t at = 0;
    for (size_t i = 0; i < holes.size(); ++i) {
      out.write_lines(text.data() + at, holes[i].at - at);
      at = holes[i].at;
      fill(holes[i], &hole_counts[i * static_cast<size_t>(this->stride_)]);
      flush();
    }
    out.write_lines(text.data() + at, text.used() - at);
  }

  // Waits for the chunk's turn, writes what it kept and goes on with the turn held.
  void take_turn() {
    if (!chunks_->order.wait_turn(chunk_)) throw Abandoned();
    exact_ = true;
    ChunkSink text;
    text.swap(sink_);
    written_ += text.used();
    std::vector<Hole> holes;
    holes.swap(holes_);
    std::vector<Index> hole_counts;
    hole_counts.swap(hole_counts_);
    // This may be in the middle of an interval's lines, whose frequencies and samples the
    // holes' intervals would overwrite.
    const std::vector<long long> freq = this->freq_;
    const typename Base::Lines::Hits hits = this->lines_.hits();
    write_kept(text, holes, hole_counts);
    this->freq_ = freq;
    this->lines_.restore(hits);
    text.swap(sink_);  // keeps the buffer
    sink_.clear();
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
    written_ += sink_.used();
    chunks_->out.write_lines(sink_.data(), sink_.used());
    sink_.clear();
  }

  Chunks<Index>* const chunks_;
  // The chunk: its number, whether it holds the turn, the holes it keeps.
  size_t chunk_ = 0;
  size_t written_ = 0;  // output bytes of the chunk no longer in its buffer
  bool exact_ = false;
  std::vector<Hole> holes_;
  std::vector<Index> hole_counts_;
  // What the spine adds to the chunk's bottom interval: its first rank, left context, counts.
  Index base_l_ = 0;
  int base_lc_ = kDistinct;
  std::vector<Index> base_counts_;
  std::vector<Index> node_counts_;
};

// Walks the steps first .. end - 1 on the given spine, which it leaves as the stack after them.
template <int M, class Index>
void walk_chunks(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                 int workers, const StringNumbers* strings, const ShallowCounts& shallow,
                 Index first, Index end, Stack<Index>* spine) {
  const Index n = end - first;
  // Many more chunks than workers, so that uneven chunks balance, and shorter ones where the
  // output is dense. Each keeps up to an eighth of the text's size over the workers, so that
  // the output held stays small beside the text.
  const Index longest = std::max<Index>(1, std::min<Index>(n / (16 * workers), 1 << 16));
  const Index shortest = std::min<Index>(longest, 1 << 10);
  const size_t cap = in.buffer > 0
                         ? in.buffer
                         : std::min<size_t>(std::max<size_t>(n / (8 * workers), 1 << 16), 4 << 20);
  Chunks<Index> chunks(out, first, end, longest, shortest, cap,
                       2 * static_cast<size_t>(workers) * cap, in.LCP, shallow.depth());
  std::swap(chunks.spine, *spine);
  parallel_for(
      static_cast<size_t>(workers),
      [&](size_t, int) {
        try {
          std::unique_ptr<ChunkWalker<M, Index>> w(
              new ChunkWalker<M, Index>(in, rules, &chunks, strings, &shallow));
          size_t c;
          Index kb, ke;
          while (chunks.next(&c, &kb, &ke)) w->run_chunk(c, kb, ke);
        } catch (const Abandoned&) {
        } catch (...) {
          chunks.fail(std::current_exception());
        }
      },
      workers);
  if (chunks.failure) std::rethrow_exception(chunks.failure);
  std::swap(chunks.spine, *spine);
}

// The stack before the first step: the root.
template <class Index>
Stack<Index> root_stack(const TraversalInput& in, const TraversalRules& rules) {
  Stack<Index> s;
  s.frames.push_back(interval_walk::Frame<Index>{0, -1, kDistinct});
  s.counts.assign(static_cast<size_t>(interval_walk::count_stride(in, rules)), 0);
  return s;
}

// The table of the short strings, at least min_depth deep (which takes min_entries entries):
// each worker's part of it takes at most an eighth of the text's size over the workers, and
// stays within the caches, unless min_depth asks for more.
ShallowCounts shallow_table(const TraversalInput& in, const TraversalRules& rules, int workers,
                            int min_depth, size_t min_entries) {
  const size_t m = in.db_start.size() - 1;
  const bool twice = rules.palindromes_apart();
  const size_t per_entry = 4 * ((twice ? 2 : 1) * m + (rules.min_count > 1 ? 2 : 1));
  size_t max_entries = std::max<size_t>(
      1 << 10, std::min<size_t>(static_cast<size_t>(in.n) / (8 * per_entry * workers), 1 << 16));
  max_entries = std::max(max_entries, min_entries);
  const int depth = in.shallow_depth >= 0 ? std::max(in.shallow_depth, min_depth) : 254;
  // Strings of several pieces are counted as files are: by their first positions.
  return ShallowCounts(in.t, in.db_start.back(), in.db_start,
                       in.unit_start ? in.unit_start : in.string_start, rules.min_count, twice,
                       depth, max_entries, workers);
}

template <int M, class Index>
void walk_whole(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                int workers, const StringNumbers* strings, const ShallowCounts& shallow) {
  Stack<Index> spine = root_stack<Index>(in, rules);
  walk_chunks<M, Index>(in, rules, out, workers, strings, shallow, 1, static_cast<Index>(in.n + 1),
                        &spine);
}

}  // namespace

void walk_in_chunks(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                    int workers, const StringNumbers* strings) {
  const ShallowCounts shallow = shallow_table(in, rules, workers, 0, 0);
  if (in.SA64) {
    if (in.db_start.size() == 3) {
      walk_whole<2, int64_t>(in, rules, out, workers, strings, shallow);
    } else {
      walk_whole<0, int64_t>(in, rules, out, workers, strings, shallow);
    }
  } else if (in.db_start.size() == 3) {
    walk_whole<2, int32_t>(in, rules, out, workers, strings, shallow);
  } else {
    walk_whole<0, int32_t>(in, rules, out, workers, strings, shallow);
  }
}

namespace {

// Where the walk reads the suffixes of its ranks.
void set_suffixes(TraversalInput* in, const int32_t* SA) {
  in->SA = SA;
}
void set_suffixes(TraversalInput* in, const int64_t* SA) {
  in->SA64 = SA;
}

// The positions held, as the walk of Index reads them.
template <class Index>
const HeldRanks::Array<Index>& held_positions(const HeldRanks& held);
template <>
const HeldRanks::Array<int32_t>& held_positions<int32_t>(const HeldRanks& held) {
  return held.SA32;
}
template <>
const HeldRanks::Array<int64_t>& held_positions<int64_t>(const HeldRanks& held) {
  return held.SA;
}

template <class Index>
void walk_partitions_of(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                        int workers, const StringNumbers* strings, PartitionSource& source) {
  using Frame = interval_walk::Frame<Index>;
  const int count = source.count();
  const ShallowCounts shallow =
      shallow_table(in, rules, workers, source.prefix() - 1, source.table_entries());
  if (shallow.depth() < source.prefix() - 1 && source.table_entries() > 0)
    throw std::logic_error("short-string table too shallow");
  Stack<Index> spine = root_stack<Index>(in, rules);
  // A run that starts past the first rank: the intervals open there, from the text. Their
  // first ranks are before the run (-1), their frequencies come from the table.
  const std::vector<std::pair<TextPos, int>> open = source.open_before(rules.maximal);
  for (const auto& o : open) {
    spine.frames.push_back(Frame{-1, static_cast<Index>(o.first), o.second});
    spine.counts.resize(
        spine.counts.size() + static_cast<size_t>(interval_walk::count_stride(in, rules)), 0);
  }
  PrefixCounts spanning, spanning_before;
  // One allocation for all partitions.
  HeldRanks held;
  for (int i = 0; i < count; ++i) {
    const std::string stage = "partition " + std::to_string(i + 1) + " of " + std::to_string(count);
    progress_stage(stage.c_str(), 0);
    source.make(i, &held);
    // Indexed by rank: only the ranks held are read.
    const HeldRanks::Array<Index>& positions = held_positions<Index>(held);
    // Where a bucket is cut into sub-buckets, the intervals that reach across the partition's
    // first rank may be deeper than the table: their strings are the prefixes of the boundary
    // string (its common prefix with the rank before), whose frequencies one search of the
    // text counts. At most one search per partition, and only where a bucket was cut.
    std::swap(spanning, spanning_before);
    spanning = PrefixCounts();
    spanning.rank = held.begin;
    const int64_t boundary = held.begin == 0      ? 0
                             : held.LCP32.empty() ? held.LCP[1]
                                                  : static_cast<int64_t>(held.LCP32[1]);
    if (held.begin > 0 && !held.first_unknown && boundary > shallow.depth()) {
      spanning = count_prefixes(in, rules.min_count, rules.palindromes_apart(), in.t + positions[1],
                                shallow.depth() + 1, static_cast<int>(boundary), workers);
      spanning.rank = held.begin;
    }
    const NarrowLCP lcp = held.LCP32.empty() ? NarrowLCP(held.LCP.data(), held.first, in.n)
                                             : NarrowLCP(held.LCP32.data(), held.first, in.n);
    TraversalInput part = in;
    part.SA = nullptr;
    part.SA64 = nullptr;
    set_suffixes(&part, positions.data() - held.first);
    part.LCP = &lcp;
    part.held_first = held.first;
    part.held_end = held.first + static_cast<TextPos>(positions.size());
    part.spanning = &spanning;
    part.spanning_before = &spanning_before;
    if (held.first_unknown) {
      // The rank before the run's first: its suffix is another run's.
      part.held_first = held.first + 1;
      part.unheld_rank = held.first;
      part.unheld_lc = spine.frames.back().lc;
    }
    const Index first = static_cast<Index>(std::max<TextPos>(held.begin, 1));
    const Index steps_end = static_cast<Index>(held.steps_end);
    // A small partition is not worth the threads.
    const int w = workers_for(static_cast<size_t>((steps_end - first) / 64) + 1, workers);
    if (in.db_start.size() == 3) {
      walk_chunks<2, Index>(part, rules, out, w, strings, shallow, first, steps_end, &spine);
    } else {
      walk_chunks<0, Index>(part, rules, out, w, strings, shallow, first, steps_end, &spine);
    }
  }
}

}  // namespace

void walk_partitions(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                     int workers, const StringNumbers* strings, PartitionSource& source) {
  if (source.count() == 0) return;
  if (source.positions_32()) {
    walk_partitions_of<int32_t>(in, rules, out, workers, strings, source);
  } else {
    walk_partitions_of<int64_t>(in, rules, out, workers, strings, source);
  }
}
