// Runs bounded by a maximal length: the suffix sorter's order on a prefix only, the capped LCP
// array over such orders, and the bounded run's output against the unbounded run's lines of the
// lengths asked for and against the brute force, with every option and thread count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "DatabaseLoader.h"
#include "MiningRun.h"
#include "NarrowLCP.h"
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

// The narrow LCP array of an order sorted on a prefix, its values capped there.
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
                                      ? std::vector<int>{1, 2, 3, 7, 16, 17, 31, 32, 33, 100, 300}
                                      : std::vector<int>{2, 17, 32};
    for (int cap : caps) {
      for (bool ascending : {true, false}) {
        const std::vector<int> sa = prefix_order(t, cap, ascending);
        for (int threads : kThreadCounts) {
          const NarrowLCP lcp(sa.data(), t.data(), n, threads, 0, 0, cap);
          ASSERT_TRUE(lcp.ok());
          ASSERT_EQ(lcp.width(), cap < 255 ? 1 : 2);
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

// The lines of out whose strings are at most max_length long, in their order, after its first
// line (a header) when there is one.
std::string lines_up_to(const std::string& out, size_t max_length, bool header) {
  std::string kept;
  for (size_t p = 0; p < out.size();) {
    const size_t e = out.find('\n', p);
    const std::string line = out.substr(p, e - p);
    if (string_of(line).size() <= max_length || (header && p == 0)) kept += line + "\n";
    p = e + 1;
  }
  return kept;
}

size_t lines_of(const std::string& out) {
  return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
}

// Bounded runs write exactly the unbounded run's lines of strings up to the bound, in the same
// order, with every option and output form, over one to three databases, on both strands and
// with the input read as DNA or with its case folded, on random, periodic and
// near-copied strings, for every thread count.
TEST(BoundedRun, UnboundedRunsLinesUpToTheBound) {
  std::mt19937 rng(31);
  TempDir dir;
  const long long bounds[] = {1, 2, 3, 4, 5, 8, 13, 31, 32, 33, 64, 100};
  for (int iter = 0; iter < 60; ++iter) {
    const size_t m = 1 + static_cast<size_t>(iter % 3);
    // DNA (both strands, or read as DNA with lower case and other bytes), or letters of both
    // cases (case folded), or plain letters.
    const unsigned alphabet = rng() % 4;
    const bool both_strands = alphabet == 1 || (alphabet == 2 && rng() % 2 == 0);
    std::vector<std::string> pool, args;
    std::vector<long long> files(m);
    for (size_t d = 0; d < m; ++d) {
      std::string list;
      files[d] = 1 + static_cast<long long>(rng() % 4);
      for (long long f = 0; f < files[d]; ++f) {
        std::string fa;
        for (size_t r = rng() % 7; r > 0; --r) {
          std::string rec = random_record(rng, pool);
          for (char& ch : rec) {
            if (alphabet == 1 || alphabet == 2) ch = "ACGT"[ch - 'a'];
            if (alphabet == 2 && rng() % 10 == 0) ch = "acgtN"[rng() % 5];
            if (alphabet == 3 && rng() % 3 == 0) ch = static_cast<char>(ch - 'a' + 'A');
          }
          fa += ">r\n" + rec + "\n";
        }
        const std::string name =
            "c" + std::to_string(iter) + "_" + std::to_string(d) + "_" + std::to_string(f) + ".fa";
        list += (f ? "," : "") + dir.write(name, fa);
      }
      args.push_back(list);
    }
    std::vector<std::string> opts;
    if (alphabet == 2) opts.push_back("--dna");
    if (both_strands) opts.push_back("--both-strands");
    if (alphabet == 3) opts.push_back("--ignore-case");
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
    if (m >= 2 && rng() % 5 == 0) opts.insert(opts.end(), {"-e", "0.9"});
    const bool maximal = rng() % 3 == 0;
    if (maximal) opts.push_back("--maximal");
    long long min_length = 1;
    if (rng() % 3 == 0) {
      min_length = 1 + rng() % 4;
      opts.insert(opts.end(), {"--min-length", std::to_string(min_length)});
    }
    if (rng() % 2 == 0) opts.push_back("-c");
    if (rng() % 3 == 0) opts.push_back("--sample-counts");
    const bool header = rng() % 4 == 0;
    if (header) opts.push_back("--header");
    opts.insert(opts.end(), args.begin(), args.end());
    const long long bound = bounds[rng() % (sizeof bounds / sizeof bounds[0])];

    std::vector<std::string> unbounded = {"-t", "8"};
    unbounded.insert(unbounded.end(), opts.begin(), opts.end());
    const RunResult all = run_strmine(unbounded);
    ASSERT_EQ(all.status, 0) << all.err;
    const std::string expected = lines_up_to(all.out, static_cast<size_t>(bound), header);
    // The bounded run writes the answer, or its compact form (expanded to compare), or its
    // size.
    unsigned form = header ? 0 : rng() % 4;
    const std::string size = form != 3 ? ""
                                       : "strings\t" + std::to_string(lines_of(expected)) +
                                             "\nlines\t" + std::to_string(lines_of(expected)) +
                                             "\nbytes\t" + std::to_string(expected.size()) + "\n";
    if (min_length > bound) {
      // Bounds that contradict each other are a usage error, not an empty answer.
      std::vector<std::string> bounded = {"--max-length", std::to_string(bound)};
      bounded.insert(bounded.end(), opts.begin(), opts.end());
      EXPECT_EQ(run_strmine(bounded).status, 2) << "case " << iter;
      continue;
    }
    for (int threads : kThreadCounts) {
      std::vector<std::string> bounded = {"-t", std::to_string(threads), "--max-length",
                                          std::to_string(bound)};
      if (form == 2) bounded.push_back("--compact");
      if (form == 3) bounded.push_back("--count");
      bounded.insert(bounded.end(), opts.begin(), opts.end());
      RunResult got = run_strmine(bounded);
      ASSERT_EQ(got.status, 0) << got.err;
      if (form == 2) {
        got = run_strmine({"--expand", dir.write("compact" + std::to_string(iter), got.out)});
        ASSERT_EQ(got.status, 0) << got.err;
      }
      ASSERT_EQ(got.out, form == 3 ? size : expected)
          << "case " << iter << ", bound " << bound << ", " << threads << " threads, form " << form;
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

// A small population of genomes as FASTA files of contigs: mutated copies of one chromosome
// with accessory segments (the case segments only in cases), contigs in either orientation.
std::vector<DatabaseSpec> population(std::mt19937& rng, const TempDir& dir, int genomes,
                                     size_t bytes) {
  auto bases = [&rng](size_t n) {
    std::string s(n, 'A');
    for (char& c : s) c = "ACGT"[rng() % 4];
    return s;
  };
  const std::string chromosome = bases(bytes);
  std::vector<std::string> accessory, case_only;
  for (int i = 0; i < 6; i++) accessory.push_back(bases(500 + rng() % 2000));
  for (int i = 0; i < 2; i++) case_only.push_back(bases(300 + rng() % 300));
  std::vector<DatabaseSpec> dbs(2);
  for (int g = 0; g < genomes; g++) {
    const bool is_case = g < genomes / 2;
    std::string genome = chromosome;
    for (char& c : genome)
      if (rng() % 300 == 0) c = "ACGT"[rng() % 4];
    for (const std::string& a : accessory)
      if (rng() % 2) genome.insert(rng() % genome.size(), a);
    if (is_case)
      for (const std::string& a : case_only)
        if (rng() % 8) genome.insert(rng() % genome.size(), a);
    std::string fa;
    for (size_t p = 0; p < genome.size();) {
      const size_t len = std::min(genome.size() - p, 2000 + rng() % 8000);
      std::string contig = genome.substr(p, len);
      if (rng() % 2) {
        std::reverse(contig.begin(), contig.end());
        for (char& c : contig) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
      }
      fa += ">c\n" + contig + "\n";
      p += len;
    }
    const std::string name = "g" + std::to_string(g);
    dbs[is_case ? 0 : 1].files.push_back(InputFile{dir.write(name + ".fa", fa), name});
  }
  return dbs;
}

// What mine_suffix_array writes.
std::string mined(const SuffixArrayView& v, const TraversalRules& rules, int threads) {
  char path[] = "/tmp/strmine_boundedXXXXXX";
  close(mkstemp(path));
  {
    OutputWriter out;
    EXPECT_TRUE(out.open_file(path));
    mine_suffix_array(v, rules, threads, out);
  }
  std::string s;
  FILE* f = fopen(path, "rb");
  char buf[65536];
  for (size_t r; (r = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, r);
  fclose(f);
  unlink(path);
  return s;
}

// The suffix array of the mining program's sorter settings on `threads` threads, sorted on
// `depth` bytes (0: completely).
int* sorted(const DatabaseText& text, int threads, int depth = 0) {
  DsSettings s;
  s.threads = threads;
  s.Depth_limit = depth;
  return build_suffix_array(text, s);
}

// On a text large enough that every stage splits over threads: the suffix array sorted on
// L + 1 bytes, the same on every thread count, mined with its capped LCP, writes the bytes of
// the fully sorted array's run with the same --max-length L, for every thread count, per file
// and per record, with maximal strings, counts, sample counts and the compact form.
TEST(BoundedRun, SameBytesAsTheFullSortOnAPopulation) {
  std::mt19937 rng(41);
  TempDir dir;
  const std::vector<DatabaseSpec> dbs = population(rng, dir, 10, 40000);
  DatabaseText text;
  std::vector<LoadError> errors;
  ASSERT_TRUE(load_databases(dbs, InputFormat::Auto, LoadForm::Options, init_ds_ssort(500, 2000), 8,
                             &text, &errors));
  std::unique_ptr<int, decltype(&free)> full(sorted(text, 8), &free);
  ASSERT_TRUE(full);
  struct Rules {
    bool per_file, maximal, counts, sample_counts, compact;
    long long min_cases, max_controls;
  };
  const Rules variants[] = {{true, false, false, false, false, 4, 0},
                            {true, true, true, true, false, 3, 1},
                            {false, false, true, false, false, 5, 2},
                            {false, true, false, true, false, 1, 0},
                            {true, false, true, true, true, 3, 0}};
  for (int bound : {8, 31, 100}) {
    const int depth = sorted_depth_for(bound);
    ASSERT_EQ(depth, bound + 1);
    std::unique_ptr<int, decltype(&free)> sa(sorted(text, 1, depth), &free);
    ASSERT_TRUE(sa);
    for (int threads : {2, 3, 8}) {
      std::unique_ptr<int, decltype(&free)> again(sorted(text, threads, depth), &free);
      ASSERT_TRUE(std::equal(sa.get(), sa.get() + text.length + 1, again.get()))
          << "bound " << bound << ", " << threads << " threads";
    }
    for (const Rules& r : variants) {
      TraversalRules rules;
      rules.ranges = {FrequencyRange{r.min_cases, kUnbounded}, FrequencyRange{0, r.max_controls}};
      rules.maximal = r.maximal;
      rules.counts = r.counts;
      rules.sample_counts = r.sample_counts;
      rules.compact = r.compact;
      // Non-maximal strings: the longest few lengths only, to keep the output small.
      if (!r.maximal) rules.min_length = std::max(1, bound - 2);
      rules.max_length = bound;
      SuffixArrayView v = view_of(text, full.get(), r.per_file);
      const std::string expected = mined(v, rules, 8);
      EXPECT_FALSE(expected.empty()) << "bound " << bound;
      v.SA = sa.get();
      v.sorted_depth = depth;
      for (int threads : kThreadCounts)
        ASSERT_EQ(mined(v, rules, threads), expected)
            << "bound " << bound << ", " << threads << " threads, per file " << r.per_file
            << ", maximal " << r.maximal;
    }
  }
}

}  // namespace
