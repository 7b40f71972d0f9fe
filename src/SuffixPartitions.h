// The suffix array cut into partitions by the suffixes' leading bytes: every suffix whose first
// prefix() bytes fall in a partition's range of keys belongs to it, so a partition is a range
// of consecutive ranks, and two suffixes of different partitions have a common prefix shorter
// than prefix(). A bucket of one key too large for a partition is cut by the bytes after the key
// (sub-buckets, extended while too large, up to kLongestCut bytes in all): its parts are ranges of
// sub-buckets, and two suffixes of different parts of it share at least prefix() bytes but fewer
// than the sub-buckets' prefix. A partition is gathered from the text, sorted with its LCP values
// and handed to the walk, one at a time. A slice (one of N groups of consecutive keys, balanced by
// their suffixes and chosen from the text alone) is cut into partitions the same way.
#ifndef STRMINE_SUFFIXPARTITIONS_H
#define STRMINE_SUFFIXPARTITIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ParallelFor.h"
#include "ParallelWalk.h"
#include "TextPos.h"

class SuffixPartitions : public PartitionSource {
 public:
  // The longest prefix by which a bucket is cut.
  static constexpr int kLongestCut = 64;

  // t: the text, terminator (0) at length, every string followed by byte 1, readable up to
  // the terminator. Partitions of at most max_suffixes suffixes each; a bucket of suffixes
  // that share their first prefix() bytes and are more than that is cut by its next bytes, and
  // a sub-bucket of suffixes that share kLongestCut bytes and are more than that stays whole
  // (oversized()). A cut may be deeper than sorted_depth: suffixes that tie there are in
  // an order of their own in a whole run, but no string that long is asked for.
  // sorted_depth > 0: the suffixes are sorted on their first sorted_depth bytes only, the LCP
  // values capped there (as the whole suffix array of sorted_depth_for). slice_count > 0:
  // only the suffixes of slice slice_index (1 .. slice_count). On up to `threads` threads, the
  // text read in `blocks` blocks (0: to choose; tests set it).
  // Throws std::bad_alloc when memory runs out.
  SuffixPartitions(const unsigned char* t, TextPos length, long long max_suffixes, int sorted_depth,
                   int threads, int slice_index = 0, int slice_count = 0, int blocks = 0);

  int count() const override { return begin_.empty() ? 0 : static_cast<int>(begin_.size()) - 1; }
  int prefix() const override { return prefix_; }
  size_t table_entries() const override;
  void make(int i, HeldRanks* held) override;
  std::vector<std::pair<TextPos, int>> open_before(bool maximal) override;

  // Whether every LCP value of a run over t fits in 32 bits (they stop before byte 1 and at
  // the sorted depth): its partitions then hold them so.
  static bool lcp_fits_32(const unsigned char* t, TextPos length, int sorted_depth, int threads);
  // Whether the partitions of a text of that length hold their positions in 32 bits.
  static bool positions_fit_32(TextPos length);
  bool positions_32() const override { return positions_32_; }
  // Holds the positions in 64 bits whatever the text's length (tests).
  void hold_wide_positions() { positions_32_ = false; }
  // Holds the LCP values in 64 bits whatever their size (tests).
  void hold_wide_lcp() { narrow_lcp_ = false; }

  // The most suffixes of one partition.
  long long largest() const;
  // Whether a partition is larger than max_suffixes (one bucket too large).
  bool oversized() const { return largest() > max_suffixes_; }

 private:
  // A sub-bucket of a key's bucket: the bytes after the key that its suffixes share, and how
  // many they are.
  struct SubBucket {
    std::string tail;
    long long count;
  };
  // Cuts the suffixes of key's bucket whose next bytes are tail (count of them) into
  // sub-buckets of at most max_suffixes_ suffixes, by their following bytes, in order.
  void split(uint64_t key, const std::string& tail, long long count,
             std::vector<SubBucket>* out) const;
  // The key of the suffix at p: the codes of its first prefix_ bytes, 0 after the terminator.
  uint64_t key_at(TextPos p) const;
  // Whether the suffix at p, of the given key, is at or after the first suffix of the
  // sub-bucket (key, tail) in sorted order (tail empty: of the key's bucket).
  bool at_or_after(TextPos p, uint64_t key, uint64_t at_key, const std::string& tail) const {
    if (key != at_key || tail.empty()) return key >= at_key;
    for (size_t j = 0; j < tail.size(); ++j) {
      const TextPos q = p + prefix_ + static_cast<TextPos>(j);
      const unsigned char c = q <= length_ ? t_[q] : 0;
      const unsigned char d = static_cast<unsigned char>(tail[j]);
      if (c != d) return c > d;
    }
    return true;
  }
  // Calls fn(p, key_at(p)) for the positions p of block b of the text in order, while it
  // returns true.
  template <class Fn>
  void for_each_key(size_t b, Fn fn) const {
    const size_t n = static_cast<size_t>(length_) + 1;
    const TextPos lo = static_cast<TextPos>(block_begin(n, static_cast<size_t>(blocks_), b));
    const TextPos hi = static_cast<TextPos>(block_begin(n, static_cast<size_t>(blocks_), b + 1));
    if (lo >= hi) return;
    uint64_t key = key_at(lo);
    for (TextPos p = lo;;) {
      if (!fn(p, key) || ++p == hi) return;
      const TextPos q = p + prefix_ - 1;
      key = (key - code_[t_[p - 1]] * scale_) * radix_ + (q <= length_ ? code_[t_[q]] : 0);
    }
  }
  // Sorts the gathered suffixes of held (after the `before` entries), fills values with their
  // LCP values and, when the run ends early, adds the step after its last rank. Every suffix
  // gathered starts with the same `shared` bytes.
  template <class Pos, class Lcp>
  void sort_partition(const HeldRanks* held, HeldRanks::Array<Pos>* positions, size_t before,
                      bool ends_early, TextPos shared, HeldRanks::Array<Lcp>* values);
  // Gathers partition at (its ranks set in held) into positions, sorts it and gives it its LCP
  // values.
  template <class Pos>
  void make_as(size_t at, bool ends_early, HeldRanks* held, HeldRanks::Array<Pos>* positions);
  // The bytes of a key of at most 8 bytes as a big-endian word (zeros after them).
  uint64_t word_of(uint64_t key) const;
  // The byte of digit i (0: the first) of a key.
  unsigned char byte_at(uint64_t key, int i) const;
  // The LCP value of the last suffix of key a and the first of key b (a < b).
  TextPos common_prefix_of(uint64_t a, uint64_t b) const;
  // The suffixes whose first h bytes are those of key's.
  uint64_t suffixes_with(uint64_t key, int h) const;
  // Nonempty keys next to the run's ends: the last before it, its first, its last and the
  // first after it (UINT64_MAX: none).
  uint64_t key_before_ = UINT64_MAX, first_key_ = 0, last_key_ = 0, key_after_ = UINT64_MAX;

  const unsigned char* t_;
  TextPos length_;
  long long max_suffixes_;
  int sorted_depth_;
  int threads_;
  int blocks_ = 1;  // of the text, read in parallel
  bool narrow_lcp_ = false;
  bool positions_32_ = false;  // positions in 32 bits: the text is shorter than 2^31 - 2 bytes  //
                               // LCP values in 32 bits: no common prefix reaches 2^32 bytes
  uint32_t code_[256] = {};    // 0 and 1 keep their codes, the other bytes present follow
  unsigned char byte_[256] = {};
  uint64_t radix_ = 2;  // codes
  size_t letters_ = 0;  // bytes present other than 0 and 1
  int prefix_ = 1;
  uint64_t scale_ = 1;               // radix_ ^ (prefix_ - 1)
  std::vector<uint64_t> below_;      // suffixes of the keys below each key, all keys last
  std::vector<uint64_t> key_begin_;  // first key of each partition, the end of the keys last
  // The bytes after the key that the first suffixes of each partition's first sub-bucket share
  // (empty: the partition starts at its key's first suffix); empty last.
  std::vector<std::string> tail_begin_;
  std::vector<TextPos> begin_;  // first rank of each partition, then the run's end
  // Per partition, blocks_ + 1 offsets: where each block's suffixes begin, then the size (not
  // kept for a partition that starts or ends inside a bucket: make() counts them).
  std::vector<TextPos> block_offset_;
  // The last suffix of the partition made before and its LCP value.
  TextPos last_position_ = 0, last_lcp_ = 0;
};

#endif
