// The LCP array in one or two bytes per entry: a value below the width's mark stands in its
// entry; the mark (255, or 65535) says that the value (the mark or more, or the -1 of the two
// ends) is kept aside, in rank order. The width is chosen per array, whichever takes less
// memory: one byte on most inputs, two where long repeats make large values common.
#ifndef STRMINE_NARROWLCP_H
#define STRMINE_NARROWLCP_H

#include <cstddef>
#include <cstdint>
#include <vector>

class NarrowLCP {
 public:
  // The separator-aware LCP array of SA over t (n >= 1 suffixes, the terminator's included):
  // n + 1 entries, -1 at both ends (as LCPlinear::constructDB). Built as 4-byte values, which
  // are then narrowed in place; on up to `threads` threads. ok() is false when memory runs
  // out. width: 1 or 2 bytes per entry, 0 to choose the smaller.
  NarrowLCP(const int* SA, const unsigned char* t, int n, int threads, int width = 0);
  ~NarrowLCP();
  NarrowLCP(const NarrowLCP&) = delete;
  NarrowLCP& operator=(const NarrowLCP&) = delete;

  bool ok() const { return data_ != nullptr; }
  int entries() const { return entries_; }
  int width() const { return two_ ? 2 : 1; }
  size_t aside() const { return aside_.size(); }
  size_t memory_bytes() const {
    return static_cast<size_t>(entries_) * static_cast<size_t>(width()) +
           aside_.capacity() * sizeof(int32_t) + block_aside_.capacity() * sizeof(uint32_t);
  }

  // Entry k, from anywhere (an entry kept aside costs a scan of up to 2^16 entries).
  int operator[](int k) const {
    const unsigned v = stored(k);
    return v != mark_ ? static_cast<int>(v) : aside_[aside_before(k)];
  }
  // Whether entry k is at most d, for 0 <= d < 255.
  bool at_most(int k, int d) const { return stored(k) <= static_cast<unsigned>(d); }

  // Reads the entries from a rank on, each once and in increasing order.
  class Reader {
   public:
    Reader(const NarrowLCP& a, int from)
        : lcp_(a), aside_(a.aside_.data() + a.aside_before(from)) {}
    int operator[](int k) {
      const unsigned v = lcp_.stored(k);
      return v != lcp_.mark_ ? static_cast<int>(v) : *aside_++;
    }

   private:
    const NarrowLCP& lcp_;
    const int32_t* aside_;
  };

 private:
  static const int kBlockShift = 16;
  unsigned stored(int k) const {
    return two_ ? reinterpret_cast<const uint16_t*>(data_)[k] : data_[k];
  }
  // Entries kept aside before entry k.
  size_t aside_before(int k) const;

  unsigned char* data_ = nullptr;  // malloc'ed
  bool two_ = false;               // two bytes per entry
  unsigned mark_ = 255;
  int entries_ = 0;
  std::vector<int32_t> aside_;         // the values kept aside, in rank order
  std::vector<uint32_t> block_aside_;  // entries kept aside before each block of 2^16 entries
};

#endif
