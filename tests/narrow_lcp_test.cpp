// The narrow LCP array (in text order, one or two bytes per entry, large values kept aside)
// against the LCP builder's full array, in every width, block count and thread count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LCPlinear.h"
#include "NarrowLCP.h"
#include "deep_shallow/ds_ssort.h"

namespace {

// Strings joined by separators, with the terminator, as the loader lays them out.
struct Text {
  std::vector<unsigned char> t;
  std::vector<int> SA;
  int n = 0;
  explicit Text(const std::vector<std::string>& strings) {
    const int overshoot = init_ds_ssort(500, 2000);
    for (const std::string& s : strings) {
      t.insert(t.end(), s.begin(), s.end());
      t.push_back(1);
    }
    t.push_back(0);
    n = static_cast<int>(t.size());
    t.resize(t.size() + static_cast<size_t>(overshoot), 0);
    SA.assign(static_cast<size_t>(n), 0);
    if (ds_ssort(t.data(), SA.data(), n, DsSettings()) != DS_OK) abort();
  }
};

void expect_matches(const std::vector<std::string>& strings, const std::string& what) {
  Text x(strings);
  std::unique_ptr<int[]> want(LCPlinear(x.SA.data(), x.t.data(), x.n, 1).constructDB());
  for (int width : {0, 1, 2}) {
    for (int blocks : {0, 1, 3, 8}) {
      for (int threads : {1, 2, 3, 8}) {
        const NarrowLCP lcp(x.SA.data(), x.t.data(), x.n, threads, width, blocks);
        ASSERT_TRUE(lcp.ok());
        if (width != 0) {
          ASSERT_EQ(lcp.width(), width);
        }
        for (int k = 0; k <= x.n; ++k) {
          ASSERT_EQ(lcp[k], want[k]) << what << ": rank " << k << ", width " << width << ", "
                                     << blocks << " blocks, " << threads << " threads";
          ASSERT_EQ(lcp.at_most(k, 3), want[k] <= 3) << what << ": rank " << k;
        }
      }
    }
  }
}

TEST(NarrowLCP, RandomTexts) {
  std::mt19937 rng(3);
  for (int iter = 0; iter < 40; ++iter) {
    std::vector<std::string> strings(1 + rng() % 30);
    const unsigned sigma = 1 + rng() % 4;
    for (std::string& s : strings) {
      s.resize(rng() % 400);
      for (char& c : s) c = static_cast<char>('a' + rng() % sigma);
    }
    expect_matches(strings, "case " + std::to_string(iter));
  }
}

// Values of 255 and more, and of 65535 and more, are kept aside: long runs of one byte,
// periodic strings and copies.
TEST(NarrowLCP, LongRepeats) {
  std::mt19937 rng(5);
  std::string block(3000, 'a');
  for (char& c : block) c = "ACGT"[rng() % 4];
  std::vector<std::string> copies;
  for (int i = 0; i < 20; ++i) {
    std::string s = block;
    s[rng() % s.size()] = 'N';
    copies.push_back(s);
  }
  std::string periodic;
  while (periodic.size() < 20000) periodic += "abcab";
  const struct {
    const char* what;
    std::vector<std::string> strings;
  } cases[] = {
      {"a run of 70000", {std::string(70000, 'a'), "aaab"}},
      {"runs of 300 and more",
       {std::string(300, 'x'), std::string(301, 'x'), std::string(900, 'x')}},
      {"periodic", {periodic, periodic.substr(7), "abc"}},
      {"copies", copies},
      {"empty strings", {"", "", ""}},
      {"nothing", {}},
  };
  for (const auto& c : cases) expect_matches(c.strings, c.what);
}

}  // namespace
