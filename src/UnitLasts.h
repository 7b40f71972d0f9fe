// The ranks at which each unit (string, or file) was last met in a walk over the ranks: its
// last `keep` ranks, in a ring. Rank: the type that holds every rank of the walk.
#ifndef STRMINE_UNITLASTS_H
#define STRMINE_UNITLASTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

template <class Rank>
class UnitLasts {
 public:
  // whole: one entry for each of `units` units; otherwise a table of the units met since the
  // last clear(), which grows as it fills. Throws std::bad_alloc when memory runs out.
  UnitLasts(long long units, int keep, bool whole)
      : keep_(keep), stride_(static_cast<size_t>(keep) + (keep > 1 ? 1 : 0)), whole_(whole) {
    if (whole) {
      vals_.assign((static_cast<size_t>(units) + 1) * stride_, 0);
    } else {
      resize(1 << 10);
    }
  }

  // Forgets every unit met (a table only).
  void clear() {
    if (++epoch_ == 0) {  // after 2^32 clears: the marks start again
      std::fill(epochs_.begin(), epochs_.end(), 0);
      epoch_ = 1;
    }
    used_ = 0;
  }

  // The entry of unit u: keep ranks (0: none), then (for keep > 1) the ring's position, the
  // place of the oldest rank. All 0 for a unit not met yet.
  Rank* of(int u) {
    if (whole_) return &vals_[static_cast<size_t>(u) * stride_];
    for (;;) {
      size_t h = hash(u) & mask_;
      while (epochs_[h] == epoch_) {
        if (keys_[h] == u) return &vals_[h * stride_];
        h = (h + 1) & mask_;
      }
      if (2 * (used_ + 1) > keys_.size()) {
        resize(2 * keys_.size());
        continue;
      }
      ++used_;
      epochs_[h] = epoch_;
      keys_[h] = u;
      Rank* e = &vals_[h * stride_];
      for (size_t i = 0; i < stride_; ++i) e[i] = 0;
      return e;
    }
  }

  int keep() const { return keep_; }

  // A table that has grown past `entries` units gives its memory back (and forgets them).
  void shrink(size_t entries) {
    if (whole_ || keys_.size() <= 2 * entries) return;
    keys_.clear();
    keys_.shrink_to_fit();
    vals_.clear();
    vals_.shrink_to_fit();
    epochs_.clear();
    epochs_.shrink_to_fit();
    used_ = 0;
    resize(1 << 10);
  }

 private:
  static size_t hash(int u) {
    return static_cast<size_t>(
        (static_cast<uint64_t>(static_cast<uint32_t>(u)) * 0x9E3779B97F4A7C15ull) >> 20);
  }
  void resize(size_t cap) {
    std::vector<int> keys(cap);
    std::vector<Rank> vals(cap * stride_);
    std::vector<uint32_t> epochs(cap, 0);
    const size_t mask = cap - 1;
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (epochs_[i] != epoch_) continue;
      size_t h = hash(keys_[i]) & mask;
      while (epochs[h] == epoch_) h = (h + 1) & mask;
      epochs[h] = epoch_;
      keys[h] = keys_[i];
      for (size_t j = 0; j < stride_; ++j) vals[h * stride_ + j] = vals_[i * stride_ + j];
    }
    keys_.swap(keys);
    vals_.swap(vals);
    epochs_.swap(epochs);
    mask_ = mask;
  }

  const int keep_;
  const size_t stride_;
  const bool whole_;
  std::vector<Rank> vals_;
  std::vector<int> keys_;
  std::vector<uint32_t> epochs_;
  uint32_t epoch_ = 1;
  size_t used_ = 0;
  size_t mask_ = 0;
};

#endif
