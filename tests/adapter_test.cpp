// The suffix-array constructor over the sorter, and the tool's database object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "SAfor2DBnaive.h"
#include "constructSAdeepShallow.h"
#include "deep_shallow/ds_ssort.h"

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
  ConstructSAdeepShallow constr;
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

TEST(ToolDatabaseDeathTest, FailuresEndTheProcess) {
  TempFile a("ab\n");
  EXPECT_EXIT(SAfor2DBnaive(a.path(), const_cast<char*>("/nonexistent"), 1),
              testing::ExitedWithCode(255), "");
  EXPECT_EXIT(SAfor2DBnaive(a.path(), a.path(), 3), testing::ExitedWithCode(255), "");
}

}  // namespace
