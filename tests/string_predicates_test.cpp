// The predicates on a string's frequencies, alone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "StringPredicates.h"

namespace {

// One row of the table: ranges, units and freq hold one entry per database, in the same order. A
// support, growth or entropy of -1 sets no bound, so a row can test one predicate alone.
struct Case {
  const char* what;
  std::vector<FrequencyRange> ranges;
  double support, growth, entropy;
  std::vector<long long> units;
  std::vector<long long> freq;
  bool passes;
};

TEST(StringPredicatesTest, Cases) {
  // Accepts every frequency, so that the other bounds of a row decide its result.
  const FrequencyRange any{0, kUnbounded};
  // Support is frequency over units, and one database reaching the bound is enough: 6 of 20 meets
  // 0.3, while 2 of 10 and 5 of 20 both miss it. Growth divides the first support by the second:
  // 4/10 over 4/20 is 2, but 3/10 over 4/20 is only 1.5. Entropy is an upper bound: an even spread
  // has 1, which fails 0.99 and passes 1.
  const Case cases[] = {
      {"inside both ranges", {{2, kUnbounded}, {0, 1}}, -1, -1, -1, {10, 10}, {2, 1}, true},
      {"below the least", {{2, kUnbounded}, {0, 1}}, -1, -1, -1, {10, 10}, {1, 0}, false},
      {"above the most", {{2, kUnbounded}, {0, 1}}, -1, -1, -1, {10, 10}, {5, 2}, false},
      {"a third range", {any, any, {3, 3}}, -1, -1, -1, {4, 4, 4}, {0, 0, 3}, true},
      {"a third range missed", {any, any, {3, 3}}, -1, -1, -1, {4, 4, 4}, {4, 4, 2}, false},
      // 0.3 of 10 units is 3 exactly, although 0.3 is not exact in binary.
      {"support reached exactly", {any, any}, 0.3, -1, -1, {10, 20}, {3, 0}, true},
      {"support reached in database 2", {any, any}, 0.3, -1, -1, {10, 20}, {0, 6}, true},
      {"support missed", {any, any}, 0.3, -1, -1, {10, 20}, {2, 5}, false},
      {"growth reached", {any, any}, -1, 2, -1, {10, 20}, {4, 4}, true},
      {"growth missed", {any, any}, -1, 2, -1, {10, 20}, {3, 4}, false},
      {"growth without database 2", {any, any}, -1, 2, -1, {10, 20}, {1, 0}, true},
      {"entropy of one database", {any, any, any}, -1, -1, 0, {5, 5, 5}, {0, 3, 0}, true},
      {"entropy of even spread", {any, any, any}, -1, -1, 0.99, {5, 5, 5}, {2, 2, 2}, false},
      {"entropy of even spread, bound 1", {any, any, any}, -1, -1, 1, {5, 5, 5}, {2, 2, 2}, true},
      {"empty database has support 0", {any, any}, 0.5, -1, -1, {0, 4}, {0, 1}, false},
  };
  for (const Case& c : cases) {
    const StringPredicates p(c.ranges, c.support, c.growth, c.entropy, c.units);
    EXPECT_EQ(p.databases(), static_cast<int>(c.ranges.size())) << c.what;
    EXPECT_EQ(p.passes(c.freq.data()), c.passes) << c.what;
  }
}

// A string found once passes as the frequencies 1 in its database and 0 elsewhere do.
TEST(StringPredicatesTest, OnceInIsTheLeafsFrequencies) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int m = 2 + static_cast<int>(rng() % 3);
    std::vector<FrequencyRange> ranges(static_cast<size_t>(m));
    for (FrequencyRange& r : ranges) {
      // The least is 0 to 2 and the most is never below it, so no range is empty; a least of 2
      // rules out a string found once.
      r.min = rng() % 3;
      r.max = rng() % 2 ? kUnbounded : static_cast<int64_t>(r.min + rng() % 3);
    }
    std::vector<long long> units(static_cast<size_t>(m));
    // Units run from 1 to 4 and the support bounds are quarters, so exact ties occur: one
    // occurrence in 4 units is just 0.25.
    for (long long& u : units) u = 1 + rng() % 4;
    const double support = rng() % 2 ? -1 : (rng() % 5) / 4.0;
    // A growth bound is drawn only for two databases.
    const double growth = m == 2 && rng() % 2 ? (rng() % 4) / 2.0 : -1;
    const double entropy = rng() % 2 ? -1 : (rng() % 5) / 4.0;
    const StringPredicates p(ranges, support, growth, entropy, units);
    for (int d = 0; d < m; ++d) {
      std::vector<long long> freq(static_cast<size_t>(m), 0);
      freq[static_cast<size_t>(d)] = 1;
      // once_in_passes gets only the database's index, counted from 0, and must agree with passes
      // on the written-out frequencies, for every database of the round.
      EXPECT_EQ(p.once_in_passes(d), p.passes(freq.data())) << round << " " << d;
    }
  }
}

}  // namespace
