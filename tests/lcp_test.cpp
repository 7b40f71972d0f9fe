// LCP arrays of both variants against a naive computation over naively sorted suffixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "LCPlinear.h"
#include "ParallelFor.h"

// Array allocation that can be made to fail once, to reach the builder's out-of-memory path.
// It allocates with malloc, so the matching release is free (which g++ cannot see).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
static bool fail_next_array_new = false;

void* operator new[](std::size_t size) {
  if (fail_next_array_new) {
    fail_next_array_new = false;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

typedef std::basic_string<unsigned char> Bytes;

const int kThreadCounts[] = {1, 2, 3, 8};

Bytes bytes(std::initializer_list<int> v) {
  Bytes b;
  for (int c : v) b.push_back(static_cast<unsigned char>(c));
  return b;
}

// Suffix array by sorting positions with a byte comparison; a proper prefix sorts first.
std::vector<int> naive_sa(const Bytes& t) {
  const int n = static_cast<int>(t.size());
  std::vector<int> sa(n);
  std::iota(sa.begin(), sa.end(), 0);
  std::sort(sa.begin(), sa.end(), [&](int a, int b) {
    int len = n - std::max(a, b);
    int r = std::memcmp(t.data() + a, t.data() + b, len);
    return r != 0 ? r < 0 : a > b;
  });
  return sa;
}

// constructDB's array when db is set (stops before a byte 1, -1 at both ends), construct's
// otherwise.
std::vector<int> naive_lcp(const Bytes& t, const std::vector<int>& sa, bool db) {
  const int n = static_cast<int>(t.size());
  std::vector<int> lcp(n + (db ? 1 : 0));
  lcp[0] = -1;
  for (int k = 1; k < n; k++) {
    int a = sa[k - 1], b = sa[k], h = 0;
    while (a + h < n && b + h < n && t[a + h] == t[b + h] && !(db && t[a + h] == 1)) h++;
    lcp[k] = h;
  }
  if (db) lcp[n] = -1;
  return lcp;
}

// Suffix array by prefix doubling, each round two counting sorts of the positions: by the rank
// h positions further on (none sorts first), then stably by their own rank. For texts too long
// for naive_sa's comparisons.
std::vector<int> doubling_sa(const Bytes& t) {
  const int n = static_cast<int>(t.size());
  std::vector<int> sa(n), rank(n), tmp(n), cnt;
  for (int i = 0; i < n; i++) rank[i] = t[i];
  int ranks = 256;
  for (int h = 1;; h <<= 1) {
    auto second = [&](int i) { return i + h < n ? rank[i + h] + 1 : 0; };
    cnt.assign(ranks + 1, 0);
    for (int i = 0; i < n; i++) cnt[second(i)]++;
    for (int v = 1; v <= ranks; v++) cnt[v] += cnt[v - 1];
    for (int i = n - 1; i >= 0; i--) tmp[--cnt[second(i)]] = i;
    cnt.assign(ranks, 0);
    for (int i = 0; i < n; i++) cnt[rank[i]]++;
    for (int v = 1; v < ranks; v++) cnt[v] += cnt[v - 1];
    for (int x = n - 1; x >= 0; x--) sa[--cnt[rank[tmp[x]]]] = tmp[x];
    tmp[sa[0]] = 0;
    for (int r = 1; r < n; r++) {
      int a = sa[r - 1], b = sa[r];
      tmp[b] = tmp[a] + (rank[a] != rank[b] || second(a) != second(b));
    }
    rank.swap(tmp);
    ranks = rank[sa[n - 1]] + 1;
    if (ranks == n) return sa;
  }
}

// construct's array by the classic method with an inverse suffix array; constructDB's from it,
// since a common prefix that holds a byte 1 holds it at the same offset in both suffixes: the
// value is cut at the distance from SA[k] to its first byte 1.
std::vector<int> reference_lcp(const Bytes& t, const std::vector<int>& sa, bool db) {
  const int n = static_cast<int>(t.size());
  std::vector<int> rank(n), lcp(n + (db ? 1 : 0));
  for (int r = 0; r < n; r++) rank[sa[r]] = r;
  lcp[0] = -1;
  for (int i = 0, h = 0; i < n; i++) {
    if (rank[i] == 0) {
      h = 0;
      continue;
    }
    int j = sa[rank[i] - 1];
    while (i + h < n && j + h < n && t[i + h] == t[j + h]) h++;
    lcp[rank[i]] = h;
    if (h > 0) h--;
  }
  if (db) {
    std::vector<int> sep(n + 1, 0);  // sep[p]: bytes from p up to the first byte 1 or the end
    for (int p = n - 1; p >= 0; p--) sep[p] = t[p] == 1 ? 0 : sep[p + 1] + 1;
    for (int k = 1; k < n; k++) lcp[k] = std::min(lcp[k], sep[sa[k]]);
    lcp[n] = -1;
  }
  return lcp;
}

// Runs both variants over t and its suffix array, each on a buffer of exactly t.size() bytes,
// and checks them against the naive arrays and that neither input was changed.
void check_both(const Bytes& t, const std::string& what) {
  const int n = static_cast<int>(t.size());
  std::vector<int> sa = n > 20000 ? doubling_sa(t) : naive_sa(t);
  std::unique_ptr<unsigned char[]> text(new unsigned char[n]);
  std::memcpy(text.get(), t.data(), n);
  std::vector<int> sa_copy = sa;

  for (bool db : {true, false}) {
    std::vector<int> expect = n > 20000 ? reference_lcp(t, sa, db) : naive_lcp(t, sa, db);
    for (int threads : kThreadCounts) {
      LCPlinear builder(sa_copy.data(), text.get(), n, threads);
      std::unique_ptr<int[]> lcp(db ? builder.constructDB() : builder.construct());
      ASSERT_NE(lcp, nullptr);
      std::vector<int> got(lcp.get(), lcp.get() + expect.size());
      ASSERT_EQ(got, expect) << what << (db ? " constructDB" : " construct") << " length " << n
                             << " threads " << threads;
    }
  }
  ASSERT_EQ(sa_copy, sa) << what;
  ASSERT_EQ(std::memcmp(text.get(), t.data(), n), 0) << what;
}

// A database text: strings from gen, each followed by the separator 1, then the terminator 0.
template <class Gen>
Bytes db_text(int strings, Gen gen) {
  Bytes t;
  for (int s = 0; s < strings; s++) {
    t += gen(s);
    t.push_back(1);
  }
  t.push_back(0);
  return t;
}

TEST(LcpTest, WorkedExamples) {
  struct Case {
    Bytes text;
    std::vector<int> sa, db, plain;
  } cases[] = {
      {bytes({'a', 'b', 1, 'a', 'b', 1, 0}),
       {6, 5, 2, 3, 0, 4, 1},
       {-1, 0, 0, 0, 2, 0, 1, -1},
       {-1, 0, 1, 0, 3, 0, 2}},
      {bytes({'a', 'b', 1, 'b', 1, 'b', 'a', 1, 0}),
       {8, 7, 2, 4, 6, 0, 1, 3, 5},
       {-1, 0, 0, 0, 0, 1, 0, 1, 1, -1},
       {-1, 0, 1, 2, 0, 1, 0, 3, 1}},
      {bytes({0}), {0}, {-1, -1}, {-1}},
  };
  for (Case& c : cases) {
    ASSERT_EQ(naive_sa(c.text), c.sa);
    std::vector<int> sa = c.sa;
    LCPlinear builder(sa.data(), &c.text[0], static_cast<int>(c.text.size()), 1);
    std::unique_ptr<int[]> db(builder.constructDB());
    std::unique_ptr<int[]> plain(builder.construct());
    EXPECT_EQ(std::vector<int>(db.get(), db.get() + c.db.size()), c.db);
    EXPECT_EQ(std::vector<int>(plain.get(), plain.get() + c.plain.size()), c.plain);
    EXPECT_EQ(sa, c.sa);
  }
}

// Database texts of many shapes: random over alphabets from one letter to all non-special
// bytes (128-255 included), periodic strings, long repeats across strings, empty strings.
TEST(LcpTest, DatabaseTextsAgainstNaive) {
  std::mt19937 rng(31);
  auto letter = [&](int sigma) { return static_cast<unsigned char>(2 + rng() % sigma); };
  for (int round = 0; round < 40; round++) {
    int strings = 1 + rng() % 40;
    for (int sigma : {1, 2, 4, 254}) {
      check_both(db_text(strings,
                         [&](int) {
                           Bytes s(rng() % 30, 0);
                           for (auto& c : s) c = letter(sigma);
                           return s;
                         }),
                 "random sigma " + std::to_string(sigma));
    }
    check_both(db_text(strings,
                       [&](int) {
                         Bytes s(rng() % 20, 0);
                         for (auto& c : s) c = static_cast<unsigned char>(128 + rng() % 128);
                         return s;
                       }),
               "high bytes");
    Bytes unit(1 + rng() % 5, 0);
    for (auto& c : unit) c = letter(3);
    check_both(db_text(strings,
                       [&](int) {
                         Bytes s;
                         for (int r = rng() % 30; r > 0; r--) s += unit;
                         return s;
                       }),
               "periodic");
    Bytes repeat(50 + rng() % 200, 0);
    for (auto& c : repeat) c = letter(2);
    check_both(db_text(strings,
                       [&](int s) {
                         if (s % 3 == 2) return Bytes();
                         Bytes pre(rng() % 4, 0), post(rng() % 4, 0);
                         for (auto& c : pre) c = letter(2);
                         for (auto& c : post) c = letter(2);
                         return pre + repeat.substr(rng() % 10) + post;
                       }),
               "long repeats");
  }
  check_both(db_text(1, [](int) { return Bytes(3000, 'a'); }), "one long run");
  check_both(db_text(50, [](int) { return Bytes(); }), "empty strings");
}

// Texts without the final 0 byte, and bytes 0 and 1 anywhere: the arrays stay right and no
// comparison runs past the last byte (the buffers are exactly the text's size).
TEST(LcpTest, AnyTextWithoutTerminator) {
  std::mt19937 rng(32);
  for (int round = 0; round < 300; round++) {
    int n = 1 + rng() % 200;
    int sigma = 1 + rng() % 4;
    Bytes t(n, 0);
    for (auto& c : t) c = static_cast<unsigned char>(round % 2 ? rng() % sigma : rng() % 256);
    check_both(t, "no terminator sigma " + std::to_string(sigma));
  }
  check_both(Bytes(500, 'a'), "a^500");
  check_both(Bytes(500, 1), "separators only");
  check_both(Bytes(500, 0), "zeros only");
  check_both(bytes({'a', 'b', 1, 'a', 'b'}), "ab1ab");
}

// Texts long enough that every worker of every thread count gets rank blocks and groups of
// walks, with lengths that leave a last segment of one position or a whole one.
TEST(LcpTest, LargeTextsAgainstReference) {
  std::mt19937 rng(33);
  auto letters = [&](size_t len, int sigma, int first) {
    Bytes s(len, 0);
    for (auto& c : s) c = static_cast<unsigned char>(first + rng() % sigma);
    return s;
  };
  Bytes genome = letters(100000, 4, 'a');
  auto read = [&](int) {  // a piece of the genome with a few point changes
    size_t len = 50 + rng() % 1500, at = rng() % (genome.size() - len);
    Bytes s = genome.substr(at, len);
    for (auto& c : s)
      if (rng() % 100 == 0) c = static_cast<unsigned char>('a' + rng() % 4);
    return s;
  };
  check_both(db_text(200, read), "reads");
  check_both(db_text(30000, [&](int) { return letters(rng() % 6, 1 + rng() % 2, 2); }),
             "short strings over tiny alphabets");
  check_both(db_text(1500, [&](int) { return letters(rng() % 200, 128, 128); }), "high bytes");
  Bytes line = letters(12000, 2, 'x');
  check_both(db_text(12, [&](int s) { return s % 5 == 4 ? line.substr(rng() % 9) : line; }),
             "long repeated strings");
  Bytes period = letters(7, 3, 'a'), huge;
  while (huge.size() < 150000) huge += period;
  check_both(db_text(1, [&](int) { return huge; }), "one periodic string");
  check_both(db_text(1, [&](int) { return Bytes(100000, 'a'); }), "one run");
  // No terminator, bytes 0 and 1 anywhere; 2^14 + 1 bytes leave a last segment of one position
  // for most thread counts.
  for (size_t n : {16385u, 16640u, 70001u}) check_both(letters(n, 3, 0), "bytes 0 to 2");
  check_both(letters(100000, 256, 0), "any bytes");
}

TEST(LcpTest, AllocationFailureGivesNullAndMessage) {
  Bytes t = bytes({'a', 'b', 1, 0});
  std::vector<int> sa = naive_sa(t);
  LCPlinear builder(sa.data(), &t[0], 4, 1);
  for (bool db : {true, false}) {
    testing::internal::CaptureStderr();
    fail_next_array_new = true;
    int* lcp = db ? builder.constructDB() : builder.construct();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lcp, nullptr);
    EXPECT_EQ(err, "Not enough memory for allocating lcp... exit\n");
  }
  fail_next_array_new = false;
  std::unique_ptr<int[]> lcp(builder.constructDB());  // the builder still works afterwards
  ASSERT_NE(lcp, nullptr);
  EXPECT_EQ(lcp[3], 0);
}

}  // namespace
