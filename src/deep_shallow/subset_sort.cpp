// Sorting a subset of a text's suffixes by MSD radix on 8-byte words (see subset_sort.h).
#include "deep_shallow/subset_sort.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "HugePages.h"
#include "UninitializedAllocator.h"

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

// w with the bytes after its first separator cleared: the part of a word that orders
// suffixes by their records.
inline uint64_t record_word(uint64_t w) {
  const unsigned s = first_separator(w);
  return s >= 7 ? w : w & ~(~0ull >> (8 * (s + 1)));
}

// A group: the suffixes at p[lo, hi) share their first d bytes; cap is the offset of the first
// separator in that common prefix, or kNoCap. With `loaded`, keys[lo, hi) already hold the
// words at depth d.
struct Group {
  size_t lo, hi;
  uint64_t d, cap;
  bool loaded;
  unsigned sub;  // with `loaded`: the words' leading bytes known equal over the group (0 unless
                 // given)
};

// (The second stage's lists hold millions of groups, filled on threads.)
using Groups = std::vector<Group, Uninitialized<Group>>;

// A deferred group in the order of a round: the position of its first member in the text, and
// its index in the round's list.
struct Ordered {
  uint64_t first;
  size_t k;
  bool operator>(const Ordered& o) const {
    return first > o.first || (first == o.first && k > o.k);
  }
};
using Order = std::vector<Ordered, Uninitialized<Ordered>>;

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

// Turns count[c * ranges + r], the items of chunk c that fall in range r, into where chunk c
// puts its first item of range r when the ranges follow each other, each in chunk order;
// start[r] becomes where range r begins, start[ranges] the number of items.
inline void chunk_offsets(std::vector<size_t>& count, std::vector<size_t>& start, size_t chunks,
                          size_t ranges) {
  start.assign(ranges + 1, 0);
  size_t sum = 0;
  for (size_t r = 0; r < ranges; r++) {
    start[r] = sum;
    for (size_t c = 0; c < chunks; c++) {
      const size_t k = count[c * ranges + r];
      count[c * ranges + r] = sum;
      sum += k;
    }
  }
  start[ranges] = sum;
}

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

template <class Pos, class Lcp>
class SubsetSorter {
 public:
  SubsetSorter(const unsigned char* t, uint64_t n, Pos* p, size_t count, uint64_t* keys, Lcp* lcp,
               uint64_t limit, uint64_t known, bool records, size_t serial_rest)
      : t_(t),
        n_(n),
        p_(p),
        count_(count),
        keys_(keys),
        lcp_(lcp),
        limit_(limit),
        deep_group_(known + kDeepGroup),
        deep_pair_(known + kDeepPair),
        records_(records),
        serial_rest_(serial_rest) {}

  // Sorts every group reachable from the queue's tasks on `threads` threads (the caller's
  // among them). False when memory ran out.
  bool run(std::vector<Group> tasks, int threads) {
    threads_ = threads;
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
    if (failed_) return false;
    // The threads' deferred groups in one list, copied on threads (millions of groups on
    // genome collections).
    std::vector<Groups*> lists;
    for (Groups& d : deferred_) lists.push_back(&d);
    concatenate(deep_, lists);
    finish_deep();
    return true;
  }

  // The word of the suffix at a at depth d, as far as it orders the suffixes.
  uint64_t word_at(uint64_t a, uint64_t d) const {
    const uint64_t w = load_word(t_ + a + d) & mask(d);
    return records_ ? record_word(w) : w;
  }

  // With records: the suffixes p[lo, hi), equal up to a separator at offset cap, in text order.
  void finish_tied(size_t lo, size_t hi, uint64_t cap) {
    std::sort(p_ + lo, p_ + hi);
    for (size_t i = lo + 1; i < hi; i++) set_lcp(i, std::min(cap, limit_));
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
  // What one thread holds while it sorts: the groups it has still to sort, and those it has
  // deferred to the second stage (handed over when it stops, not one by one under the lock).
  struct Local {
    std::vector<Group> stack;
    Groups deferred;
  };

  void work() {
    Local local;
    std::vector<Group>& stack = local.stack;
    for (;;) {
      Group g;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_++;
        cv_.wait(lock, [this] { return !queue_.empty() || pending_ == 0; });
        idle_--;
        if (queue_.empty()) {
          try {
            deferred_.push_back(std::move(local.deferred));
          } catch (const std::bad_alloc&) {
            failed_ = true;
          }
          return;
        }
        g = queue_.back();
        queue_.pop_back();
      }
      if (!failed_.load(std::memory_order_relaxed)) {
        try {
          stack.push_back(g);
          while (!stack.empty()) {
            Group h = stack.back();
            stack.pop_back();
            sort_group(h, local);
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
  void push(const Group& g, Local& local) {
    if (g.hi - g.lo >= kShareMin && idle_.load(std::memory_order_relaxed) > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(g);
      pending_++;
      cv_.notify_one();
      return;
    }
    local.stack.push_back(g);
  }

  // Orders the group g on its word at depth d, sets the LCP values of the neighbours that
  // split there, and pushes the runs of equal words as groups at depth d + 8.
  void sort_group(const Group& g, Local& local) {
    const size_t lo = g.lo, hi = g.hi;
    const uint64_t cap = g.cap;
    uint64_t d = g.d;
    if (hi - lo < 2) return;
    if (records_ && cap != kNoCap) {
      finish_tied(lo, hi, cap);
      return;
    }
    if (hi - lo > 2 && !g.loaded && cap == kNoCap && d < limit_) d = shared_depth(lo, hi, d);
    if (d >= limit_) {
      for (size_t i = lo + 1; i < hi; i++) set_lcp(i, std::min(cap, limit_));
      return;
    }
    if (hi - lo == 2) {
      sort_pair(lo, d, cap, local);
      return;
    }
    if (d >= deep_group_) {
      local.deferred.push_back(Group{lo, hi, d, cap, false, 0});
      return;
    }
    uint64_t* k = keys_;
    Pos* p = p_;
    if (!g.loaded) {
      auto load = [&](size_t b, size_t e) {
        for (size_t i = lo + b; i < lo + e; i++) {
          if (i + kPrefetch < lo + e) __builtin_prefetch(t_ + p[i + kPrefetch] + d);
          k[i] = word_at(p[i], d);
        }
      };
      // A large group while other threads wait: its words are fetched by helpers.
      const int idle = idle_.load(std::memory_order_relaxed);
      if (hi - lo >= kParallelLoad && idle > 0)
        for_chunks(hi - lo, std::min(threads_, idle + 1), load);
      else
        load(0, hi - lo);
    }
    if (hi - lo >= kRadixMin) {
      // (Past skipped words, the leading bytes known equal at g.d say nothing.)
      radix_step(d == g.d ? g : Group{lo, hi, d, cap, false, 0}, local);
      return;
    }
    sort_keys(k + lo, p + lo, hi - lo, 2 * 64);
    size_t start = lo;
    for (size_t i = lo + 1; i <= hi; i++) {
      if (i < hi && k[i] == k[i - 1]) continue;
      if (i < hi) set_lcp(i, split_lcp(k[i - 1], k[i], d, cap));
      if (i - start > 1) push(Group{start, i, d + 8, run_cap(k[start], d, cap), false, 0}, local);
      start = i;
    }
  }

  // The first depth d + 8j at which the words of p[lo, hi) are not all equal, the first
  // member's word holds a separator, a word would be cut by the depth limit, or the group is
  // deep enough for the second stage: the rounds a group of homologous suffixes of near-copies
  // would spend on words all its members share (often hundreds of bytes), skipped in one pass
  // over each member's bytes.
  uint64_t shared_depth(size_t lo, size_t hi, uint64_t d) const {
    const uint64_t x = p_[lo];
    const unsigned char* a = t_ + x;
    uint64_t end = d;
    // The first two members, the first one's words searched for a separator on the way (never
    // past the word that holds the terminator: no other member's word equals it).
    const unsigned char* b = t_ + p_[lo + 1];
    while (end < deep_group_ && end + 8 <= limit_ && x + end + 8 <= n_) {
      const uint64_t w = load_word(a + end);
      if (w != load_word(b + end) || first_separator(w) < 8) break;
      end += 8;
    }
    for (size_t i = lo + 2; i < hi && end > d; i++) {
      // (A member ahead is fetched over every line up to the depth reached so far.)
      if (i + kPrefetch < hi) {
        const unsigned char* c = t_ + p_[i + kPrefetch];
        for (uint64_t j = d; j < end; j += 64) __builtin_prefetch(c + j);
      }
      b = t_ + p_[i];
      uint64_t j = d;
      while (j < end && load_word(a + j) == load_word(b + j)) j += 8;
      end = j;
    }
    return end;
  }

  // A large group with its words loaded: split on their first byte not known equal, the
  // parts handed on as groups at the same depth.
  void radix_step(const Group& g, Local& local) {
    const size_t lo = g.lo, hi = g.hi;
    uint64_t* k = keys_;
    Pos* p = p_;
    size_t count[256];
    for (unsigned sub = g.sub; sub < 8; sub++) {
      const unsigned shift = 56 - 8 * sub;
      std::fill(count, count + 256, size_t(0));
      for (size_t i = lo; i < hi; i++) count[(k[i] >> shift) & 255]++;
      if (count[(k[lo] >> shift) & 255] == hi - lo) continue;  // one byte value: the next
      size_t start[257], next[256];
      start[0] = lo;
      for (unsigned b = 0; b < 256; b++) start[b + 1] = start[b] + count[b];
      std::copy(start, start + 256, next);
      for (unsigned b = 0; b < 256; b++) {
        while (next[b] < start[b + 1]) {
          const size_t i = next[b];
          uint64_t kv = k[i];
          Pos pv = p[i];
          unsigned kb = (kv >> shift) & 255;
          while (kb != b) {
            const size_t j = next[kb]++;
            std::swap(kv, k[j]);
            std::swap(pv, p[j]);
            kb = (kv >> shift) & 255;
          }
          k[i] = kv;
          p[i] = pv;
          next[b]++;
        }
      }
      // (A part handed on may be sorted at once by another thread: its first word is kept.)
      bool first = true;
      uint64_t prev = 0;
      for (unsigned b = 0; b < 256; b++) {
        if (count[b] == 0) continue;
        const uint64_t w = k[start[b]];
        if (!first) set_lcp(start[b], split_lcp(prev, w, g.d, g.cap));
        first = false;
        prev = w;
        if (count[b] > 1) {
          push(Group{start[b], start[b + 1], g.d, g.cap, true, sub + 1}, local);
        }
      }
      return;
    }
    // Equal words: one run.
    push(Group{lo, hi, g.d + 8, run_cap(k[lo], g.d, g.cap), false, 0}, local);
  }

  // Two suffixes: compared word by word.
  void sort_pair(size_t lo, uint64_t d, uint64_t cap, Local& local) {
    const Pos a = p_[lo], b = p_[lo + 1];
    for (;;) {
      const uint64_t ka = word_at(a, d);
      const uint64_t kb = word_at(b, d);
      if (ka != kb) {
        if (ka > kb) std::swap(p_[lo], p_[lo + 1]);
        set_lcp(lo + 1, split_lcp(ka, kb, d, cap));
        return;
      }
      cap = run_cap(ka, d, cap);
      if (records_ && cap != kNoCap) {
        finish_tied(lo, lo + 2, cap);
        return;
      }
      d += 8;
      if (d >= limit_) {
        set_lcp(lo + 1, std::min(cap, limit_));
        return;
      }
      if (d >= deep_pair_) {
        local.deferred.push_back(Group{lo, lo + 2, d, cap, false, 0});
        return;
      }
    }
  }

  // ---- Groups that share a long prefix: ordered by the ranks of their suffixes a shift on ----
  //
  // A group deferred at depth h is finished by prefix doubling over the subset (the method of
  // Larsson and Sadakane with a shift of the group's own): every member x of a group at depth
  // h takes as its key the rank of x + s, for the largest s <= h at which all members' shifted
  // suffixes are in the subset; members whose shifted suffixes share a group of depth h' stay
  // together at depth s + h'. A group with no such shift is ordered by a word of the text (see
  // word_depth). A group's rank is the index of its last member; groups only ever split, so a rank
  // read while others are refined is still a true bound. The LCP values of the deferred groups are
  // computed afterwards: with no depth limit in one pass over the subset in text order (the LCP
  // of a suffix and its predecessor drops by at most the distance to the previous suffix, when
  // the predecessor's shifted suffix is in the subset; with records, the common prefix before
  // the first separator does), else by comparison up to the limit.

  // Whether position x is in the subset, and its index among the subset's positions in text
  // order (a bit vector, with the count before each word within its run of 1024 words and
  // the count before each run).
  bool member(uint64_t x) const { return x < n_ && ((bits_[x >> 6] >> (x & 63)) & 1); }
  size_t index_of(uint64_t x) const {
    const size_t w = x >> 6;
    return runs_[w >> 10] + counts_[w] + ones(bits_[w] & ((1ull << (x & 63)) - 1));
  }
  static unsigned ones(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned>((x * 0x0101010101010101ull) >> 56);
  }

  void finish_deep() {
    if (deep_.empty()) return;
    build_tables();
    for_chunks(count_, threads_,
               [this](size_t b, size_t e) { std::fill(keys_ + b, keys_ + e, uint64_t(0)); });
    for_chunks(deep_.size(), threads_, [this](size_t b, size_t e) {
      for (size_t k = b; k < e; k++) keys_[deep_[k].hi - 1] = deep_[k].d;
    });
    Groups active;
    active.resize(deep_.size());
    for_chunks(deep_.size(), threads_, [&](size_t b, size_t e) {
      std::copy(deep_.begin() + static_cast<ptrdiff_t>(b),
                deep_.begin() + static_cast<ptrdiff_t>(e),
                active.begin() + static_cast<ptrdiff_t>(b));
    });
    std::vector<Scratch> scratch(static_cast<size_t>(threads_));
    Order order;
    bool owned = true;  // the next round on threads as owners (else from a snapshot)
    while (!active.empty()) {
      size_t members = 0;
      for (const Group& g : active) members += g.hi - g.lo;
      const bool parallel = threads_ > 1 && members >= kParallelRefine;
      if (parallel && !owned) {
        // On threads: every group refined from the ranks and depths of the round before, the
        // changes made when all are done.
        const size_t chunk = (active.size() + scratch.size() - 1) / scratch.size();
        for_chunks(active.size(), threads_, [&](size_t b, size_t e) {
          Scratch& sc = scratch[b / chunk];
          try {
            refine_run(
                e - b, [&](size_t k) -> const Group& { return active[b + k]; }, sc, Mode::kLater,
                0);
          } catch (const std::bad_alloc&) {
            failed_ = true;
          }
        });
        if (failed_) throw std::bad_alloc();
        for_chunks(scratch.size(), threads_, [&](size_t b, size_t e) {
          for (size_t t = b; t < e; t++) {
            for (const auto& r : scratch[t].ranks) rank_[r.first] = r.second;
            for (const auto& d : scratch[t].depths) keys_[d.first] = d.second;
            // (Their memory is kept for the next round, not given back and taken again.)
            scratch[t].ranks.clear();
            scratch[t].depths.clear();
          }
        });
        gather(active, scratch, nullptr);
        continue;
      }
      // Right to left in the text (by a group's first member), the changes made at once: a
      // group whose shifted suffixes lie further right then often finds them already in final
      // order, as with copies.
      order.resize(active.size());
      for_chunks(active.size(), parallel ? threads_ : 1, [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) {
          uint64_t first = UINT64_MAX;
          for (size_t i = active[k].lo; i < active[k].hi; i++)
            first = std::min<uint64_t>(first, p_[i]);
          order[k] = {first, k};
        }
      });
      sort_decreasing(order, parallel ? threads_ : 1);
      if (!parallel) {
        Scratch& sc = scratch[0];
        refine_run(
            order.size(), [&](size_t k) -> const Group& { return active[order[k].k]; }, sc,
            Mode::kNow, 0);
        active.swap(sc.next);
        sc.next.clear();
        continue;
      }
      // On threads, in passes: in each, every thread takes a stretch of that order with about
      // as many members as the others, owns those groups (its tag in the high byte of their
      // keys_ entries) and refines them as on one thread; a group whose shifted suffixes lie in
      // a group another thread owns is left to the next pass, which sees the others' changes.
      // Passes go on while they settle a good share of what is left.
      Groups pending;
      pending.resize(order.size());
      for_chunks(order.size(), threads_, [&](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) pending[k] = active[order[k].k];
      });
      Groups().swap(active);
      Order().swap(order);
      const size_t parts = std::min<size_t>(scratch.size(), kMaxOwners);
      std::vector<size_t> cut(parts + 1);
      for (size_t held = members;;) {
        std::fill(cut.begin(), cut.end(), pending.size());
        cut[0] = 0;
        for (size_t k = 0, seen = 0, part = 1; k < pending.size() && part < parts; k++) {
          seen += pending[k].hi - pending[k].lo;
          while (part < parts && seen * parts >= held * part) cut[part++] = k + 1;
        }
        for_chunks(parts, static_cast<int>(parts), [&](size_t b, size_t e) {
          for (size_t t = b; t < e; t++)
            for (size_t k = cut[t]; k < cut[t + 1]; k++)
              for (size_t i = pending[k].lo; i < pending[k].hi; i++)
                keys_[i] = (keys_[i] & kDepthMask) | uint64_t(t + 1) << kTagShift;
        });
        for_chunks(parts, static_cast<int>(parts), [&](size_t b, size_t e) {
          for (size_t t = b; t < e; t++) {
            try {
              refine_run(
                  cut[t + 1] - cut[t],
                  [&](size_t k) -> const Group& { return pending[cut[t] + k]; }, scratch[t],
                  Mode::kOwned, t + 1);
            } catch (const std::bad_alloc&) {
              failed_ = true;
            }
          }
        });
        if (failed_) throw std::bad_alloc();
        for_chunks(pending.size(), threads_, [&](size_t b, size_t e) {
          for (size_t k = b; k < e; k++)
            for (size_t i = pending[k].lo; i < pending[k].hi; i++) keys_[i] &= kDepthMask;
        });
        size_t left = 0;
        std::vector<Groups*> lists;
        for (size_t t = 0; t < parts; t++) {
          for (const Group& g : scratch[t].skipped) left += g.hi - g.lo;
          lists.push_back(&scratch[t].skipped);
        }
        concatenate(pending, lists);
        if (left < serial_rest_) {
          // Few left: one thread refines them, in that order, sooner than more passes would.
          refine_run(
              pending.size(), [&](size_t k) -> const Group& { return pending[k]; }, scratch[0],
              Mode::kNow, 0);
          pending.clear();
          break;
        }
        if (left < kParallelRefine || left * 4 > held * 3) break;
        held = left;
      }
      if (failed_) throw std::bad_alloc();
      // The groups left by the passes after those the first thread keeps.
      gather(active, scratch, &pending);
      // Owners again while a round settles a quarter of the members left.
      size_t left = 0;
      for (const Group& g : active) left += g.hi - g.lo;
      owned = left * 4 <= members * 3;
    }
    if (!lcp_) return;
    if (limit_ == UINT64_MAX) {
      // keys_[i] != 0: the LCP value at i is yet to be found.
      for_chunks(count_, threads_,
                 [this](size_t b, size_t e) { std::fill(keys_ + b, keys_ + e, uint64_t(0)); });
      for_chunks(deep_.size(), threads_, [this](size_t b, size_t e) {
        for (size_t k = b; k < e; k++) std::fill(keys_ + deep_[k].lo + 1, keys_ + deep_[k].hi, 1);
      });
      for_chunks(bits_.size(), threads_, [this](size_t wb, size_t we) { lcp_pass(wb, we); });
    } else {
      for (const Group& g : deep_)
        for (size_t i = g.lo + 1; i < g.hi; i++)
          set_lcp(i, g.cap != kNoCap ? g.cap : extend(p_[i - 1], p_[i], g.d));
    }
  }

  // The second stage's tables: bits_ (the subset over the text) with its counts, and rank_
  // (rank_[j]: the rank of the subset's j-th position in text order; a deferred group's
  // members all hold the index of its last member, the others their own index). Set straight
  // from the sorted order, every position would cost a few accesses at random places in
  // tables much larger than the caches; so the positions are first gathered by stretches of
  // the text (in keys_, each with its rank), then each stretch's words, counts and ranks are
  // set by one thread, within its caches.
  void build_tables() {
    const size_t words = static_cast<size_t>(n_ / 64) + 1;
    // Stretches of 2^shift positions, whole runs of 1024 words, not too many of them; a
    // gathered entry holds the position's offset in its stretch below its rank.
    unsigned shift = 16;
    while ((n_ >> shift) >= kStretches) shift++;
    while (shift > 16 && (uint64_t(count_) >> (64 - shift)) != 0) shift--;
    const uint64_t offset_mask = (uint64_t(1) << shift) - 1;
    const size_t stretches = static_cast<size_t>(n_ >> shift) + 1;
    bits_.resize(words);
    counts_.resize(words);
    runs_.resize((words >> 10) + 1);
    rank_.reserve(count_);
    advise_huge_pages(rank_.data(), count_ * sizeof(Pos));
    rank_.resize(count_);  // (every entry is set below)
    // The members of deferred groups but their last, as bits over the sorted order (held in
    // rank_ until the ranks are set): a suffix's rank is the first index from its own that
    // is not marked.
    uint64_t* marks = reinterpret_cast<uint64_t*>(rank_.data());
    const size_t mark_words = count_ / 64 + 1;
    for_chunks(mark_words, threads_,
               [marks](size_t b, size_t e) { std::fill(marks + b, marks + e, uint64_t(0)); });
    for_chunks(deep_.size(), threads_, [&](size_t b, size_t e) {
      for (size_t k = b; k < e; k++)
        for (size_t i = deep_[k].lo; i + 1 < deep_[k].hi; i++)
          __atomic_fetch_or(&marks[i >> 6], uint64_t(1) << (i & 63), __ATOMIC_RELAXED);
    });
    // Per chunk of the sorted order: its positions in each stretch, then where it puts them.
    const size_t chunks = static_cast<size_t>(threads_);
    const size_t chunk = (count_ + chunks - 1) / chunks;
    std::vector<size_t> at(chunks * stretches, 0), start;
    for_chunks(count_, threads_, [&](size_t b, size_t e) {
      size_t* c = at.data() + b / chunk * stretches;
      for (size_t i = b; i < e; i++) c[p_[i] >> shift]++;
    });
    chunk_offsets(at, start, chunks, stretches);
    for_chunks(count_, threads_, [&](size_t b, size_t e) {
      size_t* c = at.data() + b / chunk * stretches;
      size_t unmarked = b;  // the first index >= i that is not marked
      for (size_t i = b; i < e; i++) {
        if (unmarked < i) unmarked = i;
        while ((marks[unmarked >> 6] >> (unmarked & 63)) & 1) unmarked++;
        const uint64_t x = p_[i];
        keys_[c[x >> shift]++] = uint64_t(unmarked) << shift | (x & offset_mask);
      }
    });
    // Each stretch on one thread: its words of bits_, their counts, its positions' ranks.
    std::atomic<size_t> next{0};
    for_chunks(chunks, threads_, [&](size_t, size_t) {
      for (size_t st; (st = next.fetch_add(1, std::memory_order_relaxed)) < stretches;) {
        const size_t wb = st << (shift - 6), we = std::min(words, (st + 1) << (shift - 6));
        if (wb >= words) continue;
        std::fill(bits_.begin() + static_cast<ptrdiff_t>(wb),
                  bits_.begin() + static_cast<ptrdiff_t>(we), uint64_t(0));
        const uint64_t base = uint64_t(st) << shift;
        for (size_t k = start[st]; k < start[st + 1]; k++) {
          const uint64_t x = base | (keys_[k] & offset_mask);
          bits_[x >> 6] |= uint64_t(1) << (x & 63);
        }
        for (size_t w = wb, sum = start[st]; w < we; w++) {
          if ((w & 1023) == 0) runs_[w >> 10] = sum;
          counts_[w] = static_cast<uint16_t>(sum - runs_[w >> 10]);
          sum += ones(bits_[w]);
        }
        for (size_t k = start[st]; k < start[st + 1]; k++)
          rank_[index_of(base | (keys_[k] & offset_mask))] = static_cast<Pos>(keys_[k] >> shift);
      }
    });
  }

  // The pairs in decreasing order. On threads: cut by their first values (distinct positions
  // of the text) into ranges, each range gathered and sorted on its own. The ranges are cut
  // at a sample's values, not evenly over the text: the first members of a collection's
  // groups crowd into its first files.
  void sort_decreasing(Order& v, int threads) const {
    const auto greater = std::greater<Ordered>();
    const size_t n = v.size();
    if (threads <= 1 || n < kParallelRefine) {
      std::sort(v.begin(), v.end(), greater);
      return;
    }
    const size_t ranges = static_cast<size_t>(threads) * 4;
    const size_t chunk = (n + static_cast<size_t>(threads) - 1) / static_cast<size_t>(threads);
    const size_t chunks = (n + chunk - 1) / chunk;
    std::vector<uint64_t> sample(ranges * kSamplesPerRange);
    for (size_t i = 0; i < sample.size(); i++) sample[i] = v[i * n / sample.size()].first;
    std::sort(sample.begin(), sample.end());
    // cuts[r]: the least value of ascending range r + 1.
    std::vector<uint64_t> cuts(ranges - 1);
    for (size_t r = 0; r + 1 < ranges; r++) cuts[r] = sample[(r + 1) * kSamplesPerRange];
    const auto range_of = [&](uint64_t x) {
      return ranges - 1 -
             static_cast<size_t>(std::upper_bound(cuts.begin(), cuts.end(), x) - cuts.begin());
    };
    // count[c * ranges + r]: the pairs of chunk c in range r, then where chunk c writes them.
    std::vector<size_t> count(chunks * ranges, 0), start;
    for_chunks(n, threads, [&](size_t b, size_t e) {
      size_t* c = count.data() + b / chunk * ranges;
      for (size_t i = b; i < e; i++) c[range_of(v[i].first)]++;
    });
    chunk_offsets(count, start, chunks, ranges);
    Order out(n);
    for_chunks(n, threads, [&](size_t b, size_t e) {
      size_t* c = count.data() + b / chunk * ranges;
      for (size_t i = b; i < e; i++) out[c[range_of(v[i].first)]++] = v[i];
    });
    for_chunks(ranges, threads, [&](size_t b, size_t e) {
      for (size_t r = b; r < e; r++)
        std::sort(out.begin() + static_cast<ptrdiff_t>(start[r]),
                  out.begin() + static_cast<ptrdiff_t>(start[r + 1]), greater);
    });
    v.swap(out);
  }

  // A refining thread's scratch: keys, run depths, the groups still tied, those left to the
  // next pass and, for a round on threads, the changes of ranks and depths to make after it.
  struct Scratch {
    std::vector<uint64_t> key, depth;
    Groups next, skipped;
    std::vector<std::pair<Pos, Pos>> ranks;  // (an index of the subset fits a position)
    std::vector<std::pair<Pos, uint64_t>> depths;
  };

  // The groups still tied after a round on threads, into active; left (when given) after the
  // first thread's.
  void gather(Groups& active, std::vector<Scratch>& scratch, Groups* left) {
    std::vector<Groups*> lists;
    for (Scratch& sc : scratch) {
      lists.push_back(&sc.next);
      if (left && lists.size() == 1) lists.push_back(left);
    }
    concatenate(active, lists);
  }

  // Replaces into with the groups of the lists in turn, copied on threads; the lists are
  // emptied (and give their memory back). Millions of groups stay tied after a first round
  // on genome collections.
  void concatenate(Groups& into, const std::vector<Groups*>& lists) {
    std::vector<size_t> at(lists.size() + 1, 0);
    for (size_t i = 0; i < lists.size(); i++) at[i + 1] = at[i] + lists[i]->size();
    // (into is none of the lists.) Its memory is kept when it is large enough: giving back
    // hundreds of MB takes one thread a while.
    if (into.capacity() < at.back()) Groups().swap(into);
    into.resize(at.back());
    for_chunks(lists.size(), threads_, [&](size_t b, size_t e) {
      for (size_t i = b; i < e; i++) {
        std::copy(lists[i]->begin(), lists[i]->end(), into.begin() + static_cast<ptrdiff_t>(at[i]));
        Groups().swap(*lists[i]);
      }
    });
  }

  // How a refinement reads and makes its changes: at once on one thread, after the round, or
  // at once by the owner of the group among threads (reading and writing the ranks and depths
  // atomically, the tag kept).
  enum class Mode { kNow, kLater, kOwned };

  Pos rank_at(size_t j, bool shared) const {
    return shared ? __atomic_load_n(&rank_[j], __ATOMIC_RELAXED) : rank_[j];
  }
  uint64_t keys_at(size_t r, bool shared) const {
    return shared ? __atomic_load_n(&keys_[r], __ATOMIC_RELAXED) : keys_[r];
  }

  // The largest shift s <= g.d at which every member's shifted suffix is in the subset, or 0 when
  // none is found. The candidates are the subset's positions after the first member's, from the
  // right, found in the bit vector (on a sparse subset, such as the starts of lines, they may lie
  // far below the depth); the members' shifted suffixes then agree on their leading bytes and so,
  // but for the first few candidates, on whether they are in the subset.
  uint64_t find_shift(const Group& g) const {
    const uint64_t x = p_[g.lo];
    uint64_t c = std::min<uint64_t>(g.d, n_ - 1 - x);
    for (int tries = 0; tries < kShiftTries && c >= 1; tries++) {
      // The last position of the subset in (x, x + c].
      const uint64_t y = x + c;
      size_t w = static_cast<size_t>(y >> 6);
      const size_t first = static_cast<size_t>((x + 1) >> 6);
      uint64_t word = bits_[w] & (~0ull >> (63 - (y & 63)));
      while (word == 0 && w > first) word = bits_[--w];
      if (word == 0) return 0;
      const uint64_t z = uint64_t(w) * 64 + 63 - static_cast<unsigned>(__builtin_clzll(word));
      if (z <= x) return 0;
      c = z - x;
      bool all = true;
      for (size_t i = g.lo + 1; i < g.hi && all; i++) all = member(p_[i] + c);
      if (all) return c;
      c--;
    }
    return 0;
  }

  // Where a group with no shift to serve it is ordered by a word of the text: past the words
  // that all its members share, up to the depth at which the subset's next position after the
  // first member's would serve as a shift (on a sparse subset that may be far), and at most
  // twice the depth (so the words compared per member stay within what doubling would take).
  uint64_t word_depth(const Group& g) const {
    const uint64_t h = g.d, x = p_[g.lo];
    uint64_t bound = std::min(limit_, 2 * h);
    const uint64_t from = x + h + 1;
    if (from < n_) {
      size_t w = static_cast<size_t>(from >> 6);
      uint64_t word = bits_[w] & (~0ull << (from & 63));
      while (word == 0 && ++w < bits_.size() && uint64_t(w) * 64 - x < bound) word = bits_[w];
      if (word != 0)
        bound = std::min<uint64_t>(
            bound, uint64_t(w) * 64 + static_cast<unsigned>(__builtin_ctzll(word)) - x);
    }
    // (A word holding a member's terminator differs from the others': never read past it.)
    uint64_t d = h;
    while (d + 8 < bound) {
      const uint64_t first = word_at(x, d);
      bool same = true;
      for (size_t i = g.lo + 1; i < g.hi && same; i++) same = word_at(p_[i], d) == first;
      // (With records, a shared separator ends the comparison: the word orders them.)
      if (!same || (records_ && first_separator(first) < 8)) break;
      d += 8;
    }
    return d;
  }

  // Refines the groups at(0), ..., at(count - 1) in turn, each as refine does. A group's
  // reads land at random places in tables much larger than the caches, one after another (its
  // members' positions, the bit vector and counts at them and at their shifted suffixes, the
  // ranks there, the depths of the groups those ranks name): so they are fetched for the groups
  // ahead, each step as far ahead as the addresses it needs from the step before have come.
  // Only prefetches: what a group reads is read when it is refined.
  template <class At>
  void refine_run(size_t count, const At& at, Scratch& sc, Mode mode, size_t tag) {
    const bool shared = mode == Mode::kOwned;
    uint64_t shifts[kFetchRing];
    for (size_t k = 0; k < std::min(count, kFetchPositions); k++) fetch_positions(at(k));
    for (size_t k = 0; k < std::min(count, kFetchTables); k++) fetch_tables(at(k));
    for (size_t k = 0; k < std::min(count, kFetchRanks); k++)
      shifts[k % kFetchRing] = fetch_ranks(at(k));
    for (size_t k = 0; k < std::min(count, kFetchDepths); k++)
      fetch_depths(at(k), shifts[k % kFetchRing], shared);
    for (size_t k = 0; k < count; k++) {
      if (k + kFetchPositions < count) fetch_positions(at(k + kFetchPositions));
      if (k + kFetchTables < count) fetch_tables(at(k + kFetchTables));
      if (k + kFetchRanks < count)
        shifts[(k + kFetchRanks) % kFetchRing] = fetch_ranks(at(k + kFetchRanks));
      if (k + kFetchDepths < count)
        fetch_depths(at(k + kFetchDepths), shifts[(k + kFetchDepths) % kFetchRing], shared);
      refine(at(k), shifts[k % kFetchRing], sc, mode, tag);
    }
  }

  // The steps of refine_run for one group: its members' positions, and the words of its keys_
  // entries (depths, written where runs end).
  void fetch_positions(const Group& g) const {
    __builtin_prefetch(p_ + g.lo);
    __builtin_prefetch(p_ + g.hi - 1);
    __builtin_prefetch(keys_ + g.hi - 1, 1);
  }
  // The bit vector and counts at the first members and near their shifted suffixes (the shift
  // is at most the depth, and on a dense subset close to it).
  void fetch_tables(const Group& g) const {
    const size_t end = std::min(g.hi, g.lo + kFetchMembers);
    for (size_t i = g.lo; i < end; i++) {
      const uint64_t x = p_[i], y = std::min<uint64_t>(x + g.d, n_ - 1);
      __builtin_prefetch(&bits_[x >> 6]);
      __builtin_prefetch(&counts_[x >> 6]);
      __builtin_prefetch(&bits_[y >> 6]);
      __builtin_prefetch(&counts_[y >> 6]);
    }
  }
  // The group's shift (returned, for refine), and the ranks of its first members and of their
  // shifted suffixes.
  uint64_t fetch_ranks(const Group& g) const {
    const uint64_t s = find_shift(g);
    const size_t end = std::min(g.hi, g.lo + kFetchMembers);
    for (size_t i = g.lo; i < end; i++) {
      __builtin_prefetch(&rank_[index_of(p_[i])], 1);
      if (s > 0) __builtin_prefetch(&rank_[index_of(p_[i] + s)]);
    }
    return s;
  }
  // The depths of the groups that the shifted suffixes' ranks name.
  void fetch_depths(const Group& g, uint64_t s, bool shared) const {
    if (s == 0) return;
    const size_t end = std::min(g.hi, g.lo + kFetchMembers);
    for (size_t i = g.lo; i < end; i++)
      __builtin_prefetch(keys_ + rank_at(index_of(p_[i] + s), shared));
  }

  // One round of refinement of the group g (see above); the groups still tied go to
  // sc.next.
  void refine(const Group& g, uint64_t shift, Scratch& sc, Mode mode, size_t tag) {
    std::vector<uint64_t>& key = sc.key;
    std::vector<uint64_t>& depth = sc.depth;
    Groups& next = sc.next;
    const bool shared = mode == Mode::kOwned;
    const size_t lo = g.lo, size = g.hi - g.lo;
    const uint64_t h = g.d;
    uint64_t s = shift;
    key.resize(size);
    uint64_t at = h;  // without a shift: the depth of the words that order the group
    for (int attempt = 0;; attempt++) {
      if (s > 0) {
        for (size_t i = 0; i < size; i++) key[i] = rank_at(index_of(p_[lo + i] + s), shared);
        if (shared) {
          // A shifted suffix in a group of another thread's: its rank and depth may be
          // changing.
          for (size_t i = 0; i < size; i++) {
            const uint64_t owner = keys_at(key[i], true) >> kTagShift;
            if (owner != 0 && owner != tag) {
              sc.skipped.push_back(g);
              return;
            }
          }
        }
      } else {
        at = word_depth(g);
        for (size_t i = 0; i < size; i++) key[i] = word_at(p_[lo + i], at);
      }
      sort_keys(key.data(), p_ + lo, size, 2 * 64);
      // The depth of each run of equal keys, read before any group changes.
      depth.clear();
      for (size_t i = 0; i < size; i++) {
        if (i > 0 && key[i] == key[i - 1]) continue;
        depth.push_back(s > 0 ? std::max(h, s + (keys_at(key[i], shared) & kDepthMask)) : at + 8);
      }
      if (s > 0 && depth.size() == 1 && depth[0] <= h) {
        s = 0;  // no progress through the ranks: words of the text instead
        continue;
      }
      break;
    }
    const uint64_t tag_bits = shared ? uint64_t(tag) << kTagShift : 0;
    size_t start = 0, run = 0;
    for (size_t i = 1; i <= size; i++) {
      if (i < size && key[i] == key[i - 1]) continue;
      const size_t last = lo + i - 1;
      // With records, a run whose word holds a separator is tied: in text order, each member
      // its own rank.
      const bool tied = records_ && s == 0 && i - start > 1 && first_separator(key[start]) < 8;
      if (tied) std::sort(p_ + lo + start, p_ + lo + i);
      for (size_t k = lo + start; k <= last; k++) {
        const size_t j = index_of(p_[k]);
        const Pos r = static_cast<Pos>(tied ? k : last);
        if (mode == Mode::kLater)
          sc.ranks.emplace_back(static_cast<Pos>(j), r);
        else if (shared)
          __atomic_store_n(&rank_[j], r, __ATOMIC_RELAXED);
        else
          rank_[j] = r;
      }
      if (i - start > 1 && !tied) {
        if (mode == Mode::kLater)
          sc.depths.emplace_back(static_cast<Pos>(last), depth[run]);
        else if (shared)
          __atomic_store_n(&keys_[last], tag_bits | depth[run], __ATOMIC_RELAXED);
        else
          keys_[last] = depth[run];
        if (depth[run] < limit_)
          next.push_back(Group{lo + start, lo + i, depth[run], g.cap, false, 0});
      }
      run++;
      start = i;
    }
  }

  // The common prefix of the suffixes at a and b, which share their first `from` bytes and no
  // separator there, stopped before a separator and at the depth limit.
  uint64_t extend(uint64_t a, uint64_t b, uint64_t from) const {
    for (uint64_t d = from; d < limit_; d += 8) {
      const uint64_t m = mask(d);
      const uint64_t ka = load_word(t_ + a + d) & m, kb = load_word(t_ + b + d) & m;
      if (ka != kb) return split_lcp(ka, kb, d, kNoCap);
      const unsigned sep = first_separator(ka);
      if (sep < 8) return d + sep;
    }
    return limit_;
  }

  // The LCP values not yet known of the subset's positions in bits_[wb, we), in text order
  // (see above).
  void lcp_pass(size_t wb, size_t we) {
    uint64_t prev_a = 0, prev_b = 0, prev_l = 0, sep = 0;
    bool have = false, sep_known = false;
    for (size_t w = wb, j = runs_[wb >> 10] + counts_[wb]; w < we; w++) {
      for (uint64_t word = bits_[w]; word; word &= word - 1, j++) {
        const uint64_t a = w * 64 + static_cast<unsigned>(__builtin_ctzll(word));
        const size_t i = rank_[j];
        if (keys_[i] == 0) continue;  // known (the bound below holds from any earlier a)
        const uint64_t b = p_[i - 1];
        uint64_t l = 0;
        if (have && prev_l > a - prev_a && member(prev_b + (a - prev_a))) l = prev_l - (a - prev_a);
        if (!sep_known || sep < a) {
          const void* f = std::memchr(t_ + a, 1, n_ - a);
          sep = f ? static_cast<uint64_t>(static_cast<const unsigned char*>(f) - t_) : n_;
          sep_known = true;
        }
        // With records nothing past the separator counts, and copies of whole files share far
        // more than a record: each would be compared to its file's end.
        const uint64_t stop = records_ ? sep - a : UINT64_MAX;
        while (l < stop) {
          const uint64_t ka = load_word(t_ + a + l), kb = load_word(t_ + b + l);
          if (ka != kb) {
            l += static_cast<unsigned>(__builtin_clzll(ka ^ kb)) / 8;
            break;
          }
          l += 8;
        }
        set_lcp(i, std::min(l, sep - a));
        prev_a = a;
        prev_b = b;
        // With records the order is that of the suffixes cut after their first separator, so
        // only the common prefix before it carries over to the next suffixes.
        prev_l = records_ ? std::min(l, sep - a) : l;
        have = true;
      }
    }
  }

  // Groups at least this large are handed to idle threads.
  static constexpr size_t kShareMin = 2048;
  // Groups at least this large are split by radix steps rather than sorted by comparison.
  static constexpr size_t kRadixMin = 4096;
  // Suffixes ahead whose words are fetched.
  static constexpr size_t kPrefetch = 16;
  // Groups at least this large fetch their words on helper threads when threads wait.
  static constexpr size_t kParallelLoad = size_t(1) << 16;
  // Depths past the known prefix at which groups and pairs are left to the doubling. (Words
  // shared by a whole group cost one compare per member: on a genome collection's partitions
  // 1024 took 0.83 of the time that 256 did; pairs of exact copies make a deeper bound for
  // pairs cost more than it saves.)
  static constexpr uint64_t kDeepGroup = 1024;
  static constexpr uint64_t kDeepPair = 1024;
  // Values sampled per range when pairs are cut into ranges to sort on threads.
  static constexpr size_t kSamplesPerRange = 32;
  // Deferred groups with at least this many members in all are refined on threads.
  static constexpr size_t kParallelRefine = 4096;
  // The most stretches of the text the second stage's tables are built by.
  static constexpr uint64_t kStretches = 4096;
  // How far ahead refine_run takes each step for a group (and the size of its ring of shifts,
  // a power of two above the ranks' distance).
  static constexpr size_t kFetchPositions = 12, kFetchTables = 8, kFetchRanks = 4, kFetchDepths = 2,
                          kFetchRing = 8;
  // Members per group whose tables and ranks are fetched ahead.
  static constexpr size_t kFetchMembers = 8;
  // Candidate shifts tried for a group in one round.
  static constexpr int kShiftTries = 128;
  // keys_ in the second stage: the depth's bits and, above them, the tag of the thread that
  // owns the group in a round on threads.
  static constexpr unsigned kTagShift = 56;
  static constexpr uint64_t kDepthMask = (uint64_t(1) << kTagShift) - 1;
  static constexpr size_t kMaxOwners = 255;

  const unsigned char* t_;
  const uint64_t n_;
  Pos* p_;
  const size_t count_;
  uint64_t* keys_;
  Lcp* lcp_;
  const uint64_t limit_;
  const uint64_t deep_group_, deep_pair_;
  const bool records_;            // suffixes tied up to a separator come in text order
  const size_t serial_rest_;      // see SubsetSortSettings
  std::vector<Groups> deferred_;  // each thread's, as it stops
  Groups deep_;
  std::vector<uint64_t, Uninitialized<uint64_t>> bits_, runs_;
  std::vector<uint16_t, Uninitialized<uint16_t>> counts_;
  std::vector<Pos, Uninitialized<Pos>> rank_;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Group> queue_;
  size_t pending_ = 0;
  int threads_ = 1;
  std::atomic<int> idle_{0};
  std::atomic<bool> failed_{false};
};

}  // namespace

template <class Pos, class Lcp>
bool sort_suffix_subset(const unsigned char* t, uint64_t n, Pos* p, size_t count, Lcp* lcp,
                        const SubsetSortSettings& settings) {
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
  advise_huge_pages(keys, count * sizeof(uint64_t));
  SubsetSorter<Pos, Lcp> sorter(t, n, p, count, keys, lcp, limit, known, settings.records,
                                static_cast<size_t>(std::max<int64_t>(settings.serial_rest, 0)));
  std::vector<Group> tasks;
  bool ok = true;
  try {
    if (known >= limit || count < (size_t(1) << 16) || (settings.records && cap != kNoCap)) {
      tasks.push_back(Group{0, count, known, cap, false, 0});
    } else {
      // Buckets on the two bytes at depth `known`: counted and scattered in parallel chunks
      // through the key array (which the buckets' sorts then fill with their words).
      const uint64_t m = sorter.mask(known);
      const size_t chunks = static_cast<size_t>(threads);
      const size_t chunk = (count + chunks - 1) / chunks;
      auto code = [&](size_t i) {
        const uint64_t w = load_word(t + p[i] + known) & m;
        return static_cast<size_t>((settings.records ? record_word(w) : w) >> 48);
      };
      std::vector<std::vector<size_t>> counts(chunks, std::vector<size_t>(65536, 0));
      for_chunks(count, threads, [&](size_t b, size_t e) {
        std::vector<size_t>& c = counts[b / chunk];
        for (size_t i = b; i < e; i++) c[code(i)]++;
      });
      std::vector<size_t> start(65537, 0);
      for (size_t b = 0; b < 65536; b++) {
        size_t at = start[b];
        for (std::vector<size_t>& c : counts) {
          const size_t k = c[b];
          c[b] = at;
          at += k;
        }
        start[b + 1] = at;
      }
      Pos* scattered = reinterpret_cast<Pos*>(keys);
      for_chunks(count, threads, [&](size_t b, size_t e) {
        std::vector<size_t>& c = counts[b / chunk];
        for (size_t i = b; i < e; i++) scattered[c[code(i)]++] = p[i];
      });
      for_chunks(count, threads,
                 [&](size_t b, size_t e) { std::copy(scattered + b, scattered + e, p + b); });
      counts.clear();
      size_t prev = 65536;
      for (size_t b = 0; b < 65536; b++) {
        if (start[b + 1] == start[b]) continue;
        if (prev != 65536) {
          sorter.set_lcp(start[b], SubsetSorter<Pos, Lcp>::split_lcp(
                                       uint64_t(prev) << 48, uint64_t(b) << 48, known, cap));
        }
        prev = b;
        if (start[b + 1] - start[b] > 1)
          tasks.push_back(Group{start[b], start[b + 1], known, cap, false, 2});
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
