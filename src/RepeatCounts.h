// Repeats registered at each LCP position, for one database.
#ifndef STRMINE_REPEATCOUNTS_H
#define STRMINE_REPEATCOUNTS_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// Nearly all positions get only a few repeats, so each position has one byte; every 256th
// repeat at a position is carried into a list instead, which is sorted before the counts are
// read back in position order. The counts stay exact however large they get.
//
// Several threads may add at once: either each to positions no other thread touches, with
// add(), or anywhere with add_shared(); each thread keeps its own carry list, and merge()
// collects the lists once the threads are done.
class RepeatCounts {
 public:
  explicit RepeatCounts(size_t n) : low_(new unsigned char[n]()) {}

  void add(unsigned pos) { add(pos, carries_); }
  void add(unsigned pos, std::vector<unsigned>& carries) {
    if (++low_[pos] == 0) carries.push_back(pos);
  }
  void add_shared(unsigned pos, std::vector<unsigned>& carries) {
    if (__atomic_fetch_add(&low_[pos], 1, __ATOMIC_RELAXED) == 255) carries.push_back(pos);
  }
  void merge(const std::vector<unsigned>& carries) {
    carries_.insert(carries_.end(), carries.begin(), carries.end());
  }
  // After the last add.
  void seal();

  // Reads the counts of a sealed RepeatCounts for every position in increasing order.
  class Reader {
   public:
    explicit Reader(const RepeatCounts& c)
        : low_(c.low_.get()),
          carry_(c.carries_.data()),
          end_(c.carries_.data() + c.carries_.size()),
          next_(carry_ != end_ ? *carry_ : ~0u) {}
    // Reads from position from on.
    Reader(const RepeatCounts& c, unsigned from) : Reader(c) {
      carry_ = std::lower_bound(carry_, end_, from);
      next_ = carry_ != end_ ? *carry_ : ~0u;
    }
    int take(unsigned pos) {
      int n = low_[pos];
      if (pos == next_) n += carried(pos);
      return n;
    }

   private:
    int carried(unsigned pos) {
      int n = 0;
      for (; carry_ != end_ && *carry_ == pos; ++carry_) n += 256;
      next_ = carry_ != end_ ? *carry_ : ~0u;
      return n;
    }
    const unsigned char* low_;
    const unsigned* carry_;
    const unsigned* end_;
    unsigned next_;  // position of the next carry; ~0u, which is no position, after the last
  };

 private:
  std::unique_ptr<unsigned char[]> low_;
  std::vector<unsigned> carries_;
};

#endif
