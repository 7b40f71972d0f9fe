// The suffix-array constructor over the sorter, and the tool's database object.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ParallelFor.h"
#include "SAfor2DBnaive.h"
#include "constructSAdeepShallow.h"
#include "deep_shallow/ds_ssort.h"
#include "sanitizer_build.h"

namespace {

std::vector<int> naive_sa(const std::string& t) {
  const auto* u = reinterpret_cast<const unsigned char*>(t.data());
  const int n = static_cast<int>(t.size());
  std::vector<int> sa(t.size());
  std::iota(sa.begin(), sa.end(), 0);
  std::sort(sa.begin(), sa.end(),
            [&](int a, int b) { return std::lexicographical_compare(u + a, u + n, u + b, u + n); });
  return sa;
}

// Runs the constructor on t with the overshoot after it; checks the inverse when asked.
std::vector<int> build(const std::string& t, bool with_inverse) {
  int overshoot = init_ds_ssort(500, 2000);
  EXPECT_EQ(overshoot, 575);
  std::vector<unsigned char> buf(t.begin(), t.end());
  buf.resize(t.size() + static_cast<size_t>(overshoot), 0xAB);
  ConstructSAdeepShallow constr(1);
  int* inv = nullptr;
  int* sa = constr.construct(buf.data(), static_cast<int>(t.size()), with_inverse ? &inv : nullptr);
  std::vector<int> res(sa, sa + t.size());
  if (with_inverse) {
    EXPECT_NE(inv, nullptr);
    for (size_t r = 0; r < t.size(); ++r) EXPECT_EQ(inv[sa[r]], static_cast<int>(r));
    free(inv);
  }
  free(sa);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + static_cast<long>(t.size())), t);
  return res;
}

TEST(ConstructSAdeepShallow, SmallCases) {
  EXPECT_EQ(build(std::string(1, '\0'), false), std::vector<int>{0});
  EXPECT_EQ(build(std::string("ab\1b\1ba\1") + '\0', true),
            (std::vector<int>{8, 7, 2, 4, 6, 0, 1, 3, 5}));
}

TEST(ConstructSAdeepShallow, DatabaseTextsAgainstNaiveSort) {
  std::mt19937 rng(5);
  for (int round = 0; round < 30; ++round) {
    std::string t;
    int strings = 1 + static_cast<int>(rng() % 200);
    std::string block;
    for (int i = 0; i < 700; ++i) block += static_cast<char>('a' + rng() % 4);
    for (int i = 0; i < strings; ++i) {
      if (rng() % 3 == 0) {
        t += block;  // long repeats beyond the shallow limit
      } else {
        int len = static_cast<int>(rng() % 60);
        for (int k = 0; k < len; ++k) t += static_cast<char>(2 + rng() % (round % 2 ? 3 : 254));
      }
      t += '\1';
    }
    t += '\0';
    EXPECT_EQ(build(t, round % 3 == 0), naive_sa(t)) << "round " << round;
  }
}

class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char tmpl[] = "/tmp/strmine_adapterXXXXXX";
    int fd = mkstemp(tmpl);
    path_ = tmpl;
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) abort();
    close(fd);
  }
  ~TempFile() { unlink(path_.c_str()); }
  char* path() { return const_cast<char*>(path_.c_str()); }

 private:
  std::string path_;
};

TEST(ToolDatabase, LoadsWithTheSorter) {
  TempFile a(">s1\nAC\nGT\n>s2\nCCA\n"), b(">x\nACG\n");
  SAfor2DBnaive db(a.path(), b.path(), 2);
  std::string t(reinterpret_cast<char*>(db.t), static_cast<size_t>(db.length) + 1);
  EXPECT_EQ(t, std::string("ACGT\1CCA\1ACG\1") + '\0');
  EXPECT_EQ(std::vector<int>(db.SA, db.SA + db.length + 1), naive_sa(t));
}

TEST(ToolDatabase, FailuresLeaveNoSuffixArray) {
  TempFile a("ab\n");
  testing::internal::CaptureStdout();
  SAfor2DBnaive missing(a.path(), const_cast<char*>("/nonexistent"), 1);
  SAfor2DBnaive unknown(a.path(), a.path(), 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(missing.SA, nullptr);
  EXPECT_EQ(unknown.SA, nullptr);
  EXPECT_EQ(out, "<--> Error: Could not open " + std::string(a.path()) +
                     " or /nonexistent !\nUnknown format!\n");
}

// Memory failures inside the sorter, provoked by an address-space limit just above what the
// process holds (not under the sanitizers): the text and the suffix array exist, the sorter's
// own arrays cannot be had.

// Limits the process's address space to what it maps now plus `more` bytes.
void limit_address_space(size_t more) {
  FILE* f = fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (!f || fscanf(f, "%lu", &pages) != 1) abort();
  fclose(f);
  const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + more;
  const rlimit r = {limit, limit};
  if (setrlimit(RLIMIT_AS, &r) != 0) abort();
}

// A text in a buffer with the overshoot after it; anchor distance 100 makes the anchor
// arrays large enough to need fresh address space.
std::vector<unsigned char> big_text(size_t n) {
  std::vector<unsigned char> buf(n + static_cast<size_t>(init_ds_ssort(100, 2000)));
  std::mt19937 rng(3);
  for (size_t i = 0; i < n; i++) buf[i] = static_cast<unsigned char>('a' + rng() % 4);
  return buf;
}

class SorterMemoryDeathTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
#ifdef STRMINE_SANITIZED
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, with little heap
  }
  void TearDown() override {
    init_ds_ssort(500, 2000);
  }
};

// Settings of anchor distance 100 on the given threads.
DsSettings settings_on(int threads) {
  DsSettings s;
  init_ds_ssort(100, 2000, &s);
  s.threads = threads;
  return s;
}

TEST_P(SorterMemoryDeathTest, DsSsortReportsTheFailureAndTheReason) {
  const int threads = GetParam();
  EXPECT_EXIT(
      {
        const size_t n = 8 << 20;
        std::vector<unsigned char> buf = big_text(n);
        std::vector<Int32> sa(n);
        limit_address_space(16 << 10);
        exit(ds_ssort(buf.data(), sa.data(), static_cast<Int32>(n), settings_on(threads)) ==
                     DS_OUT_OF_MEMORY
                 ? 3
                 : 0);
      },
      ::testing::ExitedWithCode(3),
      "malloc failed \\(ds_sort\\)\nNot enough memory for sorting the suffixes\n$");
}

TEST_P(SorterMemoryDeathTest, ConstructReturnsNull) {
  const int threads = GetParam();
  EXPECT_EXIT(
      {
        const size_t n = 8 << 20;
        std::vector<unsigned char> buf = big_text(n);
        ConstructSAdeepShallow constr(threads);
        // Room for the suffix array, not for the sorter's arrays.
        limit_address_space(4 * n + (64 << 10));
        int* sa = constr.construct(buf.data(), static_cast<int>(n), nullptr);
        exit(sa == nullptr ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "Not enough memory for sorting the suffixes\n$");
}

// Under any limit, with one thread or several: the suffix array, or a failure that is
// reported (ds_ssort returns DS_OUT_OF_MEMORY). Never a crash, std::terminate, a hang or a wrong
// array, wherever in the sort (anchors, threads, counting, tasks, node pools) memory runs out.
TEST_P(SorterMemoryDeathTest, EveryLimitGivesTheSuffixArrayOrAFailure) {
  const int threads = GetParam();
  const size_t n = 2 << 20;
  // Large blocks from their own mappings, returned on release: what the reference sort below
  // frees must not leave room in the heap for the sort under the limit.
  mallopt(M_MMAP_THRESHOLD, 64 << 10);
  mallopt(M_TRIM_THRESHOLD, 0);
  std::vector<unsigned char> buf = big_text(n);
  for (size_t i = 0; i + 3000 < n; i += 7919) buf[i + 2000] = buf[i];  // repeats for helped sort
  std::vector<unsigned char> copy = buf;
  std::vector<Int32> expected(n);
  const DsSettings settings = settings_on(threads);
  ASSERT_EQ(ds_ssort(copy.data(), expected.data(), static_cast<Int32>(n), settings), DS_OK);
  auto reported = [](int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
  };
  for (size_t kb : {0, 24, 48, 96, 192, 256, 384, 1024, 12288}) {
    const size_t more = kb << 10;
    EXPECT_EXIT(
        {
          std::vector<Int32> sa(n);
          limit_address_space(more);
          const int status = ds_ssort(buf.data(), sa.data(), static_cast<Int32>(n), settings);
          if (status == DS_OUT_OF_MEMORY) exit(3);
          if (status != DS_OK) exit(5);
          exit(sa == expected ? 0 : 4);
        },
        reported, "")
        << threads << " threads, " << more << " bytes more";
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, SorterMemoryDeathTest, ::testing::Values(1, 4));

}  // namespace
