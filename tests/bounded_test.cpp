// Runs bounded by a maximal length: the capped LCP array over orders sorted on a prefix only.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "CappedLCP.h"
#include "ParallelFor.h"

namespace {

typedef std::vector<unsigned char> Bytes;

const int kThreadCounts[] = {1, 2, 3, 8};

// A database text: strings of random letters (sigma of them) or of one period, each followed
// by a separator, then the terminator 0.
Bytes database_text(std::mt19937& rng, size_t bytes, int sigma, size_t period) {
  Bytes t;
  std::string unit;
  for (size_t i = 0; i < period; i++) unit += static_cast<char>('a' + rng() % sigma);
  while (t.size() < bytes) {
    const size_t len = rng() % 300;
    for (size_t i = 0; i < len; i++)
      t.push_back(period > 0 ? static_cast<unsigned char>(unit[i % period])
                             : static_cast<unsigned char>('a' + rng() % sigma));
    t.push_back(1);
  }
  t.push_back(0);
  return t;
}

// Common prefix of the suffixes at p and q, stopped before a byte 1, at most cap.
int naive_lcp(const Bytes& t, int p, int q, int cap) {
  int h = 0;
  while (h < cap && p + h < static_cast<int>(t.size()) && q + h < static_cast<int>(t.size()) &&
         t[p + h] == t[q + h] && t[p + h] != 1)
    h++;
  return h;
}

// -1, 0 or 1 as the first cap bytes of the suffixes at p and q compare (a suffix that ends
// within them first).
int compare_prefix(const Bytes& t, int p, int q, int cap) {
  const int n = static_cast<int>(t.size());
  for (int h = 0; h < cap; h++) {
    if (p + h >= n || q + h >= n) return p + h >= n ? (q + h >= n ? 0 : -1) : 1;
    if (t[p + h] != t[q + h]) return t[p + h] < t[q + h] ? -1 : 1;
  }
  return 0;
}

// The suffixes in the order of their first cap bytes, ties by position (ascending or not).
std::vector<int> prefix_order(const Bytes& t, int cap, bool ascending) {
  std::vector<int> sa(t.size());
  std::iota(sa.begin(), sa.end(), 0);
  std::sort(sa.begin(), sa.end(), [&](int p, int q) {
    const int c = compare_prefix(t, p, q, cap);
    return c != 0 ? c < 0 : ascending ? p < q : p > q;
  });
  return sa;
}

TEST(CappedLCP, AgainstNaiveOverOrdersSortedOnAPrefix) {
  std::mt19937 rng(20);
  struct Text {
    size_t bytes;
    int sigma;
    size_t period;
  };
  // The large ones split into blocks for several threads.
  const Text texts[] = {{1, 1, 0},      {40, 2, 0},     {500, 4, 0},  {500, 1, 0},
                        {700, 3, 3},    {2000, 2, 7},   {3000, 4, 0}, {150000, 2, 0},
                        {150000, 3, 5}, {140000, 4, 40}};
  for (const Text& x : texts) {
    const Bytes t = database_text(rng, x.bytes, x.sigma, x.period);
    const int n = static_cast<int>(t.size());
    const std::vector<int> caps = x.bytes < 10000
                                      ? std::vector<int>{1, 2, 3, 7, 16, 17, 31, 32, 33, 100}
                                      : std::vector<int>{2, 17, 32};
    for (int cap : caps) {
      for (bool ascending : {true, false}) {
        const std::vector<int> sa = prefix_order(t, cap, ascending);
        for (int threads : kThreadCounts) {
          set_thread_count(threads);
          std::unique_ptr<int[]> lcp(capped_lcp_db(sa.data(), t.data(), n, cap));
          ASSERT_EQ(lcp[0], -1);
          ASSERT_EQ(lcp[n], -1);
          for (int k = 1; k < n; k++)
            ASSERT_EQ(lcp[k], naive_lcp(t, sa[k - 1], sa[k], cap))
                << x.bytes << " bytes, cap " << cap << ", rank " << k << ", " << threads
                << " threads";
        }
        set_thread_count(0);
      }
    }
  }
}

}  // namespace
