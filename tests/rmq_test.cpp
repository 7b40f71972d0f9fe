// Range-minimum structures against a naive scan, and the positions their tie rules give.
#include "RMQ.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "RMQ_n_1.h"
#include "RMQ_nlogn_1.h"

namespace {

// Exposes the protected parts that the tests look at.
class SparseTable : public RMQ_nlogn_1 {
 public:
  using RMQ_nlogn_1::RMQ_nlogn_1;
  DTidx rows() const { return depth; }
  DTidx entry(DTidx L, DTidx x) const { return M[L][x]; }
};

class BlockRMQ : public RMQ_n_1 {
 public:
  using RMQ_n_1::RMQ_n_1;
  DTidx prec(DTidx i) const { return Prec[i]; }
  DTidx blocks() const { return nb; }
  DTidx lowest(DTidx v) { return lsb(v); }
  static int table(int v) { return LSBTable256[v]; }
};

// Leftmost position of the minimum of a[i .. j].
DTidx leftmost_min(const std::vector<DT>& a, DTidx i, DTidx j) {
  DTidx m = i;
  for (DTidx p = i + 1; p <= j; p++)
    if (a[p] < a[m]) m = p;
  return m;
}

// The block structure's tie rule spelled out: in one block the leftmost minimum; otherwise the
// leftmost minimum in j's block part if it holds the overall minimum, else in i's block part,
// else among the whole blocks in between.
DTidx block_rule(const std::vector<DT>& a, DTidx i, DTidx j) {
  if (i / 32 == j / 32) return leftmost_min(a, i, j);
  DT v = a[leftmost_min(a, i, j)];
  DTidx j_start = j / 32 * 32, i_end = i / 32 * 32 + 31;
  DTidx mj = leftmost_min(a, j_start, j);
  if (a[mj] == v) return mj;
  DTidx mi = leftmost_min(a, i, i_end);
  if (a[mi] == v) return mi;
  return leftmost_min(a, i_end + 1, j_start - 1);
}

// Value generators: each fills n values from the generator.
enum class Kind { kRandom, kFewValues, kAllEqual, kAscending, kDescending, kLcpLike };

std::vector<DT> make_values(Kind kind, DTidx n, std::mt19937& rng) {
  std::vector<DT> a(n);
  for (DTidx p = 0; p < n; p++) {
    switch (kind) {
      case Kind::kRandom:
        a[p] = static_cast<DT>(rng());
        break;  // negative ones too
      case Kind::kFewValues:
        a[p] = static_cast<DT>(rng() % 3) - 1;
        break;
      case Kind::kAllEqual:
        a[p] = 7;
        break;
      case Kind::kAscending:
        a[p] = static_cast<DT>(p / 3);
        break;
      case Kind::kDescending:
        a[p] = static_cast<DT>(n - p / 3);
        break;
      case Kind::kLcpLike:
        a[p] = static_cast<DT>(rng() % 5 == 0 ? 0 : rng() % 6);
        break;
    }
  }
  if (kind == Kind::kLcpLike) {  // -1 sentinels at both ends, as over an LCP array
    a[0] = -1;
    a[n - 1] = -1;
  }
  return a;
}

const Kind kKinds[] = {Kind::kRandom,    Kind::kFewValues,  Kind::kAllEqual,
                       Kind::kAscending, Kind::kDescending, Kind::kLcpLike};

TEST(RmqTables, Log2fastMatchesFloorLog2) {
  SparseTable st(nullptr, nullptr, 1);
  for (int v = 1; v < 256; v++) {
    int expect = 0;
    while ((2 << expect) <= v) expect++;
    EXPECT_EQ(RMQ_nlogn_1::LogTable256[v], expect) << v;
  }
  EXPECT_EQ(RMQ_nlogn_1::LogTable256[0], 0);
  struct Case {
    DTidx v, log;
  } cases[] = {{0, 0},
               {1, 0},
               {2, 1},
               {3, 1},
               {255, 7},
               {256, 8},
               {65535, 15},
               {65536, 16},
               {(1u << 24) - 1, 23},
               {1u << 24, 24},
               {0x80000000u, 31},
               {0xFFFFFFFFu, 31}};
  for (const Case& c : cases) EXPECT_EQ(st.log2fast(c.v), c.log) << c.v;
  for (int b = 0; b < 32; b++) {
    EXPECT_EQ(st.log2fast(1u << b), static_cast<DTidx>(b));
    if (b > 1) {
      EXPECT_EQ(st.log2fast((1u << b) - 1), static_cast<DTidx>(b - 1));
    }
    if (b > 0) {
      EXPECT_EQ(st.log2fast((1u << b) | 1u), static_cast<DTidx>(b));
    }
  }
}

TEST(RmqTables, LsbFindsLowestSetBit) {
  EXPECT_EQ(BlockRMQ::table(0), 0);
  for (int v = 1; v < 256; v++) EXPECT_EQ(BlockRMQ::table(v), __builtin_ctz(v)) << v;
  DT one = 0;
  BlockRMQ r(&one, 1);
  for (int b = 0; b < 32; b++) {
    DTidx bit = 1u << b;
    EXPECT_EQ(r.lowest(bit), static_cast<DTidx>(b));
    EXPECT_EQ(r.lowest(bit | (bit << 1)), static_cast<DTidx>(b));
    EXPECT_EQ(r.lowest(~0u << b), static_cast<DTidx>(b));
  }
  std::mt19937 rng(5);
  for (int t = 0; t < 10000; t++) {
    DTidx v = rng() | 1u << (rng() % 32);
    EXPECT_EQ(r.lowest(v), static_cast<DTidx>(__builtin_ctz(v))) << v;
  }
}

TEST(SparseTableTest, WorkedExampleRowsAndQueries) {
  std::vector<DT> a = {3, 1, 2, 1, 5};
  std::vector<DTidx> c = {0, 1, 2, 3, 4};
  SparseTable st(a.data(), c.data(), 5);
  ASSERT_EQ(st.rows(), 2u);
  const DTidx rows[2][5] = {{1, 1, 3, 3, 4}, {1, 1, 3, 3, 4}};
  for (DTidx L = 0; L < 2; L++)
    for (DTidx x = 0; x < 5; x++) EXPECT_EQ(st.entry(L, x), rows[L][x]) << L << "," << x;
  EXPECT_EQ(st.query(0, 4), 1u);
  EXPECT_EQ(st.query(2, 4), 3u);
  EXPECT_EQ(st.query(0, 3), 1u);  // the two windows [0, 1] and [2, 3] do not overlap
  EXPECT_EQ(st.query(3, 3), 3u);
}

TEST(SparseTableTest, TinySizes) {
  std::vector<DT> a = {4, 4};
  std::vector<DTidx> c = {0, 1};
  SparseTable one(a.data(), c.data(), 1);
  EXPECT_EQ(one.rows(), 0u);
  EXPECT_EQ(one.query(0, 0), 0u);
  SparseTable two(a.data(), c.data(), 2);
  EXPECT_EQ(two.rows(), 1u);
  EXPECT_EQ(two.query(0, 1), 0u);  // equal values: the left one
  a[0] = 5;
  SparseTable two_b(a.data(), c.data(), 2);
  EXPECT_EQ(two_b.query(0, 1), 1u);
}

// Every table entry and every (i, j) of every small size, over an index map that skips and
// reorders positions.
TEST(SparseTableTest, AllRangesOfSmallArraysAgainstScan) {
  std::mt19937 rng(11);
  for (Kind kind : kKinds) {
    for (DTidx n = 1; n <= 80; n++) {
      std::vector<DT> a = make_values(kind, 2 * n, rng);
      std::vector<DTidx> c(n);
      for (DTidx x = 0; x < n; x++) c[x] = (n % 2) ? 2 * x + (rng() % 2) : (7 * x) % (2 * n);
      std::vector<DT> b(n);
      for (DTidx x = 0; x < n; x++) b[x] = a[c[x]];
      SparseTable table(a.data(), c.data(), n);
      for (DTidx L = 0; L < table.rows(); L++)  // every entry, cut windows at the end too
        for (DTidx x = 0; x < n; x++)
          ASSERT_EQ(table.entry(L, x), leftmost_min(b, x, std::min(n - 1, x + (2u << L) - 1)))
              << "n " << n << " row " << L << " x " << x;
      std::unique_ptr<RMQ> st(new RMQ_nlogn_1(a.data(), c.data(), n));
      for (DTidx i = 0; i < n; i++)
        for (DTidx j = i; j < n; j++)
          ASSERT_EQ(st->query(i, j), leftmost_min(b, i, j))
              << "kind " << static_cast<int>(kind) << " n " << n << " [" << i << "," << j << "]";
    }
  }
}

TEST(SparseTableTest, RandomRangesOfLargeArrayAgainstScan) {
  std::mt19937 rng(12);
  const DTidx n = 150000;
  for (Kind kind : {Kind::kFewValues, Kind::kLcpLike, Kind::kRandom}) {
    std::vector<DT> a = make_values(kind, n, rng);
    std::vector<DTidx> c(n);
    for (DTidx x = 0; x < n; x++) c[x] = x;
    RMQ_nlogn_1 st(a.data(), c.data(), n);
    for (int q = 0; q < 3000; q++) {
      DTidx i = rng() % n, j = rng() % n;
      if (q % 2) j = std::min<DTidx>(n - 1, i + rng() % 100);  // short ranges too
      if (i > j) std::swap(i, j);
      ASSERT_EQ(st.query(i, j), leftmost_min(a, i, j)) << "[" << i << "," << j << "]";
    }
  }
}

TEST(BlockRmqTest, WorkedExamplePrecAndQueries) {
  std::vector<DT> a = {3, 1, 2, 1, 5};
  BlockRMQ r(a.data(), 5);
  const DTidx prec[] = {0, 0, 2, 2, 10};
  for (DTidx i = 0; i < 5; i++) EXPECT_EQ(r.prec(i), prec[i]) << i;
  EXPECT_EQ(r.query(0, 4), 1u);
  EXPECT_EQ(r.query(2, 4), 3u);
  EXPECT_EQ(r.query(1, 3), 1u);
  for (DTidx i = 0; i < 5; i++) EXPECT_EQ(r.query(i, i), i);
}

TEST(BlockRmqTest, EqualValuesFollowTieRule) {
  std::vector<DT> a(100, 4);
  BlockRMQ r(a.data(), 100);
  EXPECT_EQ(r.blocks(), 4u);
  EXPECT_EQ(r.query(5, 20), 5u);   // one block: the leftmost
  EXPECT_EQ(r.query(5, 40), 32u);  // adjacent blocks: the right part wins
  EXPECT_EQ(r.query(5, 70), 64u);  // j's part before the blocks in between
  EXPECT_EQ(r.query(31, 32), 32u);
  EXPECT_EQ(r.query(0, 99), 96u);
  a[40] = 3;  // now only the middle block holds the minimum
  BlockRMQ r2(a.data(), 100);
  EXPECT_EQ(r2.query(5, 70), 40u);
  a[10] = 3;  // i's part holds it too and wins over the middle
  BlockRMQ r3(a.data(), 100);
  EXPECT_EQ(r3.query(5, 70), 10u);
  EXPECT_EQ(r3.query(11, 99), 40u);
}

// Every (i, j) for sizes around the block boundaries: n = 1, 2, 32, 33, ... up to 4 blocks.
TEST(BlockRmqTest, AllRangesOfSmallArraysAgainstScan) {
  std::mt19937 rng(21);
  for (Kind kind : kKinds) {
    for (DTidx n = 1; n <= 130; n++) {
      std::vector<DT> a = make_values(kind, n, rng);
      std::unique_ptr<RMQ> r(new RMQ_n_1(a.data(), n));
      for (DTidx i = 0; i < n; i++)
        for (DTidx j = i; j < n; j++)
          ASSERT_EQ(r->query(i, j), block_rule(a, i, j))
              << "kind " << static_cast<int>(kind) << " n " << n << " [" << i << "," << j << "]";
    }
  }
}

// Several thousand blocks; queries of every span class (one block, adjacent blocks, far apart).
TEST(BlockRmqTest, RandomRangesOfLargeArrayAgainstScan) {
  std::mt19937 rng(22);
  for (DTidx n : {131072u + 17u, 200000u}) {
    for (Kind kind : {Kind::kFewValues, Kind::kLcpLike, Kind::kRandom, Kind::kAllEqual}) {
      std::vector<DT> a = make_values(kind, n, rng);
      RMQ_n_1 r(a.data(), n);
      for (int q = 0; q < 3000; q++) {
        DTidx i = rng() % n, j;
        switch (q % 3) {
          case 0:
            j = rng() % n;
            break;
          case 1:
            j = i + rng() % 40;
            break;
          default:
            j = i + rng() % 3000;
            break;
        }
        j = std::min(j, n - 1);
        if (i > j) std::swap(i, j);
        DTidx got = r.query(i, j);
        ASSERT_EQ(got, block_rule(a, i, j)) << "n " << n << " [" << i << "," << j << "]";
      }
      EXPECT_EQ(r.query(0, n - 1), block_rule(a, 0, n - 1));
    }
  }
}

// The leftmost/rightmost sentinels of an LCP array are found whenever a range holds them.
TEST(BlockRmqTest, SentinelsAreFound) {
  std::mt19937 rng(23);
  const DTidx n = 5000;
  std::vector<DT> a = make_values(Kind::kLcpLike, n, rng);
  RMQ_n_1 r(a.data(), n);
  for (DTidx j = 0; j < n; j += 7) EXPECT_EQ(r.query(0, j), 0u);
  for (DTidx i = 1; i < n; i += 7) EXPECT_EQ(r.query(i, n - 1), n - 1);
}

}  // namespace
