// Shared by the suffix sorter's tests: texts in sorter buffers and a naive reference order.
#ifndef STRMINE_TESTS_SORTER_TEST_UTIL_H
#define STRMINE_TESTS_SORTER_TEST_UTIL_H

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/testing.h"

typedef std::vector<UChar> Bytes;
using deep_shallow::SortRun;
using deep_shallow::SortThread;
using deep_shallow::StageRun;

// The sorter's text in a heap buffer of exactly n + overshoot bytes, the overshoot zeroed, so
// that the sanitizer build flags any read past it, with a run of the given settings on it for
// calling the stages directly (c() is the calling thread's view).
class SorterText {
 public:
  explicit SorterText(const Bytes& t, const DsSettings& s = DsSettings())
      : buf_(t.size() + static_cast<size_t>(deep_shallow::compute_overshoot(s)), 0),
        stage_(buf_.data(), nullptr, static_cast<Int32>(t.size()), s) {
    std::copy(t.begin(), t.end(), buf_.begin());
  }
  SortThread& c() { return stage_.thread(); }

 private:
  Bytes buf_;
  StageRun stage_;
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

// The text t in a heap buffer of exactly n + overshoot bytes whose overshoot holds garbage,
// so that the sanitizer build flags any read past the buffer and a missing zeroing shows in
// the result.
inline Bytes sorter_buffer(const Bytes& t, const DsSettings& s) {
  Bytes buf(t.size() + static_cast<size_t>(deep_shallow::compute_overshoot(s)), 0xA5);
  std::copy(t.begin(), t.end(), buf.begin());
  return buf;
}

// Runs ds_ssort on t in a sorter_buffer; a failed sort gives an empty array.
inline std::vector<Int32> ds_suffix_array(const Bytes& t, const DsSettings& s = DsSettings()) {
  Bytes buf = sorter_buffer(t, s);
  std::vector<Int32> sa(t.size(), -7);
  if (ds_ssort(buf.data(), sa.data(), static_cast<Int32>(t.size()), s) != DS_OK) return {};
  return sa;
}

// A sort of t kept for looking at its tables afterwards (the run's ftab, runningOrder,
// counters...): buffer, suffix array and run.
struct KeptSort {
  KeptSort(const Bytes& t, const DsSettings& s = DsSettings())
      : buf(sorter_buffer(t, s)),
        sa(t.size(), -7),
        stage(buf.data(), sa.data(), static_cast<Int32>(t.size()), s) {
    status = stage.sort();
  }
  SortRun& run() { return stage.run(); }
  Bytes buf;
  std::vector<Int32> sa;
  StageRun stage;
  int status;
};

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

// The settings s on the given number of threads. With more than one thread, `split` (the
// default) lowers the parallel thresholds to their least, so that even small texts are
// counted, sorted and scanned in parallel phases of many small tasks; otherwise they keep
// their defaults.
inline DsSettings on_threads(DsSettings s, int threads, bool split = true) {
  s.threads = threads;
  if (threads > 1 && split) {
    s.Parallel_row_min = 2;
    s.Parallel_split_min = 8;
    s.Parallel_scan_min = 2;
  }
  return s;
}

// The settings of init_ds_ssort(adist, bs_ratio).
inline DsSettings init_settings(int adist, int bs_ratio) {
  DsSettings s;
  init_ds_ssort(adist, bs_ratio, &s);
  return s;
}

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
