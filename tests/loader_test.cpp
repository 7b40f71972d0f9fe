// Database loading: the text layout, the string counts, the bound table, index and readln.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SAfor2DBnaive.h"
#include "loader_test_util.h"

// Reaches the loader's private parts.
class SAfor2DBnaiveTest {
 public:
  // Copies anz + 1 entries: a leading -1, then the position of the separator that closes each
  // string. String s, counted from 0, therefore lies between bound[s] and bound[s + 1].
  static std::vector<int> bound(const SAfor2DBnaive& db) {
    return std::vector<int>(db.bound, db.bound + db.anz + 1);
  }
  static int readln(SAfor2DBnaive& db, char* s, int n, FILE* f) { return db.readln(s, n, f); }
};

namespace {

// Sorts all suffixes by comparing them as byte strings: the obviously correct reference.
class NaiveSA : public ConstructSA {
 public:
  int calls = 0;
  // The length passed in includes the terminator. The text is compared as unsigned bytes, so
  // 128-255 sort after the letters, and a suffix that is a prefix of another sorts first. The
  // array comes from malloc and is handed to the caller; no inverse is built, which the null
  // pointer says.
  int* construct(unsigned char* text, int length, int** inverse) override {
    ++calls;
    int* sa = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(length)));
    std::iota(sa, sa + length, 0);
    std::sort(sa, sa + length, [&](int a, int b) {
      return std::lexicographical_compare(text + a, text + length, text + b, text + length);
    });
    if (inverse) *inverse = nullptr;
    return sa;
  }
};

// Returns the identity permutation: for tests that only look at the text.
class IdentitySA : public ConstructSA {
 public:
  int* construct(unsigned char*, int length, int**) override {
    int* sa = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(length)));
    std::iota(sa, sa + length, 0);
    return sa;
  }
};

// A copy of what the loader built, so that tests can look at it after the database is deleted. The
// numbers stay at -1 and the vectors empty when the load failed; out is filled either way.
struct Loaded {
  std::string text;  // text bytes up to and including the terminator
  std::vector<int> bound;
  std::vector<int> sa;
  int anz1 = -1, anz2 = -1, anz = -1, length = -1, middle = -1;
  bool ok = false;
  std::string out;  // what the loader wrote to standard output
};

// Loads two files and copies the result. With sort false the suffix array is just 0, 1, 2 and so
// on, which spares large texts the slow naive sort but makes sa meaningless as an order.
Loaded load(const std::string& f1, const std::string& f2, int format, bool sort = true) {
  NaiveSA naive;
  IdentitySA identity;
  ConstructSA* constr = sort ? static_cast<ConstructSA*>(&naive) : &identity;
  Loaded r;
  testing::internal::CaptureStdout();
  SAfor2DBnaive* db = new SAfor2DBnaive(const_cast<char*>(f1.c_str()),
                                        const_cast<char*>(f2.c_str()), format, constr);
  // Messages still in the stdio buffer have to reach the captured output before the capture ends.
  fflush(stdout);
  r.out = testing::internal::GetCapturedStdout();
  // A failed load still leaves an object behind; a null SA is the sign of it, and none of the
  // other members are read then.
  r.ok = db->SA != nullptr;
  if (r.ok) {
    r.text.assign(reinterpret_cast<char*>(db->t), static_cast<size_t>(db->length) + 1);
    r.bound = SAfor2DBnaiveTest::bound(*db);
    r.sa.assign(db->SA, db->SA + db->length + 1);
    r.anz1 = db->anz1;
    r.anz2 = db->anz2;
    r.anz = db->anz;
    r.length = db->length;
    r.middle = db->middle;
  }
  delete db;
  return r;
}

Loaded load_strings(TempFiles& td, const std::string& c1, const std::string& c2, int format) {
  return load(td.file(c1), td.file(c2), format);
}

// A string literal with its embedded zero bytes.
template <size_t N>
std::string S(const char (&s)[N]) {
  // N counts the zero that closes the literal, hence N - 1. Passing the length keeps the inner
  // zero bytes, at which a plain conversion from a C string would stop.
  return std::string(s, N - 1);
}

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int c : v) s.push_back(static_cast<char>(c));
  return s;
}

// The lines "ab" and "b" fill positions 0 to 4 with their separators, so database 2 starts at 5.
// Its "ba" ends with the separator at 7, and the terminator stands at 8, which is also the length
// since the terminator is not counted.
TEST(Loader, RawWorkedExample) {
  TempFiles td;
  Loaded r = load_strings(td, "ab\nb\n", "ba\n", 1);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, bytes({'a', 'b', 1, 'b', 1, 'b', 'a', 1, 0}));
  EXPECT_EQ(r.length, 8);
  EXPECT_EQ(r.middle, 5);
  EXPECT_EQ(r.anz1, 2);
  EXPECT_EQ(r.anz2, 1);
  EXPECT_EQ(r.anz, 3);
  EXPECT_EQ(r.bound, (std::vector<int>{-1, 2, 4, 7}));
  // The terminator's suffix 8 comes first, then the three that start with a separator: 7 goes on
  // with 0, 2 with "b" and a separator, 4 with "ba".
  EXPECT_EQ(r.sa, (std::vector<int>{8, 7, 2, 4, 6, 0, 1, 3, 5}));
  EXPECT_EQ(r.out, "");
}

// Headers vanish and the lines of a record are joined: AC and GT become one string of 4 bytes.
// With CCA and two separators database 1 takes 4 + 1 + 3 + 1 = 9 bytes, which is middle.
TEST(Loader, FastaWorkedExample) {
  TempFiles td;
  Loaded r = load_strings(td, ">s1\nAC\nGT\n>s2\nCCA\n", ">x\nACG\n", 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, std::string("ACGT\1CCA\1ACG\1") + '\0');
  EXPECT_EQ(r.length, 13);
  EXPECT_EQ(r.middle, 9);
  EXPECT_EQ(r.anz1, 2);
  EXPECT_EQ(r.anz2, 1);
  EXPECT_EQ(r.bound, (std::vector<int>{-1, 4, 8, 12}));
  EXPECT_EQ(r.sa[0], 13);
}

// Inputs and the text they give (without the terminator), with the string counts.
struct LayoutCase {
  const char* what;
  int format;
  std::string db1, db2;
  std::string text;
  int anz1, anz2;
};

TEST(Loader, TextLayout) {
  // The byte 1 stands at offset 300 of the header, beyond the first 255-byte piece of the line, so
  // it is only accepted if the later pieces are still known to belong to a header.
  const std::string long_header = ">" + std::string(299, 'h') + "\1" + std::string(100, 'h');
  std::string long_seq(600, 'C');
  // When a line is read in pieces of 255 bytes, offset 255 opens the second piece, where a '>'
  // could be mistaken for the start of a line.
  long_seq[255] = '>';  // the 256th byte of a line is no header
  // A raw file gives one string per line, empty lines and an unfinished last line included. A
  // FASTA file gives one string per header, even when no sequence follows, and none without a
  // header. Each string gets its separator, whether or not its line ended with a newline.
  const LayoutCase cases[] = {
      {"both raw files empty", 1, "", "", "", 0, 0},
      {"raw empty lines are strings", 1, "\n\na\n", "\n", "\1\1a\1\1", 3, 1},
      {"raw last line of db1 without newline", 1, "ab\ncd", "ef\n", "ab\1cd\1ef\1", 2, 1},
      {"raw last line of db2 without newline", 1, "ab\n", "ef", "ab\1ef\1", 1, 1},
      {"raw carriage return stays", 1, "a\r\n", "b\n", "a\r\1b\1", 1, 1},
      {"raw bytes 128-255", 1, "\xc3\xa9\xff\n", "", "\xc3\xa9\xff\1", 1, 0},
      {"fasta empty file has no strings", 2, "", ">x\nA\n", "A\1", 0, 1},
      {"fasta lines before the first header are dropped", 2, "junk\nmore\n>a\nAC\n", "", "AC\1", 1,
       0},
      {"fasta file without header", 2, "ACGT\n", ">x\nG\n", "G\1", 0, 1},
      {"fasta empty record and empty lines", 2, ">a\n>b\n\nAC\n\n", "", "\1AC\1", 2, 0},
      {"fasta last line without newline", 2, ">a\nAC\nGT", ">b\nT", "ACGT\1T\1", 1, 1},
      {"fasta long header dropped whole", 2, long_header + "\nAC\n", "", "AC\1", 1, 0},
      {"fasta long sequence lines joined", 2, ">a\n" + long_seq + "\n" + long_seq + "\n", "",
       long_seq + long_seq + "\1", 1, 0},
      {"fasta line of exactly 255 bytes", 2, ">a\n" + std::string(255, 'G') + "\nT\n", "",
       std::string(255, 'G') + "T\1", 1, 0},
      {"fasta carriage return ending a line dropped", 2, ">a\r\nAC\r\n", "", "AC\1", 1, 0},
      {"fasta carriage return inside a line stays", 2, ">a\nA\rC\r\n", "", "A\rC\1", 1, 0},
  };
  TempFiles td;
  for (const LayoutCase& c : cases) {
    Loaded r = load_strings(td, c.db1, c.db2, c.format);
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.text, c.text + '\0') << c.what;
    EXPECT_EQ(r.anz1, c.anz1) << c.what;
    EXPECT_EQ(r.anz2, c.anz2) << c.what;
    EXPECT_EQ(r.anz, c.anz1 + c.anz2) << c.what;
    EXPECT_EQ(r.length + 1, static_cast<int>(r.sa.size())) << c.what;
    // No string may hold a byte 0, so the terminator is the smallest byte and its suffix sorts
    // first.
    EXPECT_EQ(r.sa[0], r.length) << c.what;
    // bound: -1, then exactly the separators, which close every string.
    std::vector<int> seps{-1};
    // The expected table is rebuilt from the text alone. This works because a byte 1 inside a
    // string is refused, so each one found is a separator.
    for (int p = 0; p < r.length; ++p)
      if (r.text[p] == 1) seps.push_back(p);
    EXPECT_EQ(r.bound, seps) << c.what;
    if (r.length > 0) {
      EXPECT_EQ(r.bound.back(), r.length - 1) << c.what;
    }
    // Database 2 starts at middle.
    EXPECT_EQ(r.middle, r.anz1 > 0 ? r.bound[r.anz1] + 1 : 0) << c.what;
  }
}

// Bytes 0 and 1 inside strings are refused with the file and line; in FASTA headers and in
// lines before the first header they are dropped with the line.
TEST(Loader, RefusesSeparatorBytesInStrings) {
  // Here bad_file is 1 or 2 for the database at fault, and line counts from 1 within that file,
  // header lines included.
  struct Case {
    int format;
    std::string db1, db2;
    int bad_file;  // 0: accepted
    int line;
  };
  // The case with 300 letters puts the byte 1 in a later piece of a long line; the line reported
  // must still be 2, so pieces may not be counted as lines.
  const Case cases[] = {
      {1, "ok\nb\1d\n", "x\n", 1, 2},
      {1, "ok\n", S("a\nb\nc\0d\n"), 2, 3},
      {1, S("\0\n"), "", 1, 1},
      {2, ">a\nAC\nG\1T\n", "", 1, 3},
      {2, ">a\nAC\n", S(">b\nA\0C\n"), 2, 2},
      {2, ">a\n" + std::string(300, 'A') + std::string(1, '\1') + "\n", "", 1, 2},
      {2, S(">he\1ad\0er\nAC\n"), "", 0, 0},
      {2, "pre\1amble\n>a\nAC\n", "", 0, 0},
  };
  TempFiles td;
  for (const Case& c : cases) {
    std::string f1 = td.file(c.db1), f2 = td.file(c.db2);
    Loaded r = load(f1, f2, c.format);
    // Both accepted cases carry the special bytes only in dropped lines, so the same single string
    // AC is left.
    if (c.bad_file == 0) {
      EXPECT_TRUE(r.ok) << c.db1;
      EXPECT_EQ(r.text, "AC\1" + std::string(1, '\0'));
      continue;
    }
    EXPECT_FALSE(r.ok) << c.db1;
    std::string name = c.bad_file == 1 ? f1 : f2;
    EXPECT_EQ(r.out, "<--> Error: " + name + ", line " + std::to_string(c.line) +
                         ": a string holds a byte of value 0 or 1 !\n");
  }
}

TEST(Loader, OpenAndFormatErrors) {
  TempFiles td;
  std::string ok = td.file("a\n");
  std::string missing = td.path("missing");
  Loaded r = load(missing, ok, 1);
  EXPECT_FALSE(r.ok);
  // The message names both files and does not say which one could not be opened.
  EXPECT_EQ(r.out, "<--> Error: Could not open " + missing + " or " + ok + " !\n");
  r = load(ok, missing, 7);  // a missing file is reported before a wrong format
  EXPECT_EQ(r.out, "<--> Error: Could not open " + ok + " or " + missing + " !\n");
  r = load(ok, ok, 7);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, "Unknown format!\n");
  // A directory can be opened but not read, so this reaches the read error, which names only the
  // file concerned.
  r = load(ok, "/tmp", 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, "<--> Error: Could not read /tmp !\n");
}

// A sparse file larger than the memory of the run is refused before the text is allocated.
TEST(Loader, RefusesTextsLargerThanMemory) {
  TempFiles td;
  std::string big = td.path("big");
  int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // The file gets a size of 1 TiB without any data being written, so it takes hardly any disk
  // space.
  ASSERT_EQ(ftruncate(fd, 1LL << 40), 0);
  close(fd);
  std::string one = td.file("a\n");
  Loaded r = load(big, one, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.out, "<--> Error: Not enough memory for the database text !\n");
}

TEST(Loader, PipesGiveTheSameTextAsRegularFiles) {
  std::mt19937 rng(7);
  std::string big_raw, big_fasta;
  for (int i = 0; i < 20000; ++i) {
    big_raw += std::string(rng() % 40, static_cast<char>('a' + rng() % 3)) + "\n";
    // The first header comes at i = 0, so no sequence line is dropped for want of one. Headers and
    // sequence lines can both be longer than one 255-byte piece.
    if (i % 50 == 0) big_fasta += ">rec" + std::to_string(i) + std::string(rng() % 400, 'h') + "\n";
    big_fasta += std::string(rng() % 600, static_cast<char>('A' + rng() % 4)) + "\n";
  }
  struct Case {
    int format;
    std::string db1, db2;
  };
  const Case cases[] = {
      {1, "ab\nb\n", "ba\n"},      {1, "", "x"},     {1, big_raw, "tail"},
      {2, big_fasta, ">x\nACG\n"}, {2, "", ">x\nA"}, {2, ">a\nAC\n", big_fasta},
  };
  TempFiles td;
  for (const Case& c : cases) {
    // The regular files give the reference. The FASTA text runs to megabytes, too long for the
    // naive sort, and only the text and its tables are compared, so sorting is turned off.
    Loaded want = load(td.file(c.db1), td.file(c.db2), c.format, false);
    ASSERT_TRUE(want.ok);
    // A pipe has no size that could be asked for in advance, unlike the regular files loaded
    // above.
    PipeFeed p1(c.db1), p2(c.db2);
    Loaded got = load(p1.path(), p2.path(), c.format, false);
    ASSERT_TRUE(got.ok) << got.out;
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.bound, want.bound);
    EXPECT_EQ(got.anz1, want.anz1);
    EXPECT_EQ(got.middle, want.middle);
  }
}

TEST(Loader, IndexMapsEveryPositionToItsString) {
  std::mt19937 rng(11);
  TempFiles td;
  for (int round = 0; round < 40; ++round) {
    std::string d1, d2;
    int n1 = static_cast<int>(rng() % 30), n2 = static_cast<int>(rng() % 30);
    // Lengths from 0 to 4 make empty strings frequent, so that separators often stand side by
    // side; either database may also have no strings.
    for (int i = 0; i < n1; ++i) d1 += std::string(rng() % 5, 'x') + "\n";
    for (int i = 0; i < n2; ++i) d2 += std::string(rng() % 5, 'y') + "\n";
    NaiveSA naive;
    std::string f1 = td.file(d1), f2 = td.file(d2);
    // Loaded here and not through load(), because index needs the database itself and not a copy
    // of its tables.
    SAfor2DBnaive db(const_cast<char*>(f1.c_str()), const_cast<char*>(f2.c_str()), 1, &naive);
    ASSERT_EQ(db.anz, n1 + n2);
    int s = 0;
    for (int p = 0; p < db.length; ++p) {
      // The check comes before s moves on, so a separator counts as part of the string it closes.
      ASSERT_EQ(db.index(p), s) << "position " << p;
      if (db.t[p] == 1) ++s;
    }
    EXPECT_EQ(db.index(db.length), -1);  // the terminator belongs to no string
  }
}

// The return value is the number of bytes stored without the newline, though the newline is stored
// too: 0 is an empty line, -1 the end or a room too small for any byte. A room of n takes at most
// n - 1 bytes: "abc\n" with n = 3 gives "ab" and 2, then "c\n" and 1. An inner zero byte is
// counted like any other.
TEST(Loader, ReadlnPieces) {
  TempFiles td;
  std::string e = td.file("");
  NaiveSA naive;
  SAfor2DBnaive db(const_cast<char*>(e.c_str()), const_cast<char*>(e.c_str()), 1, &naive);
  struct Case {
    std::string content;
    int n;
    std::vector<std::pair<int, std::string>> pieces;  // return value and stored bytes
  };
  const Case cases[] = {
      {std::string(300, 'x') + "\nab",
       256,
       {{255, std::string(255, 'x')}, {45, std::string(45, 'x') + "\n"}, {2, "ab"}, {-1, ""}}},
      {"\n\n", 256, {{0, "\n"}, {0, "\n"}, {-1, ""}}},
      {"abc", 256, {{3, "abc"}, {-1, ""}}},
      {"abc\n", 3, {{2, "ab"}, {1, "c\n"}, {-1, ""}}},
      {"abc", 1, {{-1, ""}, {-1, ""}}},
      {"abc", 0, {{-1, ""}}},
      {std::string("a\0b\n", 4), 256, {{3, std::string("a\0b\n", 4)}}},
  };
  for (const Case& c : cases) {
    FILE* f = fopen(td.file(c.content).c_str(), "r");
    for (const auto& want : c.pieces) {
      char buf[300];
      // Filled with a nonzero byte, so that the zero checked below must have been written by
      // readln.
      memset(buf, 'Z', sizeof buf);
      int got = SAfor2DBnaiveTest::readln(db, buf, c.n, f);
      EXPECT_EQ(got, want.first);
      // The length is given explicitly, so that the comparison runs past zero bytes inside a
      // piece.
      EXPECT_EQ(std::string(buf, want.second.size()), want.second);
      EXPECT_EQ(buf[want.second.size()], '\0');
    }
    fclose(f);
  }
}

}  // namespace
