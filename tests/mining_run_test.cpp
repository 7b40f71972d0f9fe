// The mining stages after the suffix array, against a brute-force reference: frequencies over
// any number of databases (by string or by file), the predicates, maximal strings, lengths,
// counts and sample counts, least counts per unit; and the traversal's independence of the
// thread count, of its chunks and of the LCP array's width.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CompactExpander.h"
#include "DatabaseLoader.h"
#include "InputReader.h"
#include "MiningRun.h"
#include "NarrowLCP.h"
#include "ParallelFor.h"
#include "deep_shallow/ds_ssort.h"
#include "reference.h"
#include "temp_dir.h"

namespace {

typedef std::vector<std::string> File;  // the strings of one file
typedef std::vector<File> Database;     // its files
typedef std::vector<Database> Databases;

// The database text of dbs with its suffix array, laid out as the loader does.
struct Built {
  std::vector<unsigned char> t;
  std::vector<int> SA;
  SuffixArrayView v;
  std::vector<TextPos> sample_start;
  std::vector<std::string> sample_name;
  std::vector<long long> strings_of, files_of;
};

void build(const Databases& dbs, bool per_file, Built& b) {
  const int overshoot = init_ds_ssort(500, 2000);
  std::string text;
  b.v.db_start.clear();
  long long strings = 0;
  for (size_t d = 0; d < dbs.size(); ++d) {
    b.v.db_start.push_back(static_cast<int>(text.size()));
    long long sd = 0;
    for (size_t f = 0; f < dbs[d].size(); ++f) {
      b.sample_start.push_back(static_cast<int>(text.size()));
      b.sample_name.push_back("s" + std::to_string(d) + "_" + std::to_string(f));
      for (const std::string& s : dbs[d][f]) {
        text += s;
        text += '\1';
        ++sd;
      }
    }
    b.strings_of.push_back(sd);
    b.files_of.push_back(static_cast<long long>(dbs[d].size()));
    strings += sd;
  }
  b.v.db_start.push_back(static_cast<int>(text.size()));
  b.sample_start.push_back(static_cast<int>(text.size()));
  b.t.assign(text.begin(), text.end());
  b.t.push_back(0);
  b.t.resize(b.t.size() + static_cast<size_t>(overshoot), 0);
  const int n = static_cast<int>(text.size()) + 1;
  b.SA.assign(static_cast<size_t>(n), 0);
  if (ds_ssort(b.t.data(), b.SA.data(), n, DsSettings()) != DS_OK) abort();
  b.v.t = b.t.data();
  b.v.length = static_cast<int>(text.size());
  b.v.SA = b.SA.data();
  b.v.strings = strings;
  b.v.per_file = per_file;
  b.v.db_units = per_file ? b.files_of : b.strings_of;
  b.v.sample_start = &b.sample_start;
  b.v.sample_name = &b.sample_name;
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  size_t p = 0;
  while (p < s.size()) {
    size_t e = s.find('\n', p);
    v.push_back(s.substr(p, e - p));
    p = e + 1;
  }
  return v;
}

// What write writes through an OutputWriter to a file.
std::string output_of(const std::function<void(OutputWriter&)>& write) {
  char path[] = "/tmp/strmine_runXXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  {
    OutputWriter out;
    EXPECT_TRUE(out.open_file(path));
    write(out);
  }
  std::string s;
  FILE* f = fopen(path, "rb");
  char buf[65536];
  size_t r;
  while ((r = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, r);
  fclose(f);
  unlink(path);
  return s;
}

// The output of the run on `threads` threads, as written.
std::string mine(const Databases& dbs, const TraversalRules& rules, bool per_file,
                 int threads = hardware_threads()) {
  Built b;
  build(dbs, per_file, b);
  return output_of([&](OutputWriter& out) { mine_suffix_array(b.v, rules, threads, out); });
}

// How the strings are read: as DNA (lower case folded to upper, every byte other than A, C, G,
// T ending a piece), on both strands, with letters folded to lower case.
struct Reading {
  bool dna = false, both_strands = false, ignore_case = false;
};

// The pieces of one string as read: where occurrences lie, and where they start and end.
std::vector<std::string> pieces_of(const std::string& s, const Reading& how) {
  return sequence_pieces(s, how.dna, how.both_strands, how.ignore_case);
}

// Brute force: every distinct substring with its occurrences, frequencies by naive
// containment, maximality by the neighbours of its occurrences. Each string is read as its
// pieces (how): the string holds a substring when one of its pieces does; on both strands
// only the smaller of a substring and its reverse complement is written, and a reverse
// palindrome's occurrences count once per position (it occurs twice at each, once on each
// strand).
std::vector<std::string> reference(const Databases& dbs, const TraversalRules& rules, bool per_file,
                                   const Reading& how = Reading()) {
  struct Occ {
    size_t db, file, unit;
    const std::string* s;  // the piece
    size_t at;
  };
  std::map<std::string, std::vector<Occ>> occ;
  std::vector<long long> strings_of(dbs.size(), 0);
  std::deque<std::string> pieces;  // stays in place as it grows
  size_t unit = 0;
  for (size_t d = 0; d < dbs.size(); ++d) {
    for (size_t f = 0; f < dbs[d].size(); ++f) {
      for (const std::string& str : dbs[d][f]) {
        ++strings_of[d];
        for (const std::string& piece : pieces_of(str, how)) {
          pieces.push_back(piece);
          const std::string& s = pieces.back();
          for (size_t i = 0; i < s.size(); ++i)
            for (size_t len = 1; i + len <= s.size(); ++len)
              occ[s.substr(i, len)].push_back(Occ{d, f, unit, &s, i});
        }
        ++unit;
      }
    }
  }
  const size_t m = dbs.size();
  std::vector<std::string> out;
  for (const auto& e : occ) {
    const std::string& x = e.first;
    std::vector<long long> freq(m, 0);
    if (how.both_strands && reverse_complement(x) < x) continue;
    // Occurrences in each string and in each file.
    std::vector<std::map<size_t, long long>> holders(m);
    std::vector<std::map<size_t, long long>> files(m);
    for (const Occ& o : e.second) {
      ++holders[o.db][o.unit];
      ++files[o.db][o.file];
    }
    const bool palindrome = how.both_strands && reverse_complement(x) == x;
    auto units = [&](const auto& counts) {
      long long u = 0;
      for (const auto& c : counts) u += (palindrome ? c.second / 2 : c.second) >= rules.min_count;
      return u;
    };
    std::vector<double> support(m);
    for (size_t d = 0; d < m; ++d) {
      freq[d] = per_file ? units(files[d]) : units(holders[d]);
      const long long units = per_file ? static_cast<long long>(dbs[d].size()) : strings_of[d];
      support[d] = units > 0 ? static_cast<double>(freq[d]) / static_cast<double>(units) : 0;
    }
    bool ok = static_cast<long long>(x.size()) >= rules.min_length &&
              static_cast<long long>(x.size()) <= rules.max_length;
    for (size_t d = 0; d < m; ++d)
      ok = ok && freq[d] >= rules.ranges[d].min && freq[d] <= rules.ranges[d].max;
    const double tol = 1e-9;
    if (rules.support >= 0) {
      bool any = false;
      for (size_t d = 0; d < m; ++d) any = any || support[d] >= rules.support * (1 - tol);
      ok = ok && any;
    }
    if (rules.growth >= 0 && support[1] > 0)
      ok = ok && support[0] >= rules.growth * support[1] * (1 - tol);
    if (rules.entropy >= 0) {
      double sum = 0, h = 0;
      for (double s : support) sum += s;
      for (double s : support)
        if (s > 0) h -= s / sum * std::log(s / sum);
      ok = ok && h / std::log(static_cast<double>(m)) <= rules.entropy + tol;
    }
    if (rules.maximal) {
      // A string's end (start) differs from every byte and from every other end (start).
      std::set<int> next, prev;
      bool end = false, start = false;
      for (const Occ& o : e.second) {
        if (o.at + x.size() == o.s->size())
          end = true;
        else
          next.insert(static_cast<unsigned char>((*o.s)[o.at + x.size()]));
        if (o.at == 0)
          start = true;
        else
          prev.insert(static_cast<unsigned char>((*o.s)[o.at - 1]));
      }
      ok = ok && (end || next.size() > 1) && (start || prev.size() > 1);
    }
    if (!ok) continue;
    std::string line = x;
    if (rules.counts)
      for (long long f : freq) line += "\t" + std::to_string(f);
    if (rules.sample_counts) {
      std::map<std::pair<size_t, size_t>, long long> in_file;
      for (const Occ& o : e.second) ++in_file[{o.db, o.file}];
      line += " |";
      for (const auto& fc : in_file)
        line += " s" + std::to_string(fc.first.first) + "_" + std::to_string(fc.first.second) +
                ":" + std::to_string(palindrome ? fc.second / 2 : fc.second);
    }
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string random_string(std::mt19937& rng, size_t max_len, int sigma) {
  std::string s(rng() % (max_len + 1), 'a');
  for (char& c : s) c = static_cast<char>('a' + rng() % static_cast<unsigned>(sigma));
  return s;
}

Databases random_databases(std::mt19937& rng, size_t m) {
  Databases dbs(m);
  const int sigma = 1 + static_cast<int>(rng() % 3);
  std::vector<std::string> pool;
  for (Database& db : dbs) {
    db.resize(1 + rng() % 3);
    for (File& f : db) {
      const size_t strings = rng() % 4;
      for (size_t i = 0; i < strings; ++i) {
        // Strings are sometimes repeated across files and databases.
        if (!pool.empty() && rng() % 4 == 0) {
          f.push_back(pool[rng() % pool.size()]);
        } else {
          f.push_back(random_string(rng, 9, sigma));
          pool.push_back(f.back());
        }
      }
    }
  }
  return dbs;
}

TraversalRules random_rules(std::mt19937& rng, size_t m, long long max_units) {
  TraversalRules r;
  for (size_t d = 0; d < m; ++d) {
    FrequencyRange fr;
    fr.min = static_cast<long long>(rng() % 3);
    fr.max = rng() % 3 == 0 ? kUnbounded : fr.min + static_cast<long long>(rng() % (max_units + 1));
    r.ranges.push_back(fr);
  }
  const double supports[] = {0, 0.2, 0.25, 0.5, 1};
  const double growths[] = {0, 1, 1.5, 2, 3};
  const double entropies[] = {0, 0.5, 0.9, 1};
  if (rng() % 3 == 0) r.support = supports[rng() % 5];
  if (m == 2 && rng() % 3 == 0) r.growth = growths[rng() % 5];
  if (m > 1 && rng() % 4 == 0) r.entropy = entropies[rng() % 4];  // needs two databases
  r.maximal = rng() % 3 == 0;
  if (rng() % 4 == 0) r.min_length = 1 + static_cast<long long>(rng() % 4);
  if (rng() % 4 == 0) r.max_length = r.min_length + static_cast<long long>(rng() % 4);
  r.counts = rng() % 2 == 0;
  r.sample_counts = rng() % 3 == 0;
  if (rng() % 4 == 0) r.min_count = 2 + static_cast<long long>(rng() % 2);
  return r;
}

TEST(MiningRun, AgainstBruteForceOnRandomDatabases) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 600; ++iter) {
    const size_t m = 2 + static_cast<size_t>(iter % 3);
    const Databases dbs = random_databases(rng, m);
    const bool per_file = rng() % 2 == 0;
    const TraversalRules rules = random_rules(rng, m, 6);
    std::vector<std::string> got = lines_of(mine(dbs, rules, per_file));
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, reference(dbs, rules, per_file)) << "case " << iter;
  }
}

// One database is a question of its own: its frequency range, support, maximality and lengths.
TEST(MiningRun, OneDatabaseAgainstBruteForce) {
  std::mt19937 rng(41);
  for (int iter = 0; iter < 300; ++iter) {
    const Databases dbs = random_databases(rng, 1);
    const bool per_file = rng() % 2 == 0;
    const TraversalRules rules = random_rules(rng, 1, 6);
    std::vector<std::string> got = lines_of(mine(dbs, rules, per_file, 1 + iter % 4));
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, reference(dbs, rules, per_file)) << "case " << iter;
  }
}

// Frequencies count each string (or file) once however often it holds the string.
TEST(MiningRun, WorkedExamples) {
  TraversalRules all;
  all.ranges.assign(2, FrequencyRange{});
  all.counts = true;
  TraversalRules absent = all;  // in database 1, absent from database 2
  absent.ranges = {FrequencyRange{1, kUnbounded}, FrequencyRange{0, 0}};
  TraversalRules maximal = all;
  maximal.maximal = true;
  TraversalRules twice = all;  // a unit counts where it holds the string twice
  twice.min_count = 2;
  struct Case {
    Databases dbs;
    const TraversalRules* rules;
    bool per_file;
    std::string out;
  };
  const Case cases[] = {
      {{{{"ab", "b"}}, {{"ba"}}}, &all, false, "ab\t1\t0\na\t1\t1\nba\t0\t1\nb\t2\t1\n"},
      {{{{"ab", "b"}}, {{"ba"}}}, &absent, false, "ab\t1\t0\n"},
      {{{{"aaaa"}}, {{}}}, &all, false, "aaaa\t1\t0\naaa\t1\t0\naa\t1\t0\na\t1\t0\n"},
      // Each whole string is maximal; "a" is maximal as it is followed by b and by an end.
      {{{{"ab", "a"}}, {{"b"}}}, &maximal, false, "ab\t1\t0\na\t2\t0\nb\t1\t1\n"},
      // Two files holding "x" twice and once: per file it is in both.
      {{{{"x", "x"}, {"x"}}, {{}}}, &all, true, "x\t2\t0\n"},
      {{{{"x", "x"}, {"x"}}, {{}}}, &all, false, "x\t3\t0\n"},
      // Overlapping occurrences count: aa is twice in aaa.
      {{{{"aaa", "ab"}}, {{"a"}}},
       &twice,
       false,
       "aaa\t0\t0\naa\t1\t0\nab\t0\t0\na\t1\t0\nb\t0\t0\n"},
      {{{{"x", "x"}, {"x"}}, {{}}}, &twice, true, "x\t1\t0\n"},
      {{{{"x", "x"}, {"x"}}, {{}}}, &twice, false, "x\t0\t0\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(mine(c.dbs, *c.rules, c.per_file), c.out);
}

// The same output, byte for byte, with any number of threads.
TEST(MiningRun, OutputDoesNotDependOnThreads) {
  std::mt19937 rng(11);
  Databases dbs(3);
  for (Database& db : dbs) {
    db.resize(4);
    for (File& f : db)
      for (int i = 0; i < 300; ++i)
        f.push_back(random_string(rng, 40, 2 + static_cast<int>(rng() % 3)));
  }
  TraversalRules rules;
  rules.ranges = {FrequencyRange{3, kUnbounded}, FrequencyRange{0, 20},
                  FrequencyRange{0, kUnbounded}};
  rules.counts = true;
  const std::string one = mine(dbs, rules, false, 1);
  EXPECT_FALSE(one.empty());
  for (int threads : {2, 3, 8}) {
    EXPECT_EQ(mine(dbs, rules, false, threads), one) << threads << " threads";
  }
}

// The LCP array of a built text in the given width (0: chosen), for running the traversal
// alone.
struct Counted {
  NarrowLCP LCP;
  explicit Counted(const Built& b, int width = 0)
      : LCP(b.v.SA, b.v.t, b.v.length + 1, hardware_threads(), width) {}
};

// The traversal's output on `threads` threads with its chunks' tuning.
std::string traversal_output(const Built& b, Counted& c, const TraversalRules& rules, int threads,
                             int grain, size_t buffer, AnswerSize* size = nullptr,
                             int shallow_depth = -1) {
  TraversalInput ti;
  ti.t = b.v.t;
  ti.SA = b.v.SA;
  ti.n = b.v.length + 1;
  ti.LCP = &c.LCP;
  ti.db_start = b.v.db_start;
  ti.db_units = b.v.db_units;
  if (b.v.per_file) {
    ti.unit_start = &b.sample_start;
    ti.units = static_cast<long long>(b.sample_start.size()) - 1;
  } else {
    ti.units = b.v.strings;
  }
  ti.shallow_depth = shallow_depth;
  ti.sample_start = b.v.sample_start;
  ti.sample_name = b.v.sample_name;
  ti.threads = threads;
  ti.grain = grain;
  ti.buffer = buffer;
  ti.size = size;
  return output_of([&](OutputWriter& out) {
    traverse_intervals(ti, rules, out);
    out.finish();
  });
}

// Where two outputs part (gtest's diff of outputs of megabytes takes gigabytes).
std::string first_difference(const std::string& got, const std::string& want) {
  const size_t at = static_cast<size_t>(
      std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin())
          .first -
      got.begin());
  const size_t line = want.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = line == std::string::npos || at == 0 ? 0 : line + 1;
  return "line " + std::to_string(std::count(want.begin(), want.begin() + from, '\n') + 1) +
         " of " + std::to_string(std::count(want.begin(), want.end(), '\n')) + ": got \"" +
         got.substr(from, 120) + "\", want \"" + want.substr(from, 120) + "\"";
}

// The traversal in chunks on 2, 3 and 8 threads writes what it writes on one, byte for byte,
// with chunks of a few ranks on small texts, outputs kept or written through, parked chunks,
// and shallow tables of every depth; the LCP array in each of the given widths (0: chosen).
void expect_chunks_agree(const Databases& dbs, const TraversalRules& rules, bool per_file,
                         const std::string& what, std::initializer_list<int> widths = {0}) {
  Built b;
  build(dbs, per_file, b);
  std::string one;
  for (int width : widths) {
    Counted c(b, width);
    const std::string w1 = traversal_output(b, c, rules, 1, 1, 0);
    if (width == *widths.begin()) one = w1;  // the first width's one-thread output
    ASSERT_TRUE(w1 == one) << first_difference(w1, one) << "\n"
                           << what << ", per file " << per_file << ", width " << width;
    // Buffers of 0 (chosen by size: every chunk keeps its output and most are parked), 1
    // (every line waits for the chunk's turn) and 200 bytes; shallow tables chosen by size
    // (-1), none (0), and of strings up to 1, 2 and 3 bytes.
    struct Run {
      int threads;
      size_t buffer;
      int shallow;
    };
    const Run runs[] = {{2, 0, -1}, {2, 1, 0},  {3, 200, 1}, {3, 0, 3},
                        {8, 0, 2},  {8, 1, -1}, {8, 200, 0}};
    // Every run on the first width; on the others (the walk reads the LCP array the same
    // way whatever its width), one run at 2 and one at 8 threads.
    const bool first_width = width == *widths.begin();
    for (const Run& r : runs) {
      if (!first_width && &r != &runs[0] && &r != &runs[5]) continue;
      const std::string got =
          traversal_output(b, c, rules, r.threads, 1, r.buffer, nullptr, r.shallow);
      ASSERT_TRUE(got == one) << first_difference(got, one) << "\n"
                              << what << ", per file " << per_file << ", " << r.threads
                              << " threads, buffer " << r.buffer << ", shallow " << r.shallow
                              << ", width " << width;
    }
  }
}

TEST(Traversal, ChunksAgreeWithOneThreadOnRandomDatabases) {
  std::mt19937 rng(13);
  for (int iter = 0; iter < 300; ++iter) {
    const size_t m = 2 + static_cast<size_t>(iter % 4);
    const Databases dbs = random_databases(rng, m);
    const bool per_file = rng() % 2 == 0;
    expect_chunks_agree(dbs, random_rules(rng, m, 6), per_file, "case " + std::to_string(iter));
  }
}

// A compact answer expanded by the expander of --expand.
std::string expanded(const std::string& compact) {
  char path[] = "/tmp/strmine_compactXXXXXX";
  const int fd = mkstemp(path);
  EXPECT_EQ(write(fd, compact.data(), compact.size()), static_cast<ssize_t>(compact.size()));
  close(fd);
  std::string out = output_of([&](OutputWriter& w) {
    InputReader in;
    EXPECT_TRUE(in.open(path));
    std::string error;
    EXPECT_TRUE(CompactExpander(w).expand(in, path, &error)) << error;
    w.finish();
  });
  unlink(path);
  return out;
}

// The compact answer, expanded (by the expander of --expand), is the plain answer byte for byte,
// in order, with maximal strings too (a run of one string each). The counted answer has the lines
// and bytes of the answer as written, plain or compact. On every predicate and 1 to 4
// databases, the traversal on one thread and in chunks.
TEST(LineModes, CompactAndCountedAnswersOfThePlainAnswer) {
  std::mt19937 rng(19);
  struct Run {
    int threads;
    size_t buffer;
  };
  const Run runs[] = {{1, 0}, {2, 1}, {3, 200}, {8, 0}};
  for (int iter = 0; iter < 300; ++iter) {
    const size_t m = 1 + static_cast<size_t>(iter % 4);
    const Databases dbs = random_databases(rng, m);
    const bool per_file = rng() % 2 == 0;
    TraversalRules rules = random_rules(rng, m, 6);
    Built b;
    build(dbs, per_file, b);
    Counted c(b);
    const std::string plain = traversal_output(b, c, rules, 1, 1, 0);
    std::vector<std::string> lines = lines_of(plain);
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines, reference(dbs, rules, per_file)) << "case " << iter;
    const long long strings = static_cast<long long>(lines.size());
    TraversalRules compact = rules;
    compact.compact = true;
    for (const Run& r : runs) {
      const std::string what = "case " + std::to_string(iter) + ", " + std::to_string(r.threads) +
                               " threads, buffer " + std::to_string(r.buffer);
      const std::string got = traversal_output(b, c, compact, r.threads, 1, r.buffer);
      ASSERT_TRUE(expanded(got) == plain) << first_difference(expanded(got), plain) << "\n" << what;
      for (const TraversalRules* mode : {&rules, &compact}) {
        TraversalRules counted = *mode;
        counted.count_only = true;
        AnswerSize size;
        const std::string none = traversal_output(b, c, counted, r.threads, 1, r.buffer, &size);
        const std::string written = mode == &rules ? plain : got;
        EXPECT_EQ(none, "") << what;
        EXPECT_EQ(size.strings.load(), strings) << what;
        EXPECT_EQ(size.lines.load(), std::count(written.begin(), written.end(), '\n')) << what;
        EXPECT_EQ(size.bytes.load(), static_cast<long long>(written.size())) << what;
      }
    }
  }
}

// Mutated copies of earlier stretches among random ones, over ACGT.
std::string dna(std::mt19937& rng, size_t len, std::string& history) {
  std::string s;
  while (s.size() < len) {
    if (history.size() > 1000 && rng() % 3 == 0) {
      const size_t from = rng() % (history.size() - 500);
      for (size_t i = 0; i < 50 + rng() % 450; ++i)
        s += rng() % 40 == 0 ? "ACGT"[rng() % 4] : history[from + i];
    } else {
      for (size_t i = 0; i < 100 + rng() % 200; ++i) s += "ACGT"[rng() % 4];
    }
  }
  history += s;
  return s;
}

TEST(Traversal, ChunksAgreeWithOneThreadOnDeepAndWideTexts) {
  std::mt19937 rng(17);
  struct Input {
    std::string what;
    Databases dbs;
  };
  std::vector<Input> inputs;
  // One run of a byte: every depth up to 100 000 is open at once.
  inputs.push_back({"a run", {{{std::string(100000, 'a')}}, {{"aaa", "ba"}}}});
  // a...ab: the LCP falls by one at every rank.
  inputs.push_back({"falling LCP", {{{std::string(20000, 'a') + "b"}}, {{"ab"}, {"b"}}}});
  // m databases of two files of the given number of strings each, made in turn.
  auto made = [](size_t m, int strings, const std::function<std::string(int)>& make) {
    Databases dbs(m);
    for (Database& db : dbs) {
      db.resize(2);
      for (File& f : db)
        for (int i = 0; i < strings; ++i) f.push_back(make(i));
    }
    return dbs;
  };
  inputs.push_back({"identical strings", made(3, 200, [](int i) {
                      return i % 7 == 0 ? "abcabcabcab" : "abcabcabcabc";
                    })});
  std::string history;
  inputs.push_back({"DNA", made(2, 5, [&](int) { return dna(rng, 1500, history); })});
  std::string huge(60000, 'a');
  for (char& ch : huge) ch = static_cast<char>('a' + rng() % 2);
  inputs.push_back({"one huge string", {{{huge}, {huge.substr(1000, 5000)}}, {{"ab", "ba"}}}});
  inputs.push_back(
      {"many tiny strings", made(4, 1000, [&](int) { return random_string(rng, 3, 2); })});
  inputs.push_back(
      {"five databases", made(5, 100, [&](int) { return random_string(rng, 40, 3); })});

  for (const Input& in : inputs) {
    const size_t m = in.dbs.size();
    TraversalRules all;
    all.ranges.assign(m, FrequencyRange{});
    all.counts = true;
    all.max_length = 6;
    TraversalRules frequent = all;
    frequent.ranges[0].min = 2;
    frequent.ranges[1].max = 1;
    frequent.min_length = 2;
    frequent.max_length = 300;
    TraversalRules maximal = all;
    maximal.maximal = true;
    // Every length of the run of a is maximal: 5 GB.
    maximal.max_length = in.what == "a run" || in.what == "falling LCP" ? 100 : kUnbounded;
    TraversalRules samples = maximal;
    samples.sample_counts = true;
    TraversalRules predicates = all;
    predicates.max_length = 12;
    predicates.support = 0.2;
    predicates.entropy = 0.9;
    if (m == 2) predicates.growth = 1;
    // Units count only where they hold a string three times.
    TraversalRules thrice = samples;
    thrice.min_count = 3;
    thrice.ranges[0].min = 1;
    const TraversalRules* rules[] = {&all, &frequent, &maximal, &samples, &predicates, &thrice};
    for (const TraversalRules* r : rules)
      for (bool per_file : {false, true})
        expect_chunks_agree(in.dbs, *r, per_file, in.what, {1, 2});
  }
}

}  // namespace

namespace {

// The whole run from FASTA files of dbs (sample names as the reference writes them), read as
// `how` asks, on `threads` threads.
std::string mine_files(const Databases& dbs, TraversalRules rules, bool per_file,
                       const Reading& how, int threads, std::mt19937& rng) {
  TempDir dir;
  std::vector<DatabaseSpec> db_files(dbs.size());
  for (size_t d = 0; d < dbs.size(); ++d) {
    for (size_t f = 0; f < dbs[d].size(); ++f) {
      std::string content;
      for (const std::string& s : dbs[d][f]) {
        content += ">r\n";
        const size_t width = 1 + rng() % 8;
        for (size_t p = 0; p < s.size(); p += width) content += s.substr(p, width) + "\n";
      }
      const std::string name = "s" + std::to_string(d) + "_" + std::to_string(f);
      db_files[d].files.push_back({dir.write(name, content), name});
    }
  }
  TextTransform tf;
  tf.dna = how.dna;
  tf.ignore_case = how.ignore_case;
  tf.both_strands = how.both_strands;
  DatabaseText text;
  std::vector<LoadError> errors;
  DsSettings sorter;
  sorter.threads = threads;
  const bool ok =
      load_databases(db_files, InputFormat::Fasta, LoadForm::Options,
                     init_ds_ssort(500, 2000, &sorter), threads, &text, &errors, false, tf);
  EXPECT_TRUE(ok);
  if (!ok) return "";
  std::unique_ptr<int, decltype(&free)> SA(build_suffix_array(text, sorter), &free);
  rules.both_strands = how.both_strands;
  return output_of([&](OutputWriter& out) {
    mine_suffix_array(view_of(text, SA.get(), per_file), rules, threads, out);
  });
}

// DNA as assemblies have it: bases of a small alphabet, stretches planted again as they are or
// reverse-complemented, runs of N, IUPAC codes and other bytes, soft-masked (lower-case)
// stretches. Without others, only bases (in either case).
std::string random_sequence(std::mt19937& rng, int sigma, bool others,
                            std::vector<std::string>& planted, size_t max_len) {
  std::string s;
  const size_t target = rng() % (max_len + 1);
  while (s.size() < target) {
    const unsigned what = rng() % 6;
    if (what == 0 && !planted.empty()) {
      const std::string& p = planted[rng() % planted.size()];
      s += rng() % 2 ? reverse_complement(p) : p;
    } else if (what <= 2) {
      std::string b(1 + rng() % 6, 'A');
      for (char& c : b) c = "ACGT"[rng() % static_cast<unsigned>(sigma)];
      s += b;
      planted.push_back(b);
    } else if (what == 3 && others) {
      s += std::string(1 + rng() % 3, 'N');
    } else if (what == 4 && others) {
      s += "RYKMSWBDHVNn-*"[rng() % 14];
    } else if (!s.empty()) {
      const size_t at = rng() % s.size();
      for (size_t i = at; i < std::min(s.size(), at + 1 + rng() % 5); ++i)
        s[i] = static_cast<char>(tolower(static_cast<unsigned char>(s[i])));
    }
  }
  return s;
}

Databases random_sequences(std::mt19937& rng, size_t m, bool others) {
  Databases dbs(m);
  const int sigma = 2 + static_cast<int>(rng() % 3);
  std::vector<std::string> planted;
  for (Database& db : dbs) {
    db.resize(1 + rng() % 3);
    for (File& f : db) {
      f.resize(rng() % 4);
      for (std::string& s : f) s = random_sequence(rng, sigma, others, planted, 14);
    }
  }
  return dbs;
}

const int kThreadCounts[] = {1, 2, 3, 8};

// Both strands, DNA and case folding through the loader and the whole run, against the
// brute force on the strings as read, with every setting and thread count.
TEST(MiningRun, SequenceReadingsAgainstBruteForce) {
  std::mt19937 rng(21);
  for (int iter = 0; iter < 400; ++iter) {
    const size_t m = 2 + static_cast<size_t>(iter % 2);
    Reading how;
    how.dna = rng() % 2 == 0;
    how.both_strands = iter % 4 != 3;
    Databases dbs;
    if (iter % 4 == 3) {
      // Any text with case folded.
      how.ignore_case = true;
      how.dna = false;
      dbs = random_databases(rng, m);
      for (Database& db : dbs)
        for (File& f : db)
          for (std::string& s : f)
            for (char& c : s)
              if (rng() % 2) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    } else {
      dbs = random_sequences(rng, m, how.dna);
    }
    const bool per_file = rng() % 2 == 0;
    const TraversalRules rules = random_rules(rng, m, 6);
    const int threads = kThreadCounts[rng() % 4];
    const std::string plain = mine_files(dbs, rules, per_file, how, threads, rng);
    std::vector<std::string> got = lines_of(plain);
    std::sort(got.begin(), got.end());
    const std::string what = "case " + std::to_string(iter) + ", dna " + std::to_string(how.dna) +
                             ", both strands " + std::to_string(how.both_strands) + ", per file " +
                             std::to_string(per_file) + ", " + std::to_string(threads) + " threads";
    ASSERT_EQ(got, reference(dbs, rules, per_file, how)) << what;
    // The compact answer (whose runs of strings are cut where the canonical form or a
    // palindrome's counts break them) expands to the plain answer, with maximal strings too.
    TraversalRules compact = rules;
    compact.compact = true;
    const std::string short_form = mine_files(dbs, compact, per_file, how, threads, rng);
    // --count (in some cases): the size of what either form writes.
    const TraversalRules* modes[] = {&rules, &compact};
    for (const TraversalRules* mode : modes) {
      if (iter % 3 != 0) break;
      TraversalRules counted = *mode;
      counted.count_only = true;
      const std::string& written = mode == &rules ? plain : short_form;
      EXPECT_EQ(mine_files(dbs, counted, per_file, how, threads, rng),
                "strings\t" + std::to_string(got.size()) + "\nlines\t" +
                    std::to_string(std::count(written.begin(), written.end(), '\n')) + "\nbytes\t" +
                    std::to_string(written.size()) + "\n")
          << what;
    }
    ASSERT_TRUE(expanded(short_form) == plain)
        << first_difference(expanded(short_form), plain) << "\n"
        << what;
  }
}

// Worked examples: a string and its reverse complement written once, reverse palindromes, a
// record that is its own reverse complement, soft-masking and gaps.
TEST(MiningRun, SequenceReadingsWorkedExamples) {
  std::mt19937 rng(23);
  const Reading both{false, true, false}, dna{true, false, false}, dna_both{true, true, false};
  TraversalRules samples;
  samples.ranges.assign(2, FrequencyRange{});
  samples.counts = true;
  samples.sample_counts = true;
  samples.min_length = 3;
  TraversalRules maximal = samples;
  maximal.sample_counts = false;
  maximal.maximal = true;
  maximal.min_length = 1;
  TraversalRules all = maximal;
  all.maximal = false;
  struct Case {
    Databases dbs;
    const TraversalRules* rules;
    Reading how;
    std::string out;
  };
  const Case cases[] = {
      // ACGTTA and its reverse complement TAACGT against TAACG (CGTTA): ACG and CGT are one
      // string, written as ACG; ACGT is its own reverse complement, found once.
      {{{{"ACGTTA"}}, {{"TAACG"}}},
       &samples,
       both,
       "AACGT\t1\t0 | s0_0:1\nAAC\t1\t1 | s0_0:1 s1_0:1\nAACG\t1\t1 | s0_0:1 s1_0:1\n"
       "ACGTTA\t1\t0 | s0_0:1\nACGT\t1\t0 | s0_0:1\nACG\t1\t1 | s0_0:2 s1_0:1\n"
       "CGTTA\t1\t1 | s0_0:1 s1_0:1\nGTTA\t1\t1 | s0_0:1 s1_0:1\nTAA\t1\t1 | s0_0:1 "
       "s1_0:1\n"},
      // A record that is its own reverse complement: it is maximal, once; so are ACGT and A
      // (preceded by the record's start, by T and by A)
      {{{{"ACGTTAACGT"}}, {{}}}, &maximal, both, "ACGTTAACGT\t1\t0\nACGT\t1\t0\nA\t1\t0\n"},
      // Soft-masked and gapped: the pieces ACG, T and GCA of one record.
      {{{{"acgNNtRgca"}}, {{}}},
       &all,
       dna,
       "AC\t1\t0\nACG\t1\t0\nA\t1\t0\nCA\t1\t0\nCG\t1\t0\nC\t1\t0\nGC\t1\t0\nGCA\t1\t0\n"
       "G\t1\t0\nT\t1\t0\n"},
      // The same on both strands: ACG/CGT, GCA/TGC, T/A and C/G are pairs, GC and CG
      // palindromes; the record counts once.
      {{{{"acgNNtRgca"}}, {{"T"}}},
       &all,
       dna_both,
       "AC\t1\t0\nACG\t1\t0\nA\t1\t1\nCA\t1\t0\nCG\t1\t0\nC\t1\t0\nGCA\t1\t0\nGC\t1\t0\n"},
  };
  for (const Case& c : cases) {
    for (int threads : kThreadCounts) {
      EXPECT_EQ(mine_files(c.dbs, *c.rules, false, c.how, threads, rng), c.out) << c.dbs[0][0][0];
    }
  }
}

// On both strands a database gives the output of the same database with every record
// reverse-complemented (or some of them, or with the files' order of records reversed), byte
// for byte.
TEST(MiningRun, BothStrandsDoNotDependOnOrientation) {
  std::mt19937 rng(22);
  Reading how;
  how.dna = true;
  how.both_strands = true;
  for (int iter = 0; iter < 40; ++iter) {
    Databases dbs(2);
    std::vector<std::string> planted;
    for (Database& db : dbs) {
      db.resize(1 + rng() % 3);
      for (File& f : db) {
        f.resize(1 + rng() % 20);
        for (std::string& s : f) s = random_sequence(rng, 4, true, planted, 200);
      }
    }
    Databases flipped = dbs;
    for (Database& db : flipped) {
      for (File& f : db) {
        for (std::string& s : f) {
          if (iter % 3 != 0 && rng() % 2) continue;
          s = reverse_complement(s);  // other bytes than bases stay as they are
        }
        if (iter % 2) std::reverse(f.begin(), f.end());
      }
    }
    TraversalRules rules = random_rules(rng, 2, 10);
    const bool per_file = rng() % 2 == 0;
    const int threads = kThreadCounts[iter % 4];
    const std::string want = mine_files(dbs, rules, per_file, how, threads, rng);
    EXPECT_EQ(mine_files(flipped, rules, per_file, how, threads, rng), want) << "case " << iter;
  }
}

}  // namespace
