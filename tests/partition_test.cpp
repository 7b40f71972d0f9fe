// Runs made in suffix partitions: the same bytes and status as the whole run (which holds the
// suffix array at once) over random inputs and every kind of question, for many partition
// sizes and thread counts, and on inputs whose buckets of equal leading bytes are large
// (one-byte runs, periodic text); slices of a run, joined in order, are the whole output.
#include <gtest/gtest.h>
#include <strmine/strmine.h>

#include <random>
#include <string>
#include <vector>

#include "MiningRun.h"
#include "SuffixPartitions.h"
#include "run_binary.h"
#include "temp_dir.h"

namespace {

// A question drawn at random: its predicates and output settings.
struct Question {
  strmine::Options opt;
  std::string what;
};

std::string random_text(std::mt19937& rng, const std::string& letters, size_t strings,
                        size_t max_len) {
  std::string s;
  for (size_t i = 0; i < strings; ++i) {
    const size_t len = rng() % (max_len + 1);
    for (size_t k = 0; k < len; ++k) s += letters[rng() % letters.size()];
    s += '\n';
  }
  return s;
}

// Lines whose suffixes share long prefixes: one-byte runs (poly-A in DNA), periodic strings
// with a mutation now and then, and random ones; so that buckets of equal leading bytes are
// too large for small partitions and are cut by their next bytes.
std::string repetitive_text(std::mt19937& rng, const std::string& letters, size_t strings,
                            size_t max_len) {
  std::string s;
  for (size_t i = 0; i < strings; ++i) {
    const size_t len = rng() % (3 * max_len + 1);
    std::string period;
    for (size_t k = 1 + rng() % 4; k-- > 0;) period += letters[rng() % letters.size()];
    switch (rng() % 3) {
      case 0:
        s += std::string(len, letters[0]);
        break;
      case 1:
        for (size_t k = 0; k < len; ++k)
          s += rng() % 40 == 0 ? letters[rng() % letters.size()] : period[k % period.size()];
        break;
      default:
        for (size_t k = 0; k < len; ++k) s += letters[rng() % letters.size()];
        break;
    }
    s += '\n';
  }
  return s;
}

// The output and status of one run.
struct Outcome {
  int status;
  std::string out;
};

Outcome run(const strmine::Options& opt) {
  strmine::StringSink sink;
  std::vector<strmine::Error> errors;
  const int status = strmine::run(opt, sink, &errors);
  return Outcome{status, sink.text};
}

// Databases of files of random lines over letters; per_file: several files per database.
std::vector<strmine::DatabaseSpec> databases(const TempDir& dir, std::mt19937& rng,
                                             const std::string& letters, size_t count, size_t files,
                                             size_t lines, size_t max_len, bool repetitive) {
  std::vector<strmine::DatabaseSpec> dbs;
  static int serial = 0;
  for (size_t d = 0; d < count; ++d) {
    std::vector<std::string> paths;
    for (size_t f = 0; f < files; ++f) {
      paths.push_back(dir.write("f" + std::to_string(serial++) + ".txt",
                                repetitive ? repetitive_text(rng, letters, lines, max_len)
                                           : random_text(rng, letters, lines, max_len)));
    }
    dbs.push_back(strmine::database(paths));
  }
  return dbs;
}

Question random_question(std::mt19937& rng, const TempDir& dir, int iter, bool repetitive = false) {
  Question q;
  strmine::Options& o = q.opt;
  const bool dna = iter % 5 == 3;
  const std::string letters = dna ? "ACGT" : std::string("abcd").substr(0, 1 + iter % 4);
  const size_t ndb = 1 + rng() % 3;
  const bool per_file = iter % 3 == 1;
  o.databases = databases(dir, rng, letters, ndb, per_file ? 1 + rng() % 4 : 1, 1 + rng() % 12,
                          rng() % 3 == 0 ? 60 : 20, repetitive);
  o.format = strmine::InputFormat::Raw;
  o.per_file = per_file;
  for (size_t d = 0; d < ndb; ++d) {
    const int64_t lo = rng() % 3;
    const int64_t hi = rng() % 3 == 0 ? strmine::kUnbounded : lo + static_cast<int64_t>(rng() % 4);
    o.ranges.push_back({lo, hi});
  }
  switch (rng() % 6) {
    case 0:
      o.support = 0.3;
      break;
    case 1:
      if (ndb == 2) o.growth = 1.5;
      break;
    case 2:
      if (ndb == 2) o.entropy = 0.5;
      break;
    default:
      break;
  }
  o.maximal = rng() % 4 == 0;
  if (rng() % 3 == 0) o.min_length = 1 + rng() % 3;
  if (rng() % 3 == 0) o.max_length = o.min_length + rng() % 5;
  if (rng() % 4 == 0) o.min_count = 2 + rng() % 2;
  o.counts = rng() % 2 == 0;
  o.sample_counts = rng() % 3 == 0;
  o.compact = rng() % 4 == 0;
  o.count = !o.sample_counts && rng() % 6 == 0;
  o.header = !o.count && rng() % 5 == 0;
  if (dna) {
    o.dna = true;
    o.both_strands = rng() % 2 == 0;
  }
  o.progress = 0;
  q.what = "case " + std::to_string(iter) + ": " + std::to_string(ndb) + " databases" +
           (per_file ? ", per file" : "") + (o.maximal ? ", maximal" : "") +
           (o.sample_counts ? ", sample counts" : "") + (o.compact ? ", compact" : "") +
           (o.count ? ", counted" : "") + (o.both_strands ? ", both strands" : "") +
           ", min count " + std::to_string(o.min_count) + ", lengths " +
           std::to_string(o.min_length) + ".." +
           (o.max_length == strmine::kUnbounded ? "inf" : std::to_string(o.max_length));
  return q;
}

// The partitioned runs of q give the whole run's bytes and status.
void expect_same_as_whole(const Question& q, const std::vector<int64_t>& sizes,
                          const std::vector<int>& threads, const std::vector<int>& slice_counts) {
  strmine::Options whole = q.opt;
  whole.threads = 1;
  strmine::StringSink sink;
  std::vector<strmine::Error> errors;
  const Outcome expected{strmine::run(whole, sink, &errors), sink.text};
  ASSERT_EQ(expected.status, 0) << q.what << ": " << (errors.empty() ? "" : errors[0].message);
  // Slices joined in order (a counted answer is not cut into slices).
  for (int slices : slice_counts) {
    if (q.opt.count) break;
    for (int t : threads) {
      std::string joined;
      for (int i = 1; i <= slices; ++i) {
        strmine::Options part = q.opt;
        part.slice_index = i;
        part.slice_count = slices;
        part.partition_suffixes = sizes[static_cast<size_t>(i) % sizes.size()];
        part.threads = t;
        const Outcome got = run(part);
        EXPECT_EQ(got.status, expected.status) << q.what << ", slice " << i << " of " << slices;
        joined += got.out;
      }
      EXPECT_EQ(joined, expected.out) << q.what << ", " << slices << " slices, " << t << " threads";
    }
  }
  for (int64_t size : sizes) {
    for (int t : threads) {
      strmine::Options part = q.opt;
      part.partition_suffixes = size;
      part.threads = t;
      const Outcome got = run(part);
      EXPECT_EQ(got.status, expected.status)
          << q.what << ", partitions of " << size << ", " << t << " threads";
      EXPECT_EQ(got.out, expected.out)
          << q.what << ", partitions of " << size << ", " << t << " threads";
    }
  }
}

TEST(Partitions, SameBytesAsTheWholeRun) {
  std::mt19937 rng(19);
  TempDir dir;
  for (int iter = 0; iter < 120; ++iter) {
    const Question q = random_question(rng, dir, iter);
    const int64_t sizes[] = {1, 2, 3, 5, 8, 13, 40, 200};
    const int slices[] = {2, 3, 7};
    expect_same_as_whole(q, {sizes[iter % 8], sizes[(iter + 3) % 8]},
                         {1 + iter % 3, iter % 2 ? 8 : 2}, {slices[iter % 3]});
  }
}

// Buckets too large for a partition, cut by their next bytes (into parts whose suffixes share
// more than the leading bytes, so the intervals across the cuts are deeper than the table of
// short strings): every kind of question, partition sizes, thread counts and slices.
TEST(Partitions, CutBucketsSameBytesAsTheWholeRun) {
  std::mt19937 rng(23);
  TempDir dir;
  for (int iter = 0; iter < 40; ++iter) {
    const Question q = random_question(rng, dir, iter, true);
    const int64_t sizes[] = {1, 2, 4, 9, 30};
    const int slices[] = {2, 3, 5};
    expect_same_as_whole(q, {sizes[iter % 5], sizes[(iter + 2) % 5]},
                         {1 + iter % 2, iter % 3 ? 8 : 2}, {slices[iter % 3]});
  }
}

// Both strands with a unit asked to hold a string more than once: a reverse palindrome occurs
// twice in the text at each of its positions, and its frequencies are counted apart, also
// where a cut bucket's intervals reach across partitions. Lines of palindromic blocks
// (restriction sites, runs of AT and CG) repeated, with mutations.
TEST(Partitions, PalindromesOnBothStrandsWithMinimumCounts) {
  std::mt19937 rng(29);
  TempDir dir;
  const std::string blocks[] = {"GAATTC", "ATATATAT", "CGCG", "ACGT", "TTAA", "GGATCC", "CAGT"};
  for (int iter = 0; iter < 16; ++iter) {
    Question q;
    strmine::Options& o = q.opt;
    for (int d = 0; d < 2; ++d) {
      std::vector<std::string> paths;
      for (int f = 0; f < 1 + iter % 3; ++f) {
        std::string text;
        for (size_t line = 1 + rng() % 6; line-- > 0;) {
          for (size_t b = rng() % 12; b-- > 0;) {
            std::string block = blocks[rng() % 7];
            if (rng() % 8 == 0) block[rng() % block.size()] = "ACGT"[rng() % 4];
            text += block;
          }
          text += '\n';
        }
        paths.push_back(dir.write(
            "pal" + std::to_string(iter) + "_" + std::to_string(d) + "_" + std::to_string(f),
            text));
      }
      o.databases.push_back(strmine::database(paths));
    }
    o.format = strmine::InputFormat::Raw;
    o.dna = true;
    o.both_strands = true;
    o.per_file = iter % 2 == 1;
    o.min_count = 2 + iter % 3;
    o.ranges = {{iter % 4 == 0 ? 0 : 1, strmine::kUnbounded}, {0, strmine::kUnbounded}};
    o.counts = true;
    o.sample_counts = iter % 4 == 1;
    o.maximal = iter % 5 == 2;
    o.compact = iter % 5 == 3;
    o.progress = 0;
    q.what = "palindromes " + std::to_string(iter) + ", min count " + std::to_string(o.min_count);
    expect_same_as_whole(q, {1, 3, 9}, {1, 8}, {3});
  }
}

// Large buckets: one-byte runs and periodic strings, whose suffixes share long prefixes; and
// strings that are all empty.
TEST(Partitions, RunsAndPeriodicText) {
  TempDir dir;
  const std::vector<std::string> texts = {
      "\n\n\n\n",  // empty strings only: no letters
      std::string(300, 'a') + "\n",
      std::string(100, 'a') + "\n" + std::string(50, 'a') + "b\n" + std::string(80, 'b') + "\n",
      [] {
        std::string s;
        for (int i = 0; i < 60; ++i) s += "abc";
        return s + "\n" + "abcabcab\nbcab\n";
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "ab";
        s += "\n";
        for (int i = 0; i < 30; ++i) s += "aab";
        return s + "\n";
      }(),
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    Question q;
    q.opt.databases = {strmine::database({dir.write("p" + std::to_string(i), texts[i])}),
                       strmine::database({dir.write("q" + std::to_string(i),
                                                    texts[i].substr(texts[i].size() / 2))})};
    q.opt.format = strmine::InputFormat::Raw;
    q.opt.ranges = {{1, strmine::kUnbounded}, {0, strmine::kUnbounded}};
    q.opt.counts = true;
    q.opt.progress = 0;
    for (int maximal = 0; maximal < 2; ++maximal) {
      q.opt.maximal = maximal == 1;
      q.what = "text " + std::to_string(i) + (maximal ? ", maximal" : "");
      expect_same_as_whole(q, {1, 4, 16, 64}, {1, 3}, {2, 5});
    }
  }
}

// Lines that are prefixes of one periodic string, about as long as the sorter compares a
// partition's suffixes before it ranks them by the suffixes further on: suffixes of different
// lines agree up to within a byte of their line's end, so the LCP values stop at separators.
TEST(Partitions, PeriodicLinesAsLongAsTheSorterCompares) {
  TempDir dir;
  std::string run;
  while (run.size() < 2100) run += "aacab";
  const std::string text =
      run.substr(0, 1024) + "\n" + run.substr(0, 1034) + "\n" + run.substr(0, 1030) + "\n";
  const std::string more = run.substr(0, 2040) + "\n" + run.substr(0, 2047) + "\n";
  Question q;
  q.opt.databases = {strmine::database({dir.write("periodic", text)}),
                     strmine::database({dir.write("more", more)})};
  q.opt.format = strmine::InputFormat::Raw;
  q.opt.counts = true;
  q.opt.progress = 0;
  for (int maximal = 0; maximal < 2; ++maximal) {
    q.opt.maximal = maximal == 1;
    q.what = std::string("periodic lines") + (maximal ? ", maximal" : "");
    expect_same_as_whole(q, {50, 1000, 100000}, {1, 2, 3}, {2});
  }
}

// Long lines copied exactly and with a few mutations, within and across databases and files:
// suffixes tied up to their line's end, far past the depth at which the sorter stops comparing
// a partition's suffixes and ranks them by the suffixes further on.
TEST(Partitions, CopiedLongLines) {
  std::mt19937 rng(2027);
  TempDir dir;
  for (int iter = 0; iter < 6; ++iter) {
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i) {
      std::string l;
      for (size_t k = 300 + rng() % 1500; k-- > 0;) l += "ACGT"[rng() % 4];
      lines.push_back(l);
    }
    auto file = [&](int mutations) {
      std::string s;
      for (const std::string& l : lines) {
        std::string c = l;
        for (int m = 0; m < mutations; ++m)
          if (rng() % 3 == 0) c[rng() % c.size()] = "ACGT"[rng() % 4];
        s += c + "\n";
        if (rng() % 4 == 0) s += l + "\n";
      }
      return dir.write("copied" + std::to_string(iter) + "_" + std::to_string(rng() % 100000), s);
    };
    Question q;
    q.opt.databases = {strmine::database({file(0), file(2)}), strmine::database({file(1)})};
    q.opt.format = strmine::InputFormat::Raw;
    q.opt.per_file = iter % 2 == 1;
    q.opt.ranges = {{2, strmine::kUnbounded}, {0, 1 + iter % 3}};
    q.opt.counts = true;
    // (Every substring of a copied line would be millions of bytes of answer.)
    q.opt.maximal = iter % 3 == 0;
    q.opt.count = iter % 3 == 1;
    q.opt.compact = iter % 3 == 2;
    q.opt.sample_counts = iter == 3;
    if (iter == 4) q.opt.min_count = 2;
    q.opt.progress = 0;
    q.what = "copied long lines " + std::to_string(iter);
    expect_same_as_whole(q, {1000, 7000, 40000}, {1, 8}, {3});
  }
}

// A file of long lines and its exact copy: each suffix of the copy agrees with its original up
// to the end of the file, far past its line's end, where its LCP value stops. (Compared to the
// file's end, every position of the copy would cost the rest of the file.)
TEST(Partitions, CopiedFiles) {
  std::mt19937 rng(2028);
  TempDir dir;
  std::string text;
  while (text.size() < 400000) {
    for (size_t k = 1100 + rng() % 900; k-- > 0;) text += "ACGT"[rng() % 4];
    text += '\n';
  }
  const std::string original = dir.write("original", text);
  const std::string copy = dir.write("copy", text);
  const std::string other = dir.write("other", random_text(rng, "ACGT", 40, 2000));
  Question q;
  q.opt.databases = {strmine::database({original, copy}), strmine::database({other})};
  q.opt.format = strmine::InputFormat::Raw;
  q.opt.ranges = {{2, strmine::kUnbounded}, {0, 0}};
  q.opt.per_file = true;
  q.opt.maximal = true;
  q.opt.counts = true;
  q.opt.progress = 0;
  q.what = "a file and its copy";
  expect_same_as_whole(q, {30000, 200000}, {1, 4}, {3});
}

// Within little memory on many threads the plan counts its keys in fewer blocks of the text
// (a table each) rather than the run failing; where the tables of one block per thread fit, or
// the whole run does, nothing changes.
TEST(Partitions, PlanTakesFewerBlocksWithinLittleMemory) {
  const long long length = 20000000, mib = 1 << 20;
  struct Case {
    long long memory;
    int threads;
    long long before;  // partition_suffixes_for with one table per thread: -1, 0 or > 0
    bool fewer;        // the plan takes fewer blocks
  };
  const Case cases[] = {
      {120 * mib, 15, -1, true},  {120 * mib, 4, -1, true},  {120 * mib, 1, 1, false},
      {2048 * mib, 15, 0, false}, {60 * mib, 15, -1, false},
  };
  for (const Case& c : cases) {
    PartitionedRunNeeds needs = partitioned_run_needs(length, c.threads);
    const long long before = partition_suffixes_for(c.memory, length, needs);
    EXPECT_EQ(before < 0 ? -1 : before > 0 ? 1 : 0, c.before) << c.memory << " " << c.threads;
    const long long s = partition_suffixes_within(c.memory, length, c.threads, &needs);
    EXPECT_EQ(needs.plan_blocks > 0, c.fewer) << c.memory << " " << c.threads;
    if (c.fewer) {
      EXPECT_GT(s, 0);
      EXPECT_LT(needs.plan_blocks, c.threads);
      EXPECT_EQ(partition_suffixes_for(c.memory, length, needs), s);
    } else {
      EXPECT_EQ(s, before);
    }
  }
  // The run itself, in such partitions: the whole run's bytes.
  std::mt19937 rng(2029);
  TempDir dir;
  std::string text;
  while (text.size() < size_t(length)) {
    for (int k = 0; k < 999; ++k) text += "ACGT"[rng() % 4];
    text += '\n';
  }
  strmine::Options opt;
  opt.databases = {strmine::database({dir.write("dna", text)})};
  opt.format = strmine::InputFormat::Raw;
  opt.ranges = {{2, strmine::kUnbounded}};
  opt.counts = true;
  opt.progress = 0;
  opt.threads = 4;
  const Outcome whole = run(opt);
  ASSERT_EQ(whole.status, 0);
  opt.memory = 120 * mib;
  const Outcome parts = run(opt);
  EXPECT_EQ(parts.status, 0);
  EXPECT_EQ(parts.out, whole.out);
}

// The plan: partitions of consecutive ranks, each within the size asked unless its suffixes all
// share the longest prefix a bucket is cut by, whose suffixes share less than that with the
// next partition's; the text read in blocks of every size down to a few positions (most blocks
// hold nothing of a partition); the positions and LCP values held in 32 or 64 bits are those
// of the whole suffix array.
TEST(Partitions, PlanCutsWhereThePrefixesDiffer) {
  std::mt19937 rng(5);
  for (int iter = 0; iter < 60; ++iter) {
    const std::string letters = std::string("acgt").substr(0, 1 + iter % 4);
    std::string text =
        iter % 2 ? repetitive_text(rng, letters, 20, 40) : random_text(rng, letters, 20, 30);
    text += '\0';
    std::vector<unsigned char> t(text.begin(), text.end());
    t.resize(t.size() + 64, 0);
    const int length = static_cast<int>(text.size()) - 1;
    const long long limit = 1 + iter % 17;
    const int blocks[] = {0, 2, 7, 40};
    SuffixPartitions parts(t.data(), length, limit, 0, 1 + iter % 3, 0, 0, blocks[iter % 4]);
    if (iter % 2) parts.hold_wide_lcp();
    const bool wide_positions = iter / 2 % 2 == 1;
    if (wide_positions) parts.hold_wide_positions();
    // The whole suffix array, and the LCP value of each rank against the one before.
    std::vector<int64_t> sa(static_cast<size_t>(length) + 1);
    for (int p = 0; p <= length; ++p) sa[static_cast<size_t>(p)] = p;
    std::sort(sa.begin(), sa.end(), [&](int64_t a, int64_t b) {
      return std::string(text, static_cast<size_t>(a)) < std::string(text, static_cast<size_t>(b));
    });
    std::vector<int64_t> lcp(sa.size(), 0);
    for (size_t k = 1; k < sa.size(); ++k) {
      while (text[static_cast<size_t>(sa[k - 1] + lcp[k])] != '\0' &&
             text[static_cast<size_t>(sa[k - 1] + lcp[k])] ==
                 text[static_cast<size_t>(sa[k] + lcp[k])])
        ++lcp[k];
    }
    std::vector<int64_t> all;
    int64_t expected_begin = 0;
    // The common prefix of two suffixes, up to the longest cut.
    const auto shared = [&](int64_t a, int64_t b) {
      size_t h = 0;
      while (h < SuffixPartitions::kLongestCut && text[static_cast<size_t>(a) + h] != 0 &&
             text[static_cast<size_t>(a) + h] == text[static_cast<size_t>(b) + h])
        ++h;
      return h;
    };
    for (int i = 0; i < parts.count(); ++i) {
      HeldRanks held;
      parts.make(i, &held);
      ASSERT_EQ(held.begin, expected_begin);
      ASSERT_GT(held.end, held.begin);
      const size_t before = held.begin > 0 ? 1 : 0;
      // The positions in 32 bits, or in 64 when asked.
      std::vector<int64_t> positions(held.SA.begin(), held.SA.end());
      if (!wide_positions) {
        ASSERT_TRUE(held.SA.empty());
        positions.assign(held.SA32.begin(), held.SA32.end());
      } else {
        ASSERT_TRUE(held.SA32.empty());
      }
      ASSERT_EQ(positions.size(), before + static_cast<size_t>(held.end - held.begin));
      if (held.end - held.begin > limit) {
        EXPECT_EQ(shared(positions[before], positions.back()), SuffixPartitions::kLongestCut)
            << "case " << iter << ", partition " << i;
      }
      if (before) {
        EXPECT_LT(shared(positions[0], positions[1]), SuffixPartitions::kLongestCut)
            << "case " << iter << ", partition " << i;
      }
      all.insert(all.end(), positions.begin() + static_cast<long>(before), positions.end());
      // The values in 32 bits, or in 64 when asked.
      const bool wide = iter % 2 == 1;
      ASSERT_EQ(wide ? held.LCP.size() : held.LCP32.size(), positions.size());
      ASSERT_TRUE(wide ? held.LCP32.empty() : held.LCP.empty());
      for (size_t j = 1; j < positions.size(); ++j) {
        const size_t k = static_cast<size_t>(held.first) + j;
        EXPECT_EQ(wide ? held.LCP[j] : static_cast<int64_t>(held.LCP32[j]), lcp[k])
            << "case " << iter << ", rank " << k;
      }
      expected_begin = held.end;
    }
    ASSERT_EQ(expected_begin, length + 1);
    // The partitions joined are the suffix array.
    EXPECT_EQ(all, sa) << "case " << iter;
  }
}

// Through the binary, with --memory too small for the whole run: a bucket that is cut by its
// next bytes (poly-A runs shorter than the longest cut) gives the whole run's bytes; one that
// cannot be cut (runs of one letter longer than it) ends the run before any output, status 255.
TEST(Partitions, ProgramCutsBucketsWithinTheMemory) {
  TempDir dir;
  std::mt19937 rng(7);
  // 32 MiB of random DNA lines (a text large enough for partitions to pay, with --memory 160M
  // on two threads), the first ones runs of A of the given length and 60 bases.
  const auto dna = [&](size_t runs, size_t run_length) {
    std::string s;
    for (size_t line = 0; s.size() < (32u << 20); ++line) {
      if (line < runs) s += std::string(run_length, 'A');
      for (int i = 0; i < 60; ++i) s += "ACGT"[rng() % 4];
      s += '\n';
    }
    return s;
  };
  const std::string cut = dir.write("poly_a.txt", dna(100000, 40));
  const std::string run = dir.write("run.txt", dna(4000, 1000));
  const std::vector<std::string> question = {"--count", "-f", "2", "inf"};
  const auto args = [&](const std::vector<std::string>& options, const std::string& file) {
    std::vector<std::string> a = {"strmine"};
    a.insert(a.end(), options.begin(), options.end());
    a.insert(a.end(), question.begin(), question.end());
    a.push_back(file);
    return a;
  };
  const RunResult whole = run_binary(STRMINE_BIN, args({}, cut));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const RunResult got =
      run_binary(STRMINE_BIN, args({"-t", "2", "--memory", "160M", "--progress"}, cut));
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, whole.out);
  EXPECT_NE(got.err.find("partition 2 of "), std::string::npos) << got.err;
  const RunResult refused = run_binary(STRMINE_BIN, args({"-t", "2", "--memory", "160M"}, run));
  EXPECT_EQ(refused.status, 255);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "strmine: not enough memory for the suffix array\n");
}

// Through the binary: the same stdout bytes and status, and the progress report names each
// partition in turn ("partition 2 of 3").
TEST(Partitions, ProgramReportsEachPartition) {
  TempDir dir;
  std::mt19937 rng(3);
  const std::string a = dir.write("a.txt", random_text(rng, "ACGT", 200, 40));
  const std::string b = dir.write("b.txt", random_text(rng, "ACGT", 100, 40));
  const std::vector<std::string> question = {"strmine", "-c", "-f", "2", "inf",
                                             "-f",      "0",  "1",  a,   b};
  const RunResult whole = run_binary(STRMINE_BIN, question);
  ASSERT_EQ(whole.status, 0);
  std::vector<std::string> parts = question;
  parts.insert(parts.begin() + 1, {"--partition-suffixes", "4000", "--progress", "--threads", "3"});
  const RunResult got = run_binary(STRMINE_BIN, parts);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, whole.out);
  size_t at = 0;
  int count = 0;
  for (int i = 1; i <= 8; ++i) {
    const std::string stage = "partition " + std::to_string(i) + " of ";
    const size_t next = got.err.find(stage, at);
    if (next == std::string::npos) break;
    at = next;
    ++count;
  }
  EXPECT_GE(count, 2) << got.err;
  EXPECT_NE(got.err.find("partition " + std::to_string(count) + " of " + std::to_string(count)),
            std::string::npos)
      << got.err;
}

}  // namespace
