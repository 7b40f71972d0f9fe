// Database texts past the 32-bit sorter's reach and past 4 GiB, with a known answer: random
// DNA lines, made as a stream into a temporary file, with strings planted in a known number of
// lines each, mined by the binary; the answer is worked out here from what was planted. They
// take minutes and gigabytes: STRMINE_SKIP_LARGE_TESTS=1 skips them (CI runs them), and so do
// the sanitizer builds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "run_binary.h"
#include "sanitizer_build.h"
#include "temp_dir.h"

namespace {

const size_t kLine = 100;  // bytes per line, its newline included
const size_t kKmer = 32;   // the length of the strings asked for

// A string planted in some lines of each database.
struct Planted {
  std::string s;
  std::vector<long long> lines;  // lines of each database that hold it
};

// A fast generator of bases: 32 per 64-bit word.
class Bases {
 public:
  explicit Bases(uint64_t seed) : x_(seed | 1) {}
  void fill(char* p, size_t n) {
    static const char kAcgt[4] = {'A', 'C', 'G', 'T'};
    while (n > 0) {
      x_ ^= x_ << 13;
      x_ ^= x_ >> 7;
      x_ ^= x_ << 17;
      uint64_t w = x_;
      for (int i = 0; i < 32 && n > 0; ++i, --n, w >>= 2) *p++ = kAcgt[w & 3];
    }
  }

 private:
  uint64_t x_;
};

// Writes `lines` random DNA lines to path, the planted strings of database db in as many lines
// as they say, spread over the file (one string per line at most). False when a write fails.
// The lines that hold a planted string, with the random bytes around it, hold 32-mers that
// recur in several lines too (the string's own, and those it shares with the bytes beside it):
// each 32-mer of those lines is added to *in_lines, once per line, at the database's entry.
bool write_database(const std::string& path, long long lines, const std::vector<Planted>& planted,
                    size_t db, uint64_t seed,
                    std::map<std::string, std::array<long long, 2>>* in_lines) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  // Line i holds string k when i is one of its evenly spread lines: a list by line.
  std::vector<std::pair<long long, const std::string*>> at;
  for (size_t k = 0; k < planted.size(); ++k) {
    const long long count = planted[k].lines[db];
    for (long long j = 0; j < count; ++j) {
      at.emplace_back((2 * j + 1) * lines / (2 * count) + static_cast<long long>(k), &planted[k].s);
    }
  }
  std::sort(at.begin(), at.end());
  Bases bases(seed);
  std::string buf;
  size_t next = 0;
  bool ok = true;
  for (long long i = 0; i < lines && ok; ++i) {
    const size_t begin = buf.size();
    buf.resize(begin + kLine);
    bases.fill(&buf[begin], kLine - 1);
    buf[begin + kLine - 1] = '\n';
    if (next < at.size() && at[next].first == i) {
      const std::string& s = *at[next++].second;
      buf.replace(begin + 30, s.size(), s);
      std::set<std::string> kmers;
      for (size_t k = 0; k + kKmer < kLine; ++k) kmers.insert(buf.substr(begin + k, kKmer));
      for (const std::string& kmer : kmers) ++(*in_lines)[kmer][db];
    }
    if (buf.size() >= (1 << 22) || i + 1 == lines) {
      ok = fwrite(buf.data(), 1, buf.size(), f) == buf.size();
      buf.clear();
    }
  }
  return fclose(f) == 0 && ok && next == at.size();
}

// Generates `bytes` of planted random lines and a small second database, and mines them with
// the given options after the common ones.
void check_planted(uint64_t bytes, const std::vector<std::string>& options) {
  TempDir td;
  struct statvfs fs;
  ASSERT_EQ(statvfs(td.path().c_str(), &fs), 0);
  ASSERT_GT(static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize, bytes + (uint64_t{1} << 30))
      << "room for the generated input in " << td.path();
  // Random 32-mers: no other 32 bytes of random lines recur in several lines by chance.
  const std::vector<Planted> planted = {
      {"TTGACCGATGCAAGTCCGATAGCTTAGGCATC", {9, 4}},
      {"GCATTCAGGTACCTTAGACGGATCCATAGCAA", {11, 0}},
      {"CAGTTGCAACGTAGGCTATCGGAATCTTGACC", {3, 7}},  // too rare in the large database
  };
  const long long lines[2] = {static_cast<long long>(bytes / kLine), 1000};
  const std::string db[2] = {td.path() + "/large.txt", td.path() + "/small.txt"};
  std::map<std::string, std::array<long long, 2>> in_lines;
  for (size_t d = 0; d < 2; ++d)
    ASSERT_TRUE(write_database(db[d], lines[d], planted, d, 19 + d, &in_lines)) << db[d];
  const long long min_frequency = 5;
  // In byte order, the order of the walk for strings of one length.
  std::string want;
  for (const auto& k : in_lines) {
    if (k.second[0] >= min_frequency) {
      want +=
          k.first + "\t" + std::to_string(k.second[0]) + "\t" + std::to_string(k.second[1]) + "\n";
    }
  }
  ASSERT_NE(want.find(planted[0].s + "\t9\t4\n"), std::string::npos);
  std::vector<std::string> args = {"-c",
                                   "--min-length",
                                   std::to_string(kKmer),
                                   "--max-length",
                                   std::to_string(kKmer),
                                   "-f",
                                   std::to_string(min_frequency),
                                   "inf",
                                   "-f",
                                   "0",
                                   "inf"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(db[0]);
  args.push_back(db[1]);
  const RunResult r = run_strmine(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, want);
}

bool skipped() {
  const char* skip = getenv("STRMINE_SKIP_LARGE_TESTS");
  return skip && std::string(skip) == "1";
}

// The machine's available memory (MemAvailable), 0 when unknown.
uint64_t available_memory() {
  FILE* f = fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  }
  fclose(f);
  return kib << 10;
}

// Held while a large test runs: the large tests of several test runs on one machine take
// their turns instead of their memory at once.
class LargeTestTurn {
 public:
  LargeTestTurn() {
    fd_ = open("/tmp/strmine-large-input-test.lock", O_RDWR | O_CREAT, 0666);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~LargeTestTurn() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};

// Waits for the turn of this test, then skips it unless the machine has `bytes` of memory
// available.
#define TAKE_TURN_WITH_MEMORY(bytes)                                                          \
  LargeTestTurn turn;                                                                         \
  if (available_memory() < (bytes))                                                           \
  GTEST_SKIP() << "needs " << ((bytes) >> 30) << " GiB of available memory, the machine has " \
               << (available_memory() >> 30)

// Past 4 GiB: positions and ranks past 32 bits, in suffix partitions within 8 GiB.
TEST(LargeInput, PlantedStringsAreFoundPast4GiBInPartitions) {
#ifdef STRMINE_SANITIZED
  GTEST_SKIP() << "gigabytes of input are beyond the sanitizer builds";
#else
  if (skipped()) GTEST_SKIP() << "STRMINE_SKIP_LARGE_TESTS=1";
  TAKE_TURN_WITH_MEMORY(uint64_t{9} << 30);
  check_planted(uint64_t{17} << 28, {"--memory", "8G"});  // 4.25 GiB
#endif
}

// Past the 32-bit sorter's reach in one whole run: the 64-bit suffix array.
TEST(LargeInput, PlantedStringsAreFoundByAWhole64BitRun) {
#ifdef STRMINE_SANITIZED
  GTEST_SKIP() << "gigabytes of input are beyond the sanitizer builds";
#else
  if (skipped()) GTEST_SKIP() << "STRMINE_SKIP_LARGE_TESTS=1";
  TAKE_TURN_WITH_MEMORY(uint64_t{15} << 30);              // about 11 bytes per text byte
  check_planted(uint64_t{5} << 28, {"--memory", "20G"});  // 1.25 GiB
#endif
}

}  // namespace
