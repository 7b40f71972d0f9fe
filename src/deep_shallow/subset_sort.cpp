// Sorting a subset of a text's suffixes by MSD radix on 8-byte words (see subset_sort.h).
#include "deep_shallow/subset_sort.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace deep_shallow {
namespace {

// No separator met yet in a group's common prefix.
constexpr uint64_t kNoCap = UINT64_MAX;

// The 8 bytes at s as a big-endian number: numeric order is byte order.
inline uint64_t load_word(const unsigned char* s) {
  uint64_t w;
  std::memcpy(&w, s, 8);
  return __builtin_bswap64(w);
}

// The index (0 = the most significant byte) of the first byte 1 in w, or 8.
inline unsigned first_separator(uint64_t w) {
  const uint64_t x = w ^ 0x0101010101010101ull;  // byte 1 -> 0
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t zero = ~(((x & low7) + low7) | x | low7);  // 0x80 in each zero byte of x
  return zero ? static_cast<unsigned>(__builtin_clzll(zero)) / 8 : 8;
}

// A group: the suffixes at p[lo, hi) share their first d bytes; cap is the offset of the first
// separator in that common prefix, or kNoCap. With `loaded`, keys[lo, hi) already hold the
// words at depth d.
struct Group {
  size_t lo, hi;
  uint64_t d, cap;
  bool loaded;
};

// Sorts keys[0, n) with pos[0, n) alongside (introsort, three-way partitions).
template <class Pos>
void insertion_sort(uint64_t* k, Pos* p, size_t n) {
  for (size_t i = 1; i < n; i++) {
    const uint64_t kv = k[i];
    const Pos pv = p[i];
    size_t j = i;
    while (j > 0 && k[j - 1] > kv) {
      k[j] = k[j - 1];
      p[j] = p[j - 1];
      j--;
    }
    k[j] = kv;
    p[j] = pv;
  }
}

template <class Pos>
void sift_down(uint64_t* k, Pos* p, size_t i, size_t n) {
  for (;;) {
    size_t c = 2 * i + 1;
    if (c >= n) return;
    if (c + 1 < n && k[c + 1] > k[c]) c++;
    if (k[c] <= k[i]) return;
    std::swap(k[c], k[i]);
    std::swap(p[c], p[i]);
    i = c;
  }
}

template <class Pos>
void heap_sort(uint64_t* k, Pos* p, size_t n) {
  for (size_t i = n / 2; i-- > 0;) sift_down(k, p, i, n);
  for (size_t e = n; e-- > 1;) {
    std::swap(k[0], k[e]);
    std::swap(p[0], p[e]);
    sift_down(k, p, 0, e);
  }
}

template <class Pos>
void sort_keys(uint64_t* k, Pos* p, size_t n, int budget) {
  while (n > 16) {
    if (budget-- == 0) {
      heap_sort(k, p, n);
      return;
    }
    // Median of three as the pivot.
    uint64_t a = k[0], b = k[n / 2], c = k[n - 1];
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
    const uint64_t pivot = b;
    // Three-way partition: [0, lt) < pivot, [lt, i) == pivot, (gt, n) > pivot.
    size_t lt = 0, i = 0, gt = n;
    while (i < gt) {
      if (k[i] < pivot) {
        std::swap(k[i], k[lt]);
        std::swap(p[i], p[lt]);
        lt++;
        i++;
      } else if (k[i] > pivot) {
        gt--;
        std::swap(k[i], k[gt]);
        std::swap(p[i], p[gt]);
      } else {
        i++;
      }
    }
    // Recurse into the smaller side, loop on the larger.
    if (lt < n - gt) {
      sort_keys(k, p, lt, budget);
      k += gt;
      p += gt;
      n -= gt;
    } else {
      sort_keys(k + gt, p + gt, n - gt, budget);
      n = lt;
    }
  }
  insertion_sort(k, p, n);
}

template <class Pos, class Lcp>
class SubsetSorter {
 public:
  SubsetSorter(const unsigned char* t, Pos* p, uint64_t* keys, Lcp* lcp, uint64_t limit)
      : t_(t), p_(p), keys_(keys), lcp_(lcp), limit_(limit) {}

  // Sorts every group reachable from the queue's tasks on `threads` threads (the caller's
  // among them). False when memory ran out.
  bool run(std::vector<Group> tasks, int threads) {
    queue_ = std::move(tasks);
    pending_ = queue_.size();
    std::vector<std::thread> helpers;
    try {
      for (int i = 1; i < threads; i++) helpers.emplace_back([this] { work(); });
    } catch (...) {
      // Fewer threads than asked: the ones running finish the sort.
    }
    work();
    for (std::thread& h : helpers) h.join();
    return !failed_;
  }

  // The mask of the bytes of the word at depth d that count under the depth limit.
  uint64_t mask(uint64_t d) const {
    const uint64_t left = limit_ - d;
    return left >= 8 ? ~0ull : ~0ull << (8 * (8 - left));
  }

  // The LCP of two suffixes of a group at depth d with cap whose words there, a and b, differ.
  static uint64_t split_lcp(uint64_t a, uint64_t b, uint64_t d, uint64_t cap) {
    if (cap != kNoCap) return cap;
    const unsigned common = static_cast<unsigned>(__builtin_clzll(a ^ b)) / 8;
    return d + std::min(common, first_separator(a));
  }

  // The cap of the run of suffixes whose word at depth d is w.
  static uint64_t run_cap(uint64_t w, uint64_t d, uint64_t cap) {
    if (cap != kNoCap) return cap;
    const unsigned s = first_separator(w);
    return s < 8 ? d + s : kNoCap;
  }

  void set_lcp(size_t i, uint64_t v) {
    if (lcp_) lcp_[i] = static_cast<Lcp>(v);
  }

 private:
  void work() {
    std::vector<Group> stack;
    for (;;) {
      Group g;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_++;
        cv_.wait(lock, [this] { return !queue_.empty() || pending_ == 0; });
        idle_--;
        if (queue_.empty()) return;
        g = queue_.back();
        queue_.pop_back();
      }
      if (!failed_.load(std::memory_order_relaxed)) {
        try {
          stack.push_back(g);
          while (!stack.empty()) {
            Group h = stack.back();
            stack.pop_back();
            sort_group(h, stack);
          }
        } catch (const std::bad_alloc&) {
          failed_ = true;
          stack.clear();
        }
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (--pending_ == 0) cv_.notify_all();
    }
  }

  // Hands g to an idle thread when it is worth it, else keeps it on the caller's stack.
  void push(const Group& g, std::vector<Group>& stack) {
    if (g.hi - g.lo >= kShareMin && idle_.load(std::memory_order_relaxed) > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(g);
      pending_++;
      cv_.notify_one();
      return;
    }
    stack.push_back(g);
  }

  // Orders the group g on its word at depth d, sets the LCP values of the neighbours that
  // split there, and pushes the runs of equal words as groups at depth d + 8.
  void sort_group(const Group& g, std::vector<Group>& stack) {
    const size_t lo = g.lo, hi = g.hi;
    const uint64_t d = g.d, cap = g.cap;
    if (hi - lo < 2) return;
    if (d >= limit_) {
      for (size_t i = lo + 1; i < hi; i++) set_lcp(i, std::min(cap, limit_));
      return;
    }
    if (hi - lo == 2) {
      sort_pair(lo, d, cap);
      return;
    }
    uint64_t* k = keys_;
    Pos* p = p_;
    const uint64_t m = mask(d);
    if (!g.loaded) {
      for (size_t i = lo; i < hi; i++) k[i] = load_word(t_ + p[i] + d) & m;
    }
    sort_keys(k + lo, p + lo, hi - lo, 2 * 64);
    size_t start = lo;
    for (size_t i = lo + 1; i <= hi; i++) {
      if (i < hi && k[i] == k[i - 1]) continue;
      if (i < hi) set_lcp(i, split_lcp(k[i - 1], k[i], d, cap));
      if (i - start > 1) push(Group{start, i, d + 8, run_cap(k[start], d, cap), false}, stack);
      start = i;
    }
  }

  // Two suffixes: compared word by word.
  void sort_pair(size_t lo, uint64_t d, uint64_t cap) {
    const Pos a = p_[lo], b = p_[lo + 1];
    for (;;) {
      const uint64_t m = mask(d);
      const uint64_t ka = load_word(t_ + a + d) & m;
      const uint64_t kb = load_word(t_ + b + d) & m;
      if (ka != kb) {
        if (ka > kb) std::swap(p_[lo], p_[lo + 1]);
        set_lcp(lo + 1, split_lcp(ka, kb, d, cap));
        return;
      }
      cap = run_cap(ka, d, cap);
      d += 8;
      if (d >= limit_) {
        set_lcp(lo + 1, std::min(cap, limit_));
        return;
      }
    }
  }

  // Groups at least this large are handed to idle threads.
  static constexpr size_t kShareMin = 2048;

  const unsigned char* t_;
  Pos* p_;
  uint64_t* keys_;
  Lcp* lcp_;
  const uint64_t limit_;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Group> queue_;
  size_t pending_ = 0;
  std::atomic<int> idle_{0};
  std::atomic<bool> failed_{false};
};

// Runs f(begin, end) over [0, count) in `threads` chunks, on threads where it can.
template <class F>
void for_chunks(size_t count, int threads, F f) {
  std::vector<std::thread> helpers;
  const size_t chunk = (count + threads - 1) / threads;
  size_t next = chunk;
  try {
    for (; next < count; next += chunk)
      helpers.emplace_back(f, next, std::min(count, next + chunk));
  } catch (...) {
  }
  f(size_t(0), std::min(count, chunk));
  for (std::thread& h : helpers) h.join();
  // Chunks no thread was started for.
  for (; next < count; next += chunk) f(next, std::min(count, next + chunk));
}

}  // namespace

template <class Pos, class Lcp>
bool sort_suffix_subset(const unsigned char* t, uint64_t n, Pos* p, size_t count, Lcp* lcp,
                        const SubsetSortSettings& settings) {
  (void)n;
  if (count == 0) return true;
  if (lcp) lcp[0] = 0;
  if (count == 1) return true;
  const uint64_t limit = settings.depth > 0 ? static_cast<uint64_t>(settings.depth) : UINT64_MAX;
  const uint64_t known =
      std::min(settings.known > 0 ? static_cast<uint64_t>(settings.known) : 0, limit);
  const int threads = std::max(1, settings.threads);
  // The first separator in the prefix that every suffix shares.
  uint64_t cap = kNoCap;
  if (known > 0) {
    const void* s = std::memchr(t + p[0], 1, known);
    if (s) cap = static_cast<uint64_t>(static_cast<const unsigned char*>(s) - (t + p[0]));
  }

  uint64_t* keys = new (std::nothrow) uint64_t[count];
  if (!keys) return false;
  SubsetSorter<Pos, Lcp> sorter(t, p, keys, lcp, limit);
  std::vector<Group> tasks;
  bool ok = true;
  try {
    if (known >= limit || count < (size_t(1) << 16)) {
      tasks.push_back(Group{0, count, known, cap, false});
    } else {
      // Buckets on the two bytes at depth `known`, made by an in-place counting sort; the
      // words at that depth stay in keys for the buckets' sorts.
      const uint64_t m = sorter.mask(known);
      const int chunks = threads;
      std::vector<std::vector<size_t>> counts(static_cast<size_t>(chunks),
                                              std::vector<size_t>(65536, 0));
      const size_t chunk = (count + chunks - 1) / chunks;
      for_chunks(count, chunks, [&](size_t b, size_t e) {
        std::vector<size_t>& c = counts[b / chunk];
        for (size_t i = b; i < e; i++) {
          keys[i] = load_word(t + p[i] + known) & m;
          c[keys[i] >> 48]++;
        }
      });
      std::vector<size_t> start(65537, 0);
      for (size_t b = 0; b < 65536; b++) {
        size_t sum = 0;
        for (const std::vector<size_t>& c : counts) sum += c[b];
        start[b + 1] = start[b] + sum;
      }
      counts.clear();
      std::vector<size_t> next(start.begin(), start.end() - 1);
      for (size_t b = 0; b < 65536; b++) {
        while (next[b] < start[b + 1]) {
          size_t i = next[b];
          uint64_t kv = keys[i];
          Pos pv = p[i];
          size_t kb = kv >> 48;
          while (kb != b) {
            const size_t j = next[kb]++;
            std::swap(kv, keys[j]);
            std::swap(pv, p[j]);
            kb = kv >> 48;
          }
          keys[i] = kv;
          p[i] = pv;
          next[b]++;
        }
      }
      size_t prev = 65536;
      for (size_t b = 0; b < 65536; b++) {
        if (start[b + 1] == start[b]) continue;
        if (prev != 65536) {
          sorter.set_lcp(start[b], SubsetSorter<Pos, Lcp>::split_lcp(
                                       uint64_t(prev) << 48, uint64_t(b) << 48, known, cap));
        }
        prev = b;
        if (start[b + 1] - start[b] > 1)
          tasks.push_back(Group{start[b], start[b + 1], known, cap, true});
      }
      // Largest buckets first.
      std::sort(tasks.begin(), tasks.end(),
                [](const Group& a, const Group& b) { return a.hi - a.lo < b.hi - b.lo; });
    }
    ok = sorter.run(std::move(tasks), threads);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  delete[] keys;
  return ok;
}

template bool sort_suffix_subset<uint32_t, uint32_t>(const unsigned char*, uint64_t, uint32_t*,
                                                     size_t, uint32_t*, const SubsetSortSettings&);
template bool sort_suffix_subset<uint32_t, uint64_t>(const unsigned char*, uint64_t, uint32_t*,
                                                     size_t, uint64_t*, const SubsetSortSettings&);
template bool sort_suffix_subset<uint64_t, uint32_t>(const unsigned char*, uint64_t, uint64_t*,
                                                     size_t, uint32_t*, const SubsetSortSettings&);
template bool sort_suffix_subset<uint64_t, uint64_t>(const unsigned char*, uint64_t, uint64_t*,
                                                     size_t, uint64_t*, const SubsetSortSettings&);

}  // namespace deep_shallow
