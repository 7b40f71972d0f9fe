// Shared by the suffix sorter's tests: texts in sorter buffers and a naive reference order.
#ifndef STRMINE_TESTS_SORTER_TEST_UTIL_H
#define STRMINE_TESTS_SORTER_TEST_UTIL_H

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ParallelFor.h"
#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/internal.h"

typedef std::vector<UChar> Bytes;

// The sorter's text in a heap buffer of exactly n + overshoot bytes, the overshoot zeroed, so
// that the sanitizer build flags any read past it.
class SorterText {
 public:
  explicit SorterText(const Bytes& t) : buf_(t.size() + compute_overshoot(), 0) {
    std::copy(t.begin(), t.end(), buf_.begin());
    Text = buf_.data();
    Text_size = static_cast<Int32>(t.size());
    Upper_text_limit = Text + Text_size;
  }

 private:
  Bytes buf_;
};

// Naive order: suffixes as byte strings, the shorter first on a common prefix. (Compared by
// hand rather than with memcmp, which the sanitizers check over its whole length.)
inline bool suffix_less(const Bytes& t, Int32 p, Int32 q) {
  const Int32 n = static_cast<Int32>(t.size());
  const UChar* a = t.data() + p;
  const UChar* b = t.data() + q;
  const Int32 len = n - std::max(p, q);
  Int32 k = 0;
  while (k < len && a[k] == b[k]) k++;
  return k < len ? a[k] < b[k] : p > q;
}

inline std::vector<Int32> naive_suffix_array(const Bytes& t) {
  std::vector<Int32> sa(t.size());
  for (size_t i = 0; i < sa.size(); i++) sa[i] = static_cast<Int32>(i);
  std::sort(sa.begin(), sa.end(), [&t](Int32 p, Int32 q) { return suffix_less(t, p, q); });
  return sa;
}

// Runs ds_ssort on t in a heap buffer of exactly n + overshoot bytes whose overshoot holds
// garbage, so that the sanitizer build flags any read past the buffer and a missing zeroing
// shows in the result.
inline std::vector<Int32> ds_suffix_array(const Bytes& t) {
  Bytes buf(t.size() + static_cast<size_t>(compute_overshoot()), 0xA5);
  std::copy(t.begin(), t.end(), buf.begin());
  std::vector<Int32> sa(t.size(), -7);
  ds_ssort(buf.data(), sa.data(), static_cast<Int32>(t.size()));
  return sa;
}

// Suffix array by prefix doubling: ranks of the first 2k bytes from those of the first k, a
// suffix that ends first being the smaller. O(n log^2 n) whatever the text.
inline std::vector<Int32> doubling_suffix_array(const Bytes& t) {
  const Int32 n = static_cast<Int32>(t.size());
  std::vector<Int32> sa(t.size()), rank(t.size()), next(t.size());
  for (Int32 i = 0; i < n; i++) sa[i] = i, rank[i] = t[i];
  for (Int32 k = 1;; k *= 2) {
    auto key = [&](Int32 i) { return std::make_pair(rank[i], i + k < n ? rank[i + k] : -1); };
    std::sort(sa.begin(), sa.end(), [&](Int32 a, Int32 b) { return key(a) < key(b); });
    next[sa[0]] = 0;
    for (Int32 r = 1; r < n; r++) next[sa[r]] = next[sa[r - 1]] + (key(sa[r - 1]) < key(sa[r]));
    rank.swap(next);
    if (n == 0 || rank[sa[n - 1]] == n - 1 || k >= n) break;
  }
  return sa;
}

// The sorter's thread count for the life of the object. With more than one thread, `split`
// (the default) lowers the parallel thresholds to their least, so that even small texts are
// counted, sorted and scanned in parallel phases of many small tasks; otherwise they keep
// their defaults.
class SorterThreads {
 public:
  explicit SorterThreads(int threads, bool split = true)
      : row_min_(Parallel_row_min), split_min_(Parallel_split_min), scan_min_(Parallel_scan_min) {
    set_ds_ssort_threads(threads);
    if (threads > 1 && split) {
      Parallel_row_min = 2;
      Parallel_split_min = 8;
      Parallel_scan_min = 2;
    }
  }
  ~SorterThreads() {
    set_ds_ssort_threads(1);
    Parallel_row_min = row_min_;
    Parallel_split_min = split_min_;
    Parallel_scan_min = scan_min_;
  }
  SorterThreads(const SorterThreads&) = delete;
  SorterThreads& operator=(const SorterThreads&) = delete;

 private:
  Int32 row_min_, split_min_, scan_min_;
};

// Thread counts the sorter is tested with.
const int kSorterThreadCounts[] = {1, 2, 3, 8};

inline Bytes random_text(std::mt19937& rng, size_t n, int sigma, int first = 'a') {
  Bytes t(n);
  for (auto& c : t) c = static_cast<UChar>(first + static_cast<int>(rng() % sigma));
  return t;
}

inline Bytes periodic_text(std::mt19937& rng, size_t n, size_t period, int sigma) {
  Bytes block = random_text(rng, period, sigma);
  Bytes t(n);
  for (size_t i = 0; i < n; i++) t[i] = block[i % period];
  return t;
}

inline Bytes fibonacci_text(size_t n) {
  std::string a = "a", b = "ab";
  while (b.size() < n) {
    std::string c = b + a;
    a = std::move(b);
    b = std::move(c);
  }
  return Bytes(b.begin(), b.begin() + static_cast<long>(n));
}

#endif
