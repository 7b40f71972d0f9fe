// The separator-aware LCP array, kept in text order (the permuted LCP: the entry of text
// position p is the LCP value of the suffix at p and the suffix before it in rank order) in
// one or two bytes per position: a value below the width's mark stands in its entry; the mark
// (255, or 65535) says that the value is kept aside, in text order. The width is chosen by the
// values met first: one byte on most inputs, two where long repeats make large values common.
// Built from the suffix array and the text in blocks of text positions, so that no array of
// four bytes per suffix beside the suffix array is needed.
#ifndef STRMINE_NARROWLCP_H
#define STRMINE_NARROWLCP_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "TextPos.h"

class NarrowLCP {
 public:
  // The LCP array of SA over t (n >= 1 suffixes, the terminator's included): for rank k,
  // operator[](k) is -1 for k = 0 and k = n and otherwise the length of the common prefix of
  // the suffixes of ranks k - 1 and k, stopped before any byte 1 (as LCPlinear::constructDB).
  // On up to `threads` threads. ok() is false when memory runs out. width: 1 or 2 bytes per
  // entry, 0 to choose; blocks: of text positions, 0 to choose (tests set them). SA: 32-bit
  // entries, or 64-bit ones for a text past their reach.
  //
  // cap > 0: SA is sorted on the first cap bytes of the suffixes only (suffixes equal there in
  // any order), and every value is capped at cap; they are then found by comparing the
  // neighbours in rank order directly, at most cap bytes each (the bound that the common
  // prefix at p + 1 is at least that at p less one holds for a full sort only), in the
  // narrowest width that holds cap, with nothing kept aside.
  NarrowLCP(const int32_t* SA, const unsigned char* t, TextPos n, int threads, int width = 0,
            int blocks = 0, int cap = 0);
  NarrowLCP(const int64_t* SA, const unsigned char* t, TextPos n, int threads, int width = 0,
            int blocks = 0, int cap = 0);
  // The values of some ranks only, from rank first on, given in rank order (values[i] is the
  // entry of rank first + i); n: the suffixes of the whole text. The entries of other ranks
  // are not held and must not be asked for (the ends, ranks 0 and n, are still -1). One
  // partition of the suffix array holds these; values must outlive the object.
  NarrowLCP(const int64_t* values, TextPos first, TextPos n);
  // The same with values of 32 bits (no common prefix reaches 2^32 bytes).
  NarrowLCP(const uint32_t* values, TextPos first, TextPos n);
  ~NarrowLCP();
  NarrowLCP(const NarrowLCP&) = delete;
  NarrowLCP& operator=(const NarrowLCP&) = delete;

  bool ok() const { return data_ != nullptr || ranked_ != nullptr || ranked32_ != nullptr; }
  int width() const { return two_ ? 2 : 1; }
  // Whether the values held are those of some ranks, in rank order (read in order by rank).
  bool in_rank_order() const { return held(); }
  size_t aside() const { return aside_.size(); }
  size_t memory_bytes() const {
    return static_cast<size_t>(n_) * static_cast<size_t>(width()) +
           aside_.capacity() * sizeof(uint32_t) + base_.capacity() * sizeof(uint32_t) +
           wide_base_.capacity() * sizeof(uint64_t) +
           huge_.capacity() * sizeof(std::pair<TextPos, TextPos>);
  }

  // The entry of rank k, 0 <= k <= n.
  TextPos operator[](TextPos k) const {
    return k == 0 || k == n_ ? -1 : at_rank(k, held() ? 0 : position_of(k));
  }
  // The entry of rank k (0 < k < n), whose suffix is at text position p.
  TextPos at_rank(TextPos k, TextPos p) const {
    return ranked32_ ? ranked32_[k - first_] : ranked_ ? ranked_[k - first_] : at_position(p);
  }
  // Whether the entry of rank k is at most d, for 0 <= d < 255 (the ends are -1).
  bool at_most(TextPos k, int d) const {
    return k == 0 || k == n_ ||
           (held() ? at_rank(k, 0) <= d : stored(position_of(k)) <= static_cast<unsigned>(d));
  }
  void prefetch(TextPos p) const {
    if (!held())
      __builtin_prefetch(data_ + (two_ ? 2 * static_cast<size_t>(p) : static_cast<size_t>(p)));
  }

  // For reading the values of many positions at once (not held in rank order): true with the
  // value of p where it stands in its entry; else false with *aside the index of the value
  // kept aside, which is fetched meanwhile, to be read by aside_value.
  bool entry_value(TextPos p, TextPos* value, size_t* aside) const {
    const unsigned v = stored(p);
    if (v != mark_) {
      *value = static_cast<TextPos>(v);
      return true;
    }
    *aside = aside_before(p);
    __builtin_prefetch(aside_.data() + *aside);
    return false;
  }
  // The value kept aside at index aside (from entry_value), for text position p.
  TextPos aside_value(size_t aside, TextPos p) const {
    const uint32_t a = aside_[aside];
    return a != kHuge ? static_cast<TextPos>(a) : huge_value(p);
  }
  // The value of text position p (the suffix at p against the one before it), 0 <= p < n.
  TextPos at_position(TextPos p) const {
    const unsigned v = stored(p);
    return v != mark_ ? static_cast<TextPos>(v) : aside_value(aside_before(p), p);
  }

 private:
  static const int kGroupShift = 8;  // positions per count of values kept aside: 256
  // An aside value of 2^32 - 1 or more: kept with its position among the huge values.
  static constexpr uint32_t kHuge = UINT32_MAX;
  // The values of some ranks only are held, in rank order.
  bool held() const { return ranked32_ != nullptr || ranked_ != nullptr; }
  unsigned stored(TextPos p) const {
    return two_ ? reinterpret_cast<const uint16_t*>(data_)[p] : data_[p];
  }
  TextPos position_of(TextPos k) const { return SA_ ? SA_[k] : SA64_[k]; }
  // Values kept aside before position p.
  size_t aside_before(TextPos p) const;
  TextPos huge_value(TextPos p) const;
  template <class Index>
  void make(const Index* SA, const unsigned char* t, int threads, int width, int blocks, int cap);
  template <class Index>
  void build(const Index* SA, const unsigned char* t, int threads, int width, int blocks);
  template <class Index>
  void build_capped(const Index* SA, const unsigned char* t, int cap, int threads);

  const int32_t* SA_ = nullptr;
  const int64_t* SA64_ = nullptr;
  TextPos n_ = 0;
  const int64_t* ranked_ = nullptr;     // the values of some ranks in rank order, from rank first_
  const uint32_t* ranked32_ = nullptr;  // the same in 32 bits
  TextPos first_ = 0;
  unsigned char* data_ = nullptr;  // malloc'ed
  bool two_ = false;               // two bytes per entry
  unsigned mark_ = 255;
  std::vector<uint32_t> aside_;  // the values kept aside, in text order
  // Values kept aside before each group of 256 positions: 32-bit while they fit (base_), else
  // 64-bit (wide_base_).
  std::vector<uint32_t> base_;
  std::vector<uint64_t> wide_base_;
  std::vector<std::pair<TextPos, TextPos>> huge_;  // (position, value), by position
};

#endif
