// The parallel loop: every item once, the thread count setting, and exceptions of a worker
// thrown again on the caller instead of ending the process.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

#include "ParallelFor.h"

namespace {

TEST(ParallelFor, EveryItemOnceOnDistinctWorkers) {
  for (int threads : {1, 2, 3, 8}) {
    for (size_t n : {0, 1, 2, 7, 1000}) {
      std::vector<std::atomic<int>> seen(n);
      std::vector<std::atomic<int>> busy(static_cast<size_t>(threads));
      std::atomic<bool> overlap{false};
      parallel_for(
          n,
          [&](size_t i, int w) {
            if (busy[static_cast<size_t>(w)].fetch_add(1) != 0) overlap = true;
            seen[i].fetch_add(1);
            busy[static_cast<size_t>(w)].fetch_sub(1);
          },
          threads);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(seen[i].load(), 1) << threads << " " << n;
      EXPECT_FALSE(overlap.load());
      EXPECT_LE(workers_for(n, threads), threads);
    }
  }
}

TEST(ParallelFor, ThrowsTheFirstExceptionOnTheCaller) {
  for (int threads : {1, 4}) {
    std::atomic<int> calls{0};
    EXPECT_THROW(parallel_for(
                     10000,
                     [&](size_t i, int) {
                       calls.fetch_add(1);
                       if (i == 17) throw std::bad_alloc();
                     },
                     threads),
                 std::bad_alloc);
    // On one thread the items after the failing one are skipped; with more, other workers may
    // have taken every item before the failure stops them.
    if (threads == 1) {
      EXPECT_EQ(calls.load(), 18);
    }
  }
}

TEST(ParallelFor, ThreadCounts) {
  const struct {
    const char* text;
    bool ok;
    int n;
  } cases[] = {{"1", true, 1},     {"16", true, 16}, {"4096", true, 4096}, {"0", false, 0},
               {"4097", false, 0}, {"", false, 0},   {" 2", false, 0},     {"2x", false, 0},
               {"-1", false, 0},   {"+3", false, 0}};
  for (const auto& c : cases) {
    int n = 0;
    EXPECT_EQ(parse_thread_count(c.text, &n), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(n, c.n);
    }
  }
  EXPECT_GE(hardware_threads(), 1);
}

}  // namespace
