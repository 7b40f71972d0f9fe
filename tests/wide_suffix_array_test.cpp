// The 64-bit suffix array path (libdivsufsort's 64-bit sorter, the LCP array and the walk over
// 64-bit entries), which a text past the 32-bit sorter's reach takes, forced on small texts:
// the same bytes and statuses as the 32-bit path over generated databases, every predicate
// and output mode, both command forms and several thread counts.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "MiningOptions.h"
#include "MiningRun.h"
#include "OutputWriter.h"
#include "sanitizer_build.h"
#include "temp_dir.h"

namespace {

class StringSink : public strmine::Sink {
 public:
  bool write(const char* data, size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

struct Mined {
  int status = -1;
  std::string out;
  bool operator==(const Mined& o) const { return status == o.status && out == o.out; }
};

Mined mine(MiningOptions opt, bool wide, int threads) {
  opt.wide_suffix_array = wide;
  opt.threads = threads;
  StringSink sink;
  Mined m;
  {
    OutputWriter writer;
    writer.open_sink(&sink);
    std::vector<strmine::Error> errors;
    m.status = run_mining(opt, writer, &errors);
  }
  m.out = sink.text;
  return m;
}

// Random strings over a small alphabet with copies of a few planted pieces, so that repeats
// are deep and shared among strings, files and databases.
std::string random_lines(std::mt19937& rng, const std::string& alphabet, size_t bytes,
                         const std::vector<std::string>& pieces, bool fasta) {
  std::string s;
  int record = 0;
  while (s.size() < bytes) {
    if (fasta) s += ">r" + std::to_string(record++) + "\n";
    const size_t len = rng() % 3 == 0 ? rng() % 4 : 5 + rng() % 120;
    std::string line;
    while (line.size() < len) {
      if (rng() % 6 == 0) {
        line += pieces[rng() % pieces.size()];
      } else {
        line += alphabet[rng() % alphabet.size()];
      }
    }
    s += line + "\n";
  }
  return s;
}

struct Setting {
  const char* name;
  std::function<void(MiningOptions&)> set;
};

// Every predicate and output mode; ranges are set per database count by the caller first.
const std::vector<Setting>& settings() {
  static const std::vector<Setting> all = {
      {"counts", [](MiningOptions& o) { o.counts = true; }},
      {"per-file sample counts",
       [](MiningOptions& o) {
         o.per_file = true;
         o.sample_counts = true;
         o.counts = true;
       }},
      {"maximal",
       [](MiningOptions& o) {
         o.maximal = true;
         o.counts = true;
       }},
      {"compact lengths",
       [](MiningOptions& o) {
         o.compact = true;
         o.min_length = 3;
         o.max_length = 40;
       }},
      {"short strings (bounded sort)",
       [](MiningOptions& o) {
         o.max_length = 6;
         o.counts = true;
       }},
      {"support and growth",
       [](MiningOptions& o) {
         o.ranges.clear();
         o.support = 0.005;
         o.growth = 1.2;
         o.counts = true;
       }},
      {"entropy", [](MiningOptions& o) { o.entropy = 0.5; }},
      {"min count per file",
       [](MiningOptions& o) {
         o.min_count = 2;
         o.per_file = true;
         o.sample_counts = true;
       }},
      {"dna both strands",
       [](MiningOptions& o) {
         o.dna = true;
         o.both_strands = true;
         o.counts = true;
         o.sample_counts = true;
       }},
      {"ignore case, counted",
       [](MiningOptions& o) {
         o.ignore_case = true;
         o.count = true;
       }},
  };
  return all;
}

TEST(WideSuffixArray, OptionsFormGivesTheSameOutputAsThe32BitPath) {
  std::mt19937 rng(19);
#ifdef STRMINE_SANITIZED
  const int rounds = 5;  // one large round
#else
  const int rounds = 6;
#endif
  for (int round = 0; round < rounds; ++round) {
    TempDir td;
    const bool big = round >= 4;  // large enough for the walk in parallel chunks
    const std::string alphabet = round % 2 ? "ACGT" : "ACGNTacgt";
    const std::vector<std::string> pieces = {"ACGTACGTTGCA", "GGGGGGGGGGGGGGGGGGGG",
                                             std::string(300, 'A'), "CATCATCATCAT"};
    const size_t databases = 2 + round % 2;
    MiningOptions base;
    for (size_t d = 0; d < databases; ++d) {
      std::vector<std::string> files;
      const size_t count = 1 + rng() % 3;
      for (size_t f = 0; f < count; ++f) {
        const bool fasta = rng() % 2;
        const size_t bytes = big ? 150000 : 200 + rng() % 3000;
        files.push_back(td.write(std::to_string(d) + "_" + std::to_string(f) + ".txt",
                                 random_lines(rng, alphabet, bytes, pieces, fasta)));
      }
      base.databases.push_back(strmine::database(files));
      base.ranges.push_back(d == 0 ? FrequencyRange{2, kUnbounded} : FrequencyRange{0, 3});
    }
    for (const Setting& s : settings()) {
      MiningOptions opt = base;
      s.set(opt);
      if (opt.growth >= 0 && databases != 2) opt.growth = -1;
      if (opt.both_strands) {
        // Both strands take A, C, G and T only: with dna, other bytes end strings.
        opt.dna = true;
      }
      const Mined narrow = mine(opt, false, 1);
      EXPECT_EQ(narrow.status, 0) << s.name << " round " << round;
      EXPECT_FALSE(narrow.out.empty()) << s.name << " round " << round;
      // Partitions of 64-bit positions too.
      MiningOptions parted = opt;
      parted.partition_suffixes = big ? 100000 : 700;
      for (int threads : {1, 3}) {
        EXPECT_EQ(mine(opt, true, threads), narrow)
            << s.name << ", round " << round << ", " << threads << " threads";
        EXPECT_EQ(mine(parted, true, threads), narrow)
            << s.name << ", round " << round << ", " << threads << " threads, partitions";
      }
    }
  }
}

TEST(WideSuffixArray, FiveArgumentFormGivesTheSameOutputAsThe32BitPath) {
  std::mt19937 rng(23);
  for (int round = 0; round < 4; ++round) {
    TempDir td;
    const bool fasta = round % 2;
    const std::vector<std::string> pieces = {"abcabcabc", "zzzzzzzzzzzz", "abab"};
    const std::string db1 = td.write("db1", random_lines(rng, "abz", 4000, pieces, fasta));
    const std::string db2 = td.write("db2", random_lines(rng, "abz", 2500, pieces, fasta));
    for (const auto& bounds : {std::make_pair(2, 1), std::make_pair(5, 0), std::make_pair(1, 9)}) {
      const MiningOptions opt =
          five_argument_options(fasta ? 2 : 1, db1, db2, bounds.first, bounds.second);
      const Mined narrow = mine(opt, false, 1);
      EXPECT_EQ(narrow.status, 0);
      EXPECT_FALSE(narrow.out.empty());
      for (int threads : {1, 4})
        EXPECT_EQ(mine(opt, true, threads), narrow) << "round " << round << ", " << threads;
    }
  }
}

// A whole run on the 64-bit suffix array takes up to 12.5 bytes per text byte (8.2 on the
// 32-bit one): the memory that decides between a whole run and partitions counts that.
TEST(WideSuffixArray, WholeRunsPastThe32BitReachAreCountedAtTheirSize) {
  const long long narrow = 1LL << 29, wide = 1LL << 30;  // text bytes
  struct Case {
    long long length, memory;
    bool whole;
  } cases[] = {
      {narrow, 9 * narrow, true}, {narrow, 8 * narrow, false}, {wide, 13 * wide, true},
      {wide, 12 * wide, false},   {wide, 8 * wide, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(partition_suffixes_for(c.memory, c.length) == 0, c.whole)
        << c.length << " bytes in " << c.memory;
  }
}

}  // namespace
