// Range-minimum structures against a naive scan, and the positions their tie rules give.
#include "RMQ.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "ParallelFor.h"
#include "RMQ_n_1.h"
#include "RMQ_nlogn_1.h"

namespace {

// Exposes the protected parts that the tests look at.
class SparseTable : public RMQ_nlogn_1 {
 public:
  SparseTable(DT* a, DTidx* c, DTidx n, int threads = 1) : RMQ_nlogn_1(a, c, n, threads) {}
  DTidx rows() const { return depth; }
  DTidx entry(DTidx L, DTidx x) const { return M[L][x]; }
};

class BlockRMQ : public RMQ_n_1 {
 public:
  BlockRMQ(DT* a, DTidx n, int threads = 1) : RMQ_n_1(a, n, threads) {}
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
      std::unique_ptr<RMQ_nlogn_1> st(new RMQ_nlogn_1(a.data(), c.data(), n, 1));
      for (DTidx i = 0; i < n; i++)
        for (DTidx j = i; j < n; j++)
          ASSERT_EQ(st->query(i, j), leftmost_min(b, i, j))
              << "kind " << static_cast<int>(kind) << " n " << n << " [" << i << "," << j << "]";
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

// The leftmost/rightmost sentinels of an LCP array are found whenever a range holds them.
TEST(BlockRmqTest, SentinelsAreFound) {
  std::mt19937 rng(23);
  const DTidx n = 5000;
  std::vector<DT> a = make_values(Kind::kLcpLike, n, rng);
  RMQ_n_1 r(a.data(), n, 1);
  for (DTidx j = 0; j < n; j += 7) EXPECT_EQ(r.query(0, j), 0u);
  for (DTidx i = 1; i < n; i += 7) EXPECT_EQ(r.query(i, n - 1), n - 1);
}

// Each structure built over values v on `threads` threads, queried, with the position
// its tie rule gives. The sparse table is built over a longer array that it reads through an
// index map skipping every other entry (those hold values below all of v, so that a read that
// bypasses the map is noticed); its results are indices into the map, that is positions in v.
class SparseTableOver {
 public:
  static constexpr DTidx kLarge = 70001;  // a column range for each of 8 workers
  explicit SparseTableOver(const std::vector<DT>& v, int threads = 1)
      : a(2 * v.size() + 1, INT_MIN), c(v.size()) {
    for (DTidx x = 0; x < c.size(); x++) {
      c[x] = 2 * x + (x % 3 == 0);
      a[c[x]] = v[x];
    }
    rmq.reset(new RMQ_nlogn_1(a.data(), c.data(), static_cast<DTidx>(c.size()), threads));
  }
  DTidx query(DTidx i, DTidx j) const { return rmq->query(i, j); }
  static DTidx expected(const std::vector<DT>& v, DTidx i, DTidx j) {
    return leftmost_min(v, i, j);
  }

 private:
  std::vector<DT> a;
  std::vector<DTidx> c;
  std::unique_ptr<RMQ_nlogn_1> rmq;
};

class BlockRmqOver {
 public:
  static constexpr DTidx kLarge = 600005;  // several chunks of blocks per worker
  explicit BlockRmqOver(const std::vector<DT>& v, int threads = 1) : a(v) {
    rmq.reset(new RMQ_n_1(a.data(), static_cast<DTidx>(a.size()), threads));
  }
  DTidx query(DTidx i, DTidx j) const { return rmq->query(i, j); }
  static DTidx expected(const std::vector<DT>& v, DTidx i, DTidx j) { return block_rule(v, i, j); }

 private:
  std::vector<DT> a;
  std::unique_ptr<RMQ_n_1> rmq;
};

// Ranges of every span class: one position, short, a few thousand, anywhere. Long ranges are
// fewer, as the reference scans them.
std::vector<std::pair<DTidx, DTidx>> some_ranges(DTidx n, int count, std::mt19937& rng) {
  std::vector<std::pair<DTidx, DTidx>> r;
  for (int q = 0; q < count; q++) {
    DTidx i = rng() % n, j;
    switch (q % 10) {
      case 0:
        j = rng() % n;
        break;
      case 1:
        j = i;
        break;
      case 2:
      case 3:
      case 4:
      case 5:
        j = i + rng() % 40;
        break;
      default:
        j = i + rng() % 3000;
        break;
    }
    j = std::min(j, n - 1);
    if (i > j) std::swap(i, j);
    r.emplace_back(i, j);
  }
  r.emplace_back(0, n - 1);
  return r;
}

template <class T>
class RmqProperties : public testing::Test {};
typedef testing::Types<SparseTableOver, BlockRmqOver> RmqStructures;
TYPED_TEST_SUITE(RmqProperties, RmqStructures);

// Every (i, j) for sizes around the block boundaries: n = 1, 2, 32, 33, ... up to 4 blocks.
TYPED_TEST(RmqProperties, AllRangesOfSmallArraysAgainstScan) {
  std::mt19937 rng(21);
  for (Kind kind : kKinds) {
    for (DTidx n = 1; n <= 130; n++) {
      std::vector<DT> v = make_values(kind, n, rng);
      TypeParam r(v);
      for (DTidx i = 0; i < n; i++)
        for (DTidx j = i; j < n; j++)
          ASSERT_EQ(r.query(i, j), TypeParam::expected(v, i, j))
              << "kind " << static_cast<int>(kind) << " n " << n << " [" << i << "," << j << "]";
    }
  }
}

// Arrays large enough that construction splits over every worker, built at several thread
// counts: every build answers as the reference.
TYPED_TEST(RmqProperties, LargeArraysAtEveryThreadCountAgainstScan) {
  std::mt19937 rng(22);
  for (DTidx n : {131072u + 17u, TypeParam::kLarge}) {
    for (Kind kind : {Kind::kFewValues, Kind::kLcpLike, Kind::kRandom, Kind::kAllEqual}) {
      std::vector<DT> v = make_values(kind, n, rng);
      std::vector<std::pair<DTidx, DTidx>> ranges = some_ranges(n, n > 200000 ? 1000 : 2000, rng);
      std::vector<DTidx> expect;
      for (auto [i, j] : ranges) expect.push_back(TypeParam::expected(v, i, j));
      for (int threads : {1, 2, 3, 8}) {
        TypeParam r(v, threads);
        for (size_t q = 0; q < ranges.size(); q++)
          ASSERT_EQ(r.query(ranges[q].first, ranges[q].second), expect[q])
              << "kind " << static_cast<int>(kind) << " n " << n << " threads " << threads << " ["
              << ranges[q].first << "," << ranges[q].second << "]";
      }
    }
  }
}

// Queries only read the structure: threads querying one structure at the same time get the
// answers it gives one query at a time.
TYPED_TEST(RmqProperties, ConcurrentQueriesAgreeWithSequentialOnes) {
  std::mt19937 rng(24);
  const DTidx n = 300000;
  std::vector<DT> v = make_values(Kind::kLcpLike, n, rng);
  TypeParam r(v);
  std::vector<std::pair<DTidx, DTidx>> ranges = some_ranges(n, 20000, rng);
  std::vector<DTidx> expect;
  for (auto [i, j] : ranges) expect.push_back(r.query(i, j));
  std::atomic<int> wrong{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < 6; t++) {
    pool.emplace_back([&, t] {
      for (size_t k = 0; k < ranges.size(); k++) {
        size_t q = (k * (2 * t + 1) + t) % ranges.size();  // each thread its own order
        if (r.query(ranges[q].first, ranges[q].second) != expect[q]) wrong++;
      }
    });
  }
  for (std::thread& th : pool) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
