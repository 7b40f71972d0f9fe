// The suffix array cut into partitions by the suffixes' leading bytes: every suffix whose first
// prefix() bytes fall in a partition's range of keys belongs to it, so a partition is a range
// of consecutive ranks, and two suffixes of different partitions have a common prefix shorter
// than prefix(). A partition is gathered from the text, sorted with its LCP values and handed
// to the walk, one at a time.
#ifndef STRMINE_SUFFIXPARTITIONS_H
#define STRMINE_SUFFIXPARTITIONS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ParallelWalk.h"

class SuffixPartitions : public PartitionSource {
 public:
  // t: the text, terminator (0) at length, every string followed by byte 1. Partitions of at
  // most max_suffixes suffixes each, the prefix as short as that allows; a bucket of suffixes
  // that share their first prefix() bytes and are more than that stays whole (oversized()).
  // sorted_depth > 0: the suffixes are sorted on their first sorted_depth bytes only, the LCP
  // values capped there (as the whole suffix array of sorted_depth_for). On up to `threads`
  // threads. Throws std::bad_alloc when memory runs out.
  SuffixPartitions(const unsigned char* t, int length, long long max_suffixes, int sorted_depth,
                   int threads);

  int count() const override { return static_cast<int>(begin_.size()) - 1; }
  int prefix() const override { return prefix_; }
  size_t table_entries() const override;
  void make(int i, HeldRanks* held) override;

  // The most suffixes of one partition.
  long long largest() const;
  // Whether a partition is larger than max_suffixes (one bucket too large).
  bool oversized() const { return largest() > max_suffixes_; }

 private:
  // The key of the suffix at p: the codes of its first prefix_ bytes, 0 after the terminator.
  uint64_t key_at(int p) const;

  const unsigned char* t_;
  int length_;
  long long max_suffixes_;
  int sorted_depth_;
  int threads_;
  uint32_t code_[256] = {};  // 0 and 1 keep their codes, the other bytes present follow
  uint64_t radix_ = 2;       // codes
  size_t letters_ = 0;       // bytes present other than 0 and 1
  int prefix_ = 1;
  uint64_t scale_ = 1;               // radix_ ^ (prefix_ - 1)
  std::vector<uint64_t> key_begin_;  // first key of each partition, the end of the keys last
  std::vector<int> begin_;           // first rank of each partition, n last
  // The last suffix of the partition made before and its LCP value.
  int last_position_ = 0, last_lcp_ = 0;
};

// Sorts the suffixes at positions p[0 .. count) of t (terminator at length) and gives the LCP
// value of each against the one before it (lcp[0] = 0), stopped before any byte 1; with depth
// > 0 on their first depth bytes only, the values capped at depth.
void sort_suffixes(const unsigned char* t, int length, int* p, size_t count, int* lcp, int depth,
                   int threads);

#endif
