#include "SuffixPartitions.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "CommonPrefix.h"
#include "ParallelFor.h"

namespace {

// The most keys counted at once: the buckets of the longest prefix tried.
constexpr uint64_t kMaxKeys = uint64_t{1} << 20;
// The longest prefix.
constexpr int kMaxPrefix = 32;

}  // namespace

SuffixPartitions::SuffixPartitions(const unsigned char* t, int length, long long max_suffixes,
                                   int sorted_depth, int threads)
    : t_(t),
      length_(length),
      max_suffixes_(std::max<long long>(max_suffixes, 1)),
      sorted_depth_(sorted_depth),
      threads_(std::max(threads, 1)) {
  const int n = length + 1;
  const int workers = workers_for(static_cast<size_t>(length >> 16) + 1, threads_);
  // The bytes present.
  std::vector<std::vector<char>> seen(static_cast<size_t>(workers), std::vector<char>(256, 0));
  parallel_for(
      static_cast<size_t>(workers),
      [&](size_t b, int) {
        const size_t lo = block_begin(static_cast<size_t>(length), workers, b);
        const size_t hi = block_begin(static_cast<size_t>(length), workers, b + 1);
        for (size_t p = lo; p < hi; ++p) seen[b][t[p]] = 1;
      },
      workers);
  code_[0] = 0;
  code_[1] = 1;
  uint32_t next = 2;
  for (int c = 2; c < 256; ++c) {
    bool any = false;
    for (const auto& s : seen) any = any || s[static_cast<size_t>(c)];
    if (any) code_[c] = next++;
  }
  radix_ = next;
  letters_ = next - 2;
  // The longest prefix whose keys are counted: the buckets there, then merged into the buckets
  // of every shorter prefix.
  int longest = 1;
  uint64_t keys = radix_;
  while (longest < kMaxPrefix && keys * radix_ <= kMaxKeys) {
    keys *= radix_;
    ++longest;
  }
  prefix_ = longest;
  scale_ = keys / radix_;
  std::vector<std::vector<uint32_t>> part(static_cast<size_t>(workers));
  parallel_for(
      static_cast<size_t>(workers),
      [&](size_t b, int) {
        std::vector<uint32_t>& c = part[b];
        c.assign(keys, 0);
        const int lo = static_cast<int>(block_begin(static_cast<size_t>(n), workers, b));
        const int hi = static_cast<int>(block_begin(static_cast<size_t>(n), workers, b + 1));
        if (lo >= hi) return;
        uint64_t key = key_at(lo);
        for (int p = lo;;) {
          ++c[key];
          if (++p == hi) break;
          const int q = p + longest - 1;
          key = (key % scale_) * radix_ + (q <= length ? code_[t[q]] : 0);
        }
      },
      workers);
  std::vector<uint64_t> bucket(keys, 0);
  for (const auto& c : part)
    for (uint64_t k = 0; k < keys; ++k) bucket[k] += c[k];
  part.clear();
  // The shortest prefix whose buckets all fit (else the longest).
  std::vector<std::vector<uint64_t>> levels(static_cast<size_t>(longest) + 1);
  levels[static_cast<size_t>(longest)] = bucket;
  for (int P = longest - 1; P >= 1; --P) {
    const std::vector<uint64_t>& finer = levels[static_cast<size_t>(P) + 1];
    std::vector<uint64_t>& coarse = levels[static_cast<size_t>(P)];
    coarse.assign(finer.size() / radix_, 0);
    for (size_t k = 0; k < finer.size(); ++k) coarse[k / radix_] += finer[k];
  }
  int P = 1;
  while (
      P<longest&& * std::max_element(
                        levels[static_cast<size_t>(P)].begin(),
                        levels[static_cast<size_t>(P)].end())> static_cast<uint64_t>(max_suffixes_))
    ++P;
  prefix_ = P;
  scale_ = 1;
  for (int i = 1; i < P; ++i) scale_ *= radix_;
  // Consecutive buckets, as many as fit, make a partition.
  const std::vector<uint64_t>& b = levels[static_cast<size_t>(P)];
  long long in_part = 0, rank = 0;
  key_begin_.push_back(0);
  begin_.push_back(0);
  for (size_t k = 0; k < b.size(); ++k) {
    const long long c = static_cast<long long>(b[k]);
    if (c == 0) continue;
    if (in_part > 0 && in_part + c > max_suffixes_) {
      key_begin_.push_back(k);
      begin_.push_back(static_cast<int>(rank));
      in_part = 0;
    }
    in_part += c;
    rank += c;
  }
  key_begin_.push_back(b.size());
  begin_.push_back(n);
}

uint64_t SuffixPartitions::key_at(int p) const {
  uint64_t key = 0;
  bool ended = false;
  for (int i = 0; i < prefix_; ++i) {
    const int q = p + i;
    const uint32_t c = ended || q > length_ ? 0 : code_[t_[q]];
    ended = ended || c == 0;
    key = key * radix_ + c;
  }
  return key;
}

size_t SuffixPartitions::table_entries() const {
  size_t total = 0, level = 1;
  const size_t sigma = std::max<size_t>(letters_, 1);
  for (int h = 1; h < prefix_; ++h) {
    level *= sigma;
    total += level;
  }
  return total;
}

long long SuffixPartitions::largest() const {
  long long most = 0;
  for (size_t i = 0; i + 1 < begin_.size(); ++i)
    most = std::max<long long>(most, begin_[i + 1] - begin_[i]);
  return most;
}

void SuffixPartitions::make(int i, HeldRanks* held) {
  const size_t at = static_cast<size_t>(i);
  const uint64_t klo = key_begin_[at], khi = key_begin_[at + 1];
  const int n = length_ + 1;
  held->begin = begin_[at];
  held->end = begin_[at + 1];
  held->first = held->begin > 0 ? held->begin - 1 : 0;
  const size_t before = held->begin > 0 ? 1 : 0;
  const size_t size = static_cast<size_t>(held->end - held->begin);
  // The partition's suffixes, gathered in blocks of the text.
  const int workers = workers_for(static_cast<size_t>(n >> 16) + 1, threads_);
  std::vector<std::vector<int>> found(static_cast<size_t>(workers));
  const int P = prefix_;
  parallel_for(
      static_cast<size_t>(workers),
      [&](size_t b, int) {
        const int lo = static_cast<int>(block_begin(static_cast<size_t>(n), workers, b));
        const int hi = static_cast<int>(block_begin(static_cast<size_t>(n), workers, b + 1));
        if (lo >= hi) return;
        std::vector<int>& f = found[b];
        uint64_t key = key_at(lo);
        for (int p = lo;;) {
          if (key >= klo && key < khi) f.push_back(p);
          if (++p == hi) break;
          const int q = p + P - 1;
          key = (key % scale_) * radix_ + (q <= length_ ? code_[t_[q]] : 0);
        }
      },
      workers);
  std::vector<int>& SA = held->SA;
  SA.clear();
  SA.reserve(before + size);
  if (before) SA.push_back(last_position_);
  for (auto& f : found) {
    SA.insert(SA.end(), f.begin(), f.end());
    std::vector<int>().swap(f);
  }
  if (SA.size() != before + size) throw std::logic_error("partition of an unexpected size");
  std::vector<int>& LCP = held->LCP;
  LCP.assign(SA.size(), 0);
  sort_suffixes(t_, length_, SA.data() + before, size, LCP.data() + before, sorted_depth_,
                threads_);
  if (before) {
    LCP[0] = last_lcp_;
    const int p = SA[0], q = SA[1];
    const int room = n - std::max(p, q);
    const int lim = sorted_depth_ > 0 && sorted_depth_ < room ? sorted_depth_ : room;
    LCP[1] = common_prefix<true>(t_ + p, t_ + q, 0, lim);
  }
  last_position_ = SA.back();
  last_lcp_ = LCP.back();
}

void sort_suffixes(const unsigned char* t, int length, int* p, size_t count, int* lcp, int depth,
                   int threads) {
  (void)threads;
  const int n = length + 1;
  std::sort(p, p + count, [&](int a, int b) {
    // The terminator is the smallest byte and appears once: the shorter suffix's ends the
    // comparison.
    int len = n - std::max(a, b);
    if (depth > 0 && depth < len) len = depth;
    const int c = memcmp(t + a, t + b, static_cast<size_t>(len));
    return c != 0 ? c < 0 : a < b;
  });
  for (size_t i = 0; i < count; ++i) {
    if (i == 0) {
      lcp[i] = 0;
      continue;
    }
    const int a = p[i - 1], b = p[i];
    const int room = n - std::max(a, b);
    const int lim = depth > 0 && depth < room ? depth : room;
    lcp[i] = common_prefix<true>(t + a, t + b, 0, lim);
  }
}
