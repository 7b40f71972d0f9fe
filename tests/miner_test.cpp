// The whole mining run through the binary: exact output bytes and order, exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FrequentStringsLinear.h"
#include "run_binary.h"

namespace {

class TempFiles {
 public:
  TempFiles() {
    char tmpl[] = "/tmp/strmine_minerXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~TempFiles() {
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string write(const std::string& content) {
    std::string path = dir_ + "/db" + std::to_string(files_.size());
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    files_.push_back(path);
    return path;
  }

 private:
  std::string dir_;
  std::vector<std::string> files_;
};

std::string raw(const std::vector<std::string>& strings) {
  std::string s;
  for (const std::string& x : strings) s += x + "\n";
  return s;
}

// FASTA with each record's sequence split over lines of random length.
std::string fasta(const std::vector<std::string>& strings, std::mt19937& rng) {
  std::string s;
  for (size_t i = 0; i < strings.size(); ++i) {
    s += ">rec" + std::to_string(i) + " some description\n";
    const std::string& x = strings[i];
    size_t p = 0;
    while (p < x.size()) {
      size_t len = 1 + rng() % 7;
      s += x.substr(p, len) + "\n";
      p += len;
    }
  }
  return s;
}

RunResult mine(TempFiles& tf, int format, const std::string& db1, const std::string& db2, int min,
               int max) {
  return run_strmine({std::to_string(format), tf.write(db1), tf.write(db2), std::to_string(min),
                      std::to_string(max)});
}

std::vector<std::string> lines(const std::string& out) {
  std::vector<std::string> v;
  size_t p = 0;
  while (p < out.size()) {
    size_t e = out.find('\n', p);
    if (e == std::string::npos) e = out.size();  // caught by the newline check of the caller
    v.push_back(out.substr(p, e - p));
    p = e + 1;
  }
  return v;
}

TEST(Miner, WorkedExamples) {
  struct Case {
    std::vector<std::string> db1, db2;
    int min, max;
    std::string out;
  };
  const Case cases[] = {
      {{"ab", "b"}, {"ba"}, 1, 1, "ab\na\nb\n"},
      {{"zy"}, {"y"}, 1, 1, "y\nz\nzy\n"},
      {{"ccc"}, {"cac", "cbacc"}, 1, 2, "ccc\ncc\nc\n"},
      {{"ab", "b"}, {"ba"}, 3, 1, ""},
      {{}, {}, 1, 1, ""},
  };
  std::mt19937 rng(1);
  TempFiles tf;
  for (const Case& c : cases) {
    RunResult r = mine(tf, 1, raw(c.db1), raw(c.db2), c.min, c.max);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    r = mine(tf, 2, fasta(c.db1, rng), fasta(c.db2, rng), c.min, c.max);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Miner, BundledExamples) {
  RunResult r =
      run_strmine({"2", STRMINE_EXAMPLES "/db1.fa", STRMINE_EXAMPLES "/db2.fa", "3", "1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "AC\nAG\nAT\nATT\nATTA\nATTAG\nCA\nCAT\nCATT\nCATTA\nCATTAG\nGC\nTAG\nTT\nTTA\n"
            "TTAG\n");
}

// Every failure of loading ends the run with the loader's message and status 255.
TEST(Miner, LoadingFailuresAreFatal) {
  TempFiles tf;
  std::string ok = tf.write("ab\n");
  const std::string fatal = "FATAL ERROR IN SUFFIX ARRAY CONSTRUCTION\n";
  RunResult r = run_strmine({"1", "/nonexistent", ok, "1", "1"});
  EXPECT_EQ(r.out, "<--> Error: Could not open /nonexistent or " + ok + " !\n" + fatal);
  EXPECT_EQ(r.status, 255);
  r = run_strmine({"7", ok, ok, "1", "1"});
  EXPECT_EQ(r.out, "Unknown format!\n" + fatal);
  EXPECT_EQ(r.status, 255);
  r = run_strmine({"x", ok, ok, "1", "1"});
  EXPECT_EQ(r.out, "Unknown format!\n" + fatal);
  r = run_strmine({"1", ok, "/tmp", "1", "1"});
  EXPECT_EQ(r.out, "<--> Error: Could not read /tmp !\n" + fatal);
  EXPECT_EQ(r.status, 255);
  std::string bad = tf.write(std::string("ok\nb\0d\n", 7));
  r = run_strmine({"1", ok, bad, "1", "1"});
  EXPECT_EQ(r.out,
            "<--> Error: " + bad + ", line 2: a string holds a byte of value 0 or 1 !\n" + fatal);
  EXPECT_EQ(r.status, 255);
}

// Non-seekable inputs are mined exactly like regular files.
TEST(Miner, ReadsFromPipes) {
  TempFiles tf;
  std::string db2 = tf.write(">x\nGGCA\n");
  std::string in = tf.write(">a\nGGCATTAG\n>b\nCATT\nAG\n");
  RunResult want = run_strmine({"2", in, db2, "2", "1"});
  RunResult got = run_strmine({"2", "/dev/stdin", db2, "2", "1"}, in);
  EXPECT_NE(want.out, "");
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(got.status, 0);
}

// ---- differential test against brute force and a reference traversal ----

struct Db {
  std::vector<std::string> s1, s2;
};

// Every distinct non-empty substring of database 1 that passes both thresholds, by brute force.
std::set<std::string> brute_force(const Db& db, int min, int max) {
  std::set<std::string> subs, result;
  for (const std::string& s : db.s1)
    for (size_t i = 0; i < s.size(); ++i)
      for (size_t len = 1; i + len <= s.size(); ++len) subs.insert(s.substr(i, len));
  for (const std::string& x : subs) {
    int f1 = 0, f2 = 0;
    for (const std::string& s : db.s1) f1 += s.find(x) != std::string::npos;
    for (const std::string& s : db.s2) f2 += s.find(x) != std::string::npos;
    if (f1 >= min && f2 <= max) result.insert(x);
  }
  return result;
}

// The output in traversal order, from a naive suffix array and LCP array: the LCP intervals
// are enumerated bottom-up, and each interval's frequencies are counted directly from the
// string numbers of its suffixes.
std::vector<std::string> reference_order(const Db& db, int min, int max) {
  std::string t;
  std::vector<int> owner;  // string number of every text position
  int anz1 = static_cast<int>(db.s1.size()), j = 0;
  for (const auto* v : {&db.s1, &db.s2})
    for (const std::string& s : *v) {
      t += s + '\1';
      owner.insert(owner.end(), s.size() + 1, j++);
    }
  t += '\0';
  owner.push_back(-1);
  const int n = static_cast<int>(t.size());
  const auto* u = reinterpret_cast<const unsigned char*>(t.data());
  std::vector<int> sa(static_cast<size_t>(n));
  std::iota(sa.begin(), sa.end(), 0);
  std::sort(sa.begin(), sa.end(),
            [&](int a, int b) { return std::lexicographical_compare(u + a, u + n, u + b, u + n); });
  std::vector<int> lcp(static_cast<size_t>(n) + 1, -1);
  for (int k = 1; k < n; ++k) {
    int h = 0;
    while (u[sa[k - 1] + h] == u[sa[k] + h] && u[sa[k] + h] != 1) ++h;
    lcp[k] = h;
  }
  std::vector<std::string> out;
  auto examine = [&](int l, int r, int h, int h_parent) {
    std::set<int> in1, in2;
    for (int k = l; k <= r; ++k) {
      int o = owner[sa[k]];
      (o < anz1 ? in1 : in2).insert(o);
    }
    const unsigned char* s = u + sa[l];
    if (static_cast<int>(in1.size()) < min || static_cast<int>(in2.size()) > max ||
        s[h_parent] <= 1)
      return;
    int cut = 0;
    while (cut < h && s[cut] > 1) ++cut;
    for (int len = h_parent + 1; len <= cut; ++len)
      out.push_back(std::string(reinterpret_cast<const char*>(s), len));
  };
  struct Iv {
    int h, l;
  };
  std::vector<Iv> st{{-1, 0}};
  for (int k = 1; k <= n; ++k) {
    if (k >= 2) st.push_back({n - sa[k - 1], k - 1});  // the leaf of rank k - 1
    int lb = k - 1;
    while (lcp[k] < st.back().h) {
      Iv x = st.back();
      st.pop_back();
      examine(x.l, k - 1, x.h, std::max(st.back().h, lcp[k]));
      lb = x.l;
    }
    if (st.back().h < lcp[k]) st.push_back({lcp[k], lb});
  }
  return out;
}

std::string random_string(std::mt19937& rng, const std::string& alphabet, size_t maxlen) {
  size_t len = rng() % (maxlen + 1);
  std::string s;
  for (size_t i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

TEST(Miner, DifferentialAgainstBruteForce) {
  const std::string alphabets[] = {"a",
                                   "ab",
                                   "abc",
                                   "ACGT",
                                   "\x80\xff"
                                   "a",
                                   "xyz\xc3\xa9"};
  std::mt19937 rng(2024);
  TempFiles tf;
  int reported = 0;
  for (int round = 0; round < 240; ++round) {
    const std::string& alpha = alphabets[round % 6];
    Db db;
    size_t maxlen = 1 + rng() % 14;
    int n1 = static_cast<int>(rng() % 7), n2 = static_cast<int>(rng() % 7);
    for (int i = 0; i < n1; ++i) db.s1.push_back(random_string(rng, alpha, maxlen));
    for (int i = 0; i < n2; ++i) db.s2.push_back(random_string(rng, alpha, maxlen));
    if (n1 > 1 && rng() % 3 == 0) db.s1.push_back(db.s1[0]);  // repeated strings
    if (n2 > 0 && n1 > 0 && rng() % 4 == 0) db.s2.push_back(db.s1.back());
    int min = 1 + static_cast<int>(rng() % 3), max = 1 + static_cast<int>(rng() % 3);
    int format = 1 + round % 2;
    std::string f1 = format == 1 ? raw(db.s1) : fasta(db.s1, rng);
    std::string f2 = format == 1 ? raw(db.s2) : fasta(db.s2, rng);
    RunResult r = mine(tf, format, f1, f2, min, max);
    ASSERT_EQ(r.status, 0);
    ASSERT_TRUE(r.out.empty() || r.out.back() == '\n');
    std::vector<std::string> got = lines(r.out);
    std::set<std::string> got_set(got.begin(), got.end());
    SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format));
    EXPECT_EQ(got_set.size(), got.size()) << "duplicate lines";
    EXPECT_EQ(got_set, brute_force(db, min, max));
    EXPECT_EQ(got, reference_order(db, min, max));
    reported += static_cast<int>(got.size());
  }
  EXPECT_GT(reported, 1000);  // the generated cases do report strings
}

// Every string abac has two suffixes beginning with a, one on each side of the single LCP
// position that separates the ab... suffixes from the ac... ones, so all its copies register
// their repeat at that one position: counts in the hundreds there must stay exact.
TEST(Miner, ManyRepeatsAtOnePosition) {
  const std::vector<std::string> many(520, "abac"), one(1, "abac"), none;
  struct Case {
    const std::vector<std::string>& db1;
    const std::vector<std::string>& db2;
    int min, max;
    size_t lines;
  };
  const Case cases[] = {
      {many, none, 520, 1, 9},
      {many, none, 521, 1, 0},
      {one, many, 1, 520, 9},
      {one, many, 1, 519, 0},
  };
  TempFiles tf;
  for (const Case& c : cases) {
    Db db{c.db1, c.db2};
    RunResult r = mine(tf, 1, raw(c.db1), raw(c.db2), c.min, c.max);
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> got = lines(r.out);
    EXPECT_EQ(got.size(), c.lines);
    EXPECT_EQ(got, reference_order(db, c.min, c.max));
  }
}

// The suffixes a\1, aa\1, aaa\1, ... of the two strings come in rank order with growing common
// prefixes, so the intervals of a, aa, aaa, ... are all open at once.
TEST(Miner, DeeplyNestedIntervals) {
  const Db db{{std::string(1100, 'a'), std::string(1100, 'a')}, {"b"}};
  TempFiles tf;
  RunResult r = mine(tf, 1, raw(db.s1), raw(db.s2), 2, 1);
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> got = lines(r.out);
  EXPECT_EQ(got.size(), 1100u);
  EXPECT_EQ(got, reference_order(db, 2, 1));
}

// Copies of one long random string end alike, so the intervals of their suffixes run through
// the separator, deeper than the scan for the string's end reaches: where each string ends is
// then looked up, and must cut exactly as a scan would.
TEST(Miner, CopiesLongerThanTheScanForTheirEnd) {
  std::mt19937 rng(7);
  std::string block;
  for (int i = 0; i < 700; ++i) block += "ACGT"[rng() % 4];
  struct Case {
    Db db;
    int min, max;
  };
  const Case cases[] = {
      {{{block, block}, {}}, 2, 1},
      {{{block, block, block}, {block.substr(300), block}}, 3, 1},
      {{{block + "A", block + "C", "G" + block}, {block.substr(0, 400)}}, 2, 1},
      {{{block + block, block}, {"T"}}, 2, 1},
  };
  TempFiles tf;
  for (const Case& c : cases) {
    RunResult r = mine(tf, 1, raw(c.db.s1), raw(c.db.s2), c.min, c.max);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(lines(r.out), reference_order(c.db, c.min, c.max));
  }
}

// The miner's own guards, for callers other than the command line, which refuses such
// thresholds: a min below 1 gives only its message and opens no file; a max below 0 lets no
// string pass. Both return status 0.
TEST(Miner, GuardsOfTheMinerItself) {
  TempFiles tf;
  const std::string a = tf.write("ab\nb\n"), b = tf.write("ba\n");
  struct Case {
    std::string f1, f2;
    int min, max;
    std::string out;
  };
  const Case cases[] = {
      {"/nonexistent1", "/nonexistent2", 0, 1, "Minimum frequency must be >= 1!\n"},
      {"/nonexistent1", "/nonexistent2", -5, -5, "Minimum frequency must be >= 1!\n"},
      {a, b, 1, -1, ""},
      {a, b, 1, 1, "ab\na\nb\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const int status = FrequentStringsLinear().frequent(
        const_cast<char*>(c.f1.c_str()), const_cast<char*>(c.f2.c_str()), 1, c.min, c.max, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.min << " " << c.max;
    EXPECT_EQ(status, 0) << c.min << " " << c.max;
  }
}

}  // namespace
