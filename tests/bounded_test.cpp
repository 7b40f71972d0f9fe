// Runs bounded by a maximal length: the suffix sorter's order on a prefix only, the capped LCP
// array over such orders, and the bounded run's output against the unbounded run's lines of the
// lengths asked for and against the brute force, with every option and thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "CappedLCP.h"
#include "ParallelFor.h"
#include "deep_shallow/ds_ssort.h"
#include "fuzz_util.h"
#include "reference.h"
#include "run_binary.h"
#include "temp_dir.h"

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
          std::unique_ptr<int[]> lcp(capped_lcp_db(sa.data(), t.data(), n, cap, threads));
          ASSERT_EQ(lcp[0], -1);
          ASSERT_EQ(lcp[n], -1);
          for (int k = 1; k < n; k++)
            ASSERT_EQ(lcp[k], naive_lcp(t, sa[k - 1], sa[k], cap))
                << x.bytes << " bytes, cap " << cap << ", rank " << k << ", " << threads
                << " threads";
        }
      }
    }
  }
}

// The sorter bounded at depth d: on the first d bytes, ties in a fixed order.
std::vector<int> bounded_sort(const Bytes& t, int d, int threads, bool split) {
  DsSettings s;
  s.threads = threads;
  s.Depth_limit = d;
  if (split) {  // parallel phases on small texts
    s.Parallel_row_min = 64;
    s.Parallel_split_min = 16;
    s.Parallel_scan_min = 64;
  }
  Bytes buf(t);
  buf.resize(t.size() + static_cast<size_t>(s.Shallow_limit + 25), 0xA5);
  std::vector<int> sa(t.size(), -1);
  EXPECT_EQ(ds_ssort(buf.data(), sa.data(), static_cast<Int32>(t.size()), s), DS_OK);
  return sa;
}

// Texts for the sorter: database texts of random, periodic and near-copied strings.
std::vector<Bytes> sorter_texts(std::mt19937& rng) {
  std::vector<Bytes> texts;
  texts.push_back(database_text(rng, 1, 1, 0));
  texts.push_back(database_text(rng, 100, 2, 0));
  texts.push_back(database_text(rng, 3000, 4, 0));
  texts.push_back(database_text(rng, 3000, 1, 0));  // runs of one letter
  texts.push_back(database_text(rng, 5000, 3, 2));
  texts.push_back(database_text(rng, 20000, 2, 9));
  texts.push_back(database_text(rng, 40000, 4, 0));
  // Near copies of one block, as a population of genomes: long common prefixes everywhere.
  Bytes block = database_text(rng, 2000, 4, 0), copies;
  block.pop_back();
  for (int c = 0; c < 20; c++)
    for (unsigned char b : block) copies.push_back(b > 1 && rng() % 200 == 0 ? 'a' + rng() % 4 : b);
  copies.push_back(0);
  texts.push_back(copies);
  return texts;
}

// The bounded order: a permutation, sorted on d bytes, the same on every thread count and
// split; the complete order when d covers every suffix; in the buckets sorted by comparison,
// suffixes equal on the bytes the quicksort compares (d rounded up to whole 4-byte keys from
// depth 2) in text position order.
TEST(BoundedSort, SortedOnThePrefixTiesInAFixedOrder) {
  std::mt19937 rng(19);
  long long tie_checks = 0;
  for (const Bytes& t : sorter_texts(rng)) {
    const int n = static_cast<int>(t.size());
    int bucket_size[256] = {0};
    for (unsigned char b : t) bucket_size[b]++;
    for (int d : {1, 2, 3, 5, 6, 7, 10, 31, 32, 101, 550}) {
      const std::vector<int> sa = bounded_sort(t, d, 1, false);
      std::vector<int> seen(t.size(), 0);
      for (int p : sa) {
        ASSERT_TRUE(p >= 0 && p < n);
        ASSERT_EQ(seen[p]++, 0);
      }
      const int ties = d <= 6 ? 6 : 2 + (d - 2 + 3) / 4 * 4;
      for (int k = 1; k < n; k++) {
        const int p = sa[k - 1], q = sa[k];
        ASSERT_LE(compare_prefix(t, p, q, d), 0) << n << " bytes, depth " << d << ", rank " << k;
        // Bucket p's first two bytes, sorted by comparison when its first byte's big bucket
        // is smaller than its second's.
        if (p + 1 < n && t[p] != t[p + 1] && bucket_size[t[p]] < bucket_size[t[p + 1]] &&
            compare_prefix(t, p, q, ties) == 0) {
          ASSERT_LT(p, q) << n << " bytes, depth " << d << ", rank " << k;
          ++tie_checks;
        }
      }
      if (d >= n) {
        for (int k = 1; k < n; k++) ASSERT_EQ(compare_prefix(t, sa[k - 1], sa[k], n), -1);
      }
      for (int threads : kThreadCounts)
        for (bool split : {false, true})
          ASSERT_EQ(bounded_sort(t, d, threads, split), sa)
              << n << " bytes, depth " << d << ", " << threads << " threads";
    }
  }
  EXPECT_GT(tie_checks, 1000);
}

// A depth limit past the shallow sort's, or below 0, is refused.
TEST(BoundedSort, DepthLimitOutOfRangeIsRefused) {
  unsigned char text[600] = {'a', 'b', 0};
  Int32 sa[3];
  for (int d : {-1, 551}) {
    DsSettings s;
    s.Depth_limit = d;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ds_ssort(text, sa, 3, s), DS_BAD_SETTINGS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Depth limit must be 0 or at most the shallow limit\n");
  }
}

// A string for a database: random letters, a periodic run (long repeats, large LCPs), or a
// mutated copy of one of the earlier strings (shared with few differences, as genomes are).
std::string random_record(std::mt19937& rng, std::vector<std::string>& pool) {
  std::string s;
  const unsigned kind = rng() % 4;
  if (kind == 0 && !pool.empty()) {
    s = pool[rng() % pool.size()];
    for (char& c : s)
      if (rng() % 20 == 0) c = static_cast<char>('a' + rng() % 4);
  } else if (kind == 1) {
    const size_t period = 1 + rng() % 4, len = rng() % 400;
    std::string unit;
    for (size_t i = 0; i < period; i++) unit += static_cast<char>('a' + rng() % 3);
    for (size_t i = 0; i < len; i++) s += unit[i % period];
  } else {
    const int sigma = 1 + static_cast<int>(rng() % 4);
    s.resize(rng() % 60);
    for (char& c : s) c = static_cast<char>('a' + rng() % sigma);
  }
  pool.push_back(s);
  return s;
}

// The string of an output line: up to its counts (a tab) or its samples (" |").
std::string string_of(const std::string& line) {
  return line.substr(0, line.find_first_of("\t "));
}

// The lines of out whose strings are at most max_length long, in their order.
std::string lines_up_to(const std::string& out, size_t max_length) {
  std::string kept;
  for (size_t p = 0; p < out.size();) {
    const size_t e = out.find('\n', p);
    const std::string line = out.substr(p, e - p);
    if (string_of(line).size() <= max_length) kept += line + "\n";
    p = e + 1;
  }
  return kept;
}

// Bounded runs write exactly the unbounded run's lines of strings up to the bound, in the same
// order, with every option, on random, periodic and near-copied strings, for every thread
// count.
TEST(BoundedRun, UnboundedRunsLinesUpToTheBound) {
  std::mt19937 rng(31);
  TempDir dir;
  const long long bounds[] = {1, 2, 3, 4, 5, 8, 13, 31, 32, 33, 64, 100};
  for (int iter = 0; iter < 60; ++iter) {
    const size_t m = 2 + static_cast<size_t>(iter % 3 == 2);
    std::vector<std::string> pool, args;
    std::vector<long long> files(m);
    for (size_t d = 0; d < m; ++d) {
      std::string list;
      files[d] = 1 + static_cast<long long>(rng() % 4);
      for (long long f = 0; f < files[d]; ++f) {
        std::string fa;
        for (size_t r = rng() % 7; r > 0; --r) fa += ">r\n" + random_record(rng, pool) + "\n";
        const std::string name =
            "c" + std::to_string(iter) + "_" + std::to_string(d) + "_" + std::to_string(f) + ".fa";
        list += (f ? "," : "") + dir.write(name, fa);
      }
      args.push_back(list);
    }
    std::vector<std::string> opts;
    const bool per_file = rng() % 2 == 0;
    if (per_file) opts.push_back("--per-file");
    for (size_t d = 0; d < m; ++d) {
      const long long lo = static_cast<long long>(rng() % 3);
      const std::string hi =
          rng() % 3 == 0 ? "inf" : std::to_string(lo + static_cast<long long>(rng() % 4));
      opts.insert(opts.end(), {"-f", std::to_string(lo), hi});
    }
    if (rng() % 4 == 0) opts.insert(opts.end(), {"-s", rng() % 2 ? "0.25" : "0.5"});
    if (m == 2 && rng() % 4 == 0) opts.insert(opts.end(), {"-g", rng() % 2 ? "1.5" : "2"});
    if (rng() % 5 == 0) opts.insert(opts.end(), {"-e", "0.9"});
    if (rng() % 3 == 0) opts.push_back("--maximal");
    if (rng() % 3 == 0) opts.insert(opts.end(), {"--min-length", std::to_string(1 + rng() % 4)});
    if (rng() % 2 == 0) opts.push_back("-c");
    if (rng() % 3 == 0) opts.push_back("--sample-counts");
    opts.insert(opts.end(), args.begin(), args.end());
    const long long bound = bounds[rng() % (sizeof bounds / sizeof bounds[0])];

    std::vector<std::string> unbounded = {"-t", "8"};
    unbounded.insert(unbounded.end(), opts.begin(), opts.end());
    const RunResult all = run_strmine(unbounded);
    ASSERT_EQ(all.status, 0) << all.err;
    const std::string expected = lines_up_to(all.out, static_cast<size_t>(bound));
    for (int threads : kThreadCounts) {
      std::vector<std::string> bounded = {"-t", std::to_string(threads), "--max-length",
                                          std::to_string(bound)};
      bounded.insert(bounded.end(), opts.begin(), opts.end());
      const RunResult got = run_strmine(bounded);
      ASSERT_EQ(got.status, 0) << got.err;
      ASSERT_EQ(got.out, expected)
          << "case " << iter << ", bound " << bound << ", " << threads << " threads";
    }
  }
}

// The same against the brute force: strings of database 1 in at least min strings and of
// database 2 in at most max.
TEST(BoundedRun, AgainstBruteForce) {
  std::mt19937 rng(37);
  TempDir dir;
  for (int iter = 0; iter < 40; ++iter) {
    std::vector<std::string> pool, db[2];
    std::string text[2];
    for (int d = 0; d < 2; ++d) {
      for (size_t r = 1 + rng() % 6; r > 0; --r) {
        db[d].push_back(random_record(rng, pool));
        text[d] += db[d].back() + "\n";
      }
    }
    const long long min = 1 + static_cast<long long>(rng() % 3), max = rng() % 3;
    const long long bound = 1 + static_cast<long long>(rng() % 40);
    std::vector<std::string> expected;
    for (const std::string& s : brute_force_mine(db[0], db[1], min, max))
      if (static_cast<long long>(s.size()) <= bound) expected.push_back(s);
    const std::string a = dir.write("a" + std::to_string(iter), text[0]);
    const std::string b = dir.write("b" + std::to_string(iter), text[1]);
    for (int threads : kThreadCounts) {
      const RunResult got =
          run_strmine({"-t", std::to_string(threads), "--max-length", std::to_string(bound), "-f",
                       std::to_string(min), "inf", "-f", "0", std::to_string(max), a, b});
      ASSERT_EQ(got.status, 0) << got.err;
      ASSERT_EQ(compare_lines(got.out, expected), "")
          << "case " << iter << ", " << threads << " threads";
    }
  }
}

}  // namespace
