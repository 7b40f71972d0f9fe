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
#include <vector>

class NarrowLCP {
 public:
  // The LCP array of SA over t (n >= 1 suffixes, the terminator's included): for rank k,
  // operator[](k) is -1 for k = 0 and k = n and otherwise the length of the common prefix of
  // the suffixes of ranks k - 1 and k, stopped before any byte 1 (as LCPlinear::constructDB).
  // On up to `threads` threads. ok() is false when memory runs out. width: 1 or 2 bytes per
  // entry, 0 to choose; blocks: of text positions, 0 to choose (tests set them).
  //
  // cap > 0: SA is sorted on the first cap bytes of the suffixes only (suffixes equal there in
  // any order), and every value is capped at cap; they are then found by comparing the
  // neighbours in rank order directly, at most cap bytes each (the bound that the common
  // prefix at p + 1 is at least that at p less one holds for a full sort only), in the
  // narrowest width that holds cap, with nothing kept aside.
  NarrowLCP(const int* SA, const unsigned char* t, int n, int threads, int width = 0,
            int blocks = 0, int cap = 0);
  // The values of ranks first .. first + count - 1 only, given in rank order (values[i] is the
  // entry of rank first + i); n: the suffixes of the whole text. The entries of other ranks
  // are not held and must not be asked for (the ends, ranks 0 and n, are still -1). One
  // partition of the suffix array holds these; values must outlive the object.
  NarrowLCP(const int* values, int first, int count, int n);
  ~NarrowLCP();
  NarrowLCP(const NarrowLCP&) = delete;
  NarrowLCP& operator=(const NarrowLCP&) = delete;

  bool ok() const { return data_ != nullptr || ranked_ != nullptr; }
  int width() const { return two_ ? 2 : 1; }
  size_t aside() const { return aside_.size(); }
  size_t memory_bytes() const {
    return static_cast<size_t>(n_) * static_cast<size_t>(width()) +
           aside_.capacity() * sizeof(int32_t) + base_.capacity() * sizeof(uint32_t);
  }

  // The entry of rank k, 0 <= k <= n.
  int operator[](int k) const {
    return k == 0 || k == n_ ? -1 : ranked_ ? ranked_[k - first_] : at_position(SA_[k]);
  }
  // Whether the entry of rank k is at most d, for 0 <= d < 255 (the ends are -1).
  bool at_most(int k, int d) const {
    return k == 0 || k == n_ ||
           (ranked_ ? ranked_[k - first_] <= d : stored(SA_[k]) <= static_cast<unsigned>(d));
  }
  void prefetch(int p) const {
    if (!ranked_) __builtin_prefetch(data_ + (two_ ? 2 * static_cast<size_t>(p) : p));
  }

  // The value of text position p (the suffix at p against the one before it), 0 <= p < n.
  int at_position(int p) const {
    const unsigned v = stored(p);
    return v != mark_ ? static_cast<int>(v) : aside_[aside_before(p)];
  }

 private:
  static const int kGroupShift = 8;  // positions per count of values kept aside: 256
  unsigned stored(int p) const {
    return two_ ? reinterpret_cast<const uint16_t*>(data_)[p] : data_[p];
  }
  // Values kept aside before position p.
  size_t aside_before(int p) const;
  void build_capped(const unsigned char* t, int cap, int threads);

  const int* SA_ = nullptr;
  int n_ = 0;
  const int* ranked_ = nullptr;  // the values of some ranks in rank order, from rank first_
  int first_ = 0;
  unsigned char* data_ = nullptr;  // malloc'ed
  bool two_ = false;               // two bytes per entry
  unsigned mark_ = 255;
  std::vector<int32_t> aside_;  // the values kept aside, in text order
  std::vector<uint32_t> base_;  // values kept aside before each group of 256 positions
};

#endif
