// Blind sort and deep sort against a naive suffix sort: groups of suffixes with a known
// common prefix, cut from many kinds of texts, are sorted by the sorter and compared with the
// order of a plain comparison sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "deep_shallow/ds_ssort.h"
#include "sorter_test_util.h"

namespace {

using deep_shallow::blind_ssort;
using deep_shallow::cmp_unrolled_lcp;
using deep_shallow::deep_sort;

// Common prefix of two suffixes with the text followed by zero bytes (as the sorter sees
// it), at most cap.
Int32 padded_lcp(const Bytes& t, Int32 p, Int32 q, Int32 cap) {
  Int32 n = static_cast<Int32>(t.size());
  Int32 k = 0;
  while (k < cap) {
    UChar x = p + k < n ? t[p + k] : 0;
    UChar y = q + k < n ? t[q + k] : 0;
    if (x != y) break;
    k++;
  }
  return k;
}

// ---- texts ----

Bytes runs_text(std::mt19937& rng, size_t n) {
  Bytes t;
  while (t.size() < n) t.insert(t.end(), 1 + rng() % 100, static_cast<UChar>('a' + rng() % 3));
  t.resize(n);
  return t;
}

// Copies of one random block, some with a changed byte, separated by short random fillers.
Bytes repeats_text(std::mt19937& rng, size_t n, size_t block_len) {
  Bytes block = random_text(rng, block_len, 4);
  Bytes t;
  while (t.size() < n) {
    Bytes copy = block;
    if (rng() % 2) copy[rng() % block_len] = 'z';
    t.insert(t.end(), copy.begin(), copy.end());
    Bytes filler = random_text(rng, rng() % 4, 4);
    t.insert(t.end(), filler.begin(), filler.end());
  }
  t.resize(n);
  return t;
}

// Zero bytes inside the text and a run of them at its end.
Bytes zeros_text(std::mt19937& rng, size_t n, size_t tail) {
  Bytes t = random_text(rng, n, 3, 0);
  for (size_t i = n - std::min(n, tail); i < n; i++) t[i] = 0;
  return t;
}

// As the miner lays out its databases: strings over a small alphabet, each followed by the
// separator 1, and a unique terminator 0 at the end.
Bytes miner_text(std::mt19937& rng, size_t n) {
  Bytes t = random_text(rng, n, 3);
  for (size_t i = 0; i + 1 < n; i++)
    if (rng() % 20 == 0) t[i] = 1;
  if (n > 1) t[n - 2] = 1;
  t[n - 1] = 0;
  return t;
}

struct TextCase {
  std::string name;
  Bytes text;
};

std::vector<TextCase> text_cases() {
  std::mt19937 rng(20240601);
  std::vector<TextCase> cases;
  for (size_t n : {1, 2, 3, 17, 200}) {
    cases.push_back({"random2_" + std::to_string(n), random_text(rng, n, 2)});
    cases.push_back({"equal_" + std::to_string(n), Bytes(n, 'a')});
    cases.push_back({"zeros_" + std::to_string(n), Bytes(n, 0)});
  }
  const size_t n = 1500;
  cases.push_back({"random1", random_text(rng, n, 1)});
  cases.push_back({"random2", random_text(rng, n, 2)});
  cases.push_back({"random4", random_text(rng, n, 4)});
  cases.push_back({"random256", random_text(rng, n, 256, 0)});
  for (size_t p : {2, 3, 7, 16, 17, 100})
    cases.push_back({"periodic" + std::to_string(p), periodic_text(rng, n, p, 3)});
  cases.push_back({"fibonacci", fibonacci_text(n)});
  cases.push_back({"runs", runs_text(rng, n)});
  cases.push_back({"repeats20", repeats_text(rng, n, 20)});
  cases.push_back({"repeats40", repeats_text(rng, n, 40)});
  cases.push_back({"repeats1100", repeats_text(rng, 3000, 1100)});
  for (size_t tail : {1, 5, 20, 100, 1000})
    cases.push_back({"zero_tail" + std::to_string(tail), zeros_text(rng, n, tail)});
  cases.push_back({"all_zeros", Bytes(n, 0)});
  cases.push_back({"miner", miner_text(rng, n)});
  return cases;
}

// ---- groups ----

struct Group {
  std::vector<Int32> sorted;  // the group in its final order
  Int32 depth;                // a common prefix length of its members
};

// Groups cut from the naive suffix array: a range of it (or a subset of one) shares the
// minimum padded LCP of its neighbours. The depth is kept within what the sorter's callers
// pass (every member's start plus depth inside the overshoot, as from helped sort).
class GroupMaker {
 public:
  GroupMaker(const Bytes& t, const DsSettings& s) : n_(static_cast<Int32>(t.size())), s_(s) {
    sa_ = naive_suffix_array(t);
    lcp_.assign(n_, 0);
    cap_ = n_ + deep_shallow::compute_overshoot(s);
    for (Int32 k = 1; k < n_; k++) lcp_[k] = padded_lcp(t, sa_[k - 1], sa_[k], cap_);
  }

  Group whole() const { return {sa_, 0}; }

  Group random_group(std::mt19937& rng) const {
    Int32 len = 1 + rng() % std::min<Int32>(n_, rng() % 2 ? 8 : 2000);
    Int32 l = rng() % (n_ - len + 1);
    Int32 r = l + len - 1;
    Int32 depth = cap_;
    for (Int32 k = l + 1; k <= r; k++) depth = std::min(depth, lcp_[k]);
    if (rng() % 3 == 0) {
      // The largest range around l whose members share that depth.
      while (l > 0 && lcp_[l] >= depth) l--;
      while (r + 1 < n_ && lcp_[r + 1] >= depth) r++;
    }
    if (rng() % 4 == 0) depth = rng() % (depth + 1);
    Group g;
    Int32 max_pos = 0;
    for (Int32 k = l; k <= r; k++) {
      if (rng() % 4 == 0 && len > 2) continue;  // a subset shares the prefix as well
      g.sorted.push_back(sa_[k]);
      max_pos = std::max(max_pos, sa_[k]);
    }
    g.depth = std::min(depth, s_.Shallow_limit + 3 + (n_ - 1 - max_pos));
    return g;
  }

 private:
  Int32 n_;
  DsSettings s_;
  Int32 cap_;
  std::vector<Int32> sa_;
  std::vector<Int32> lcp_;
};

// Sorts a shuffled copy of the group and checks the order and that the node pool is free
// again, with no more chunks kept than the next calls may reuse.
template <typename Sorter>
void check_group(SortThread& c, const Group& g, std::mt19937& rng, Sorter sort,
                 const std::string& what) {
  std::vector<Int32> a = g.sorted;
  std::shuffle(a.begin(), a.end(), rng);
  sort(c, a.data(), static_cast<Int32>(a.size()), g.depth);
  ASSERT_EQ(a, g.sorted) << what << ", group of " << a.size() << " at depth " << g.depth;
  ASSERT_EQ(c.bufn_num, 0) << what;
  ASSERT_EQ(c.chunks_used, 0) << what;
  ASSERT_LE(c.free_num, SortThread::kKeptChunks) << what;
}

class BlindDeepTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_ds_ssort(0, 2000, &settings_), 75); }
  DsSettings settings_;
};

TEST_F(BlindDeepTest, BlindSortMatchesNaiveOrder) {
  std::mt19937 rng(1);
  for (const TextCase& tc : text_cases()) {
    SorterText st(tc.text, settings_);
    GroupMaker gm(tc.text, settings_);
    check_group(st.c(), gm.whole(), rng, blind_ssort, tc.name + " whole");
    for (int k = 0; k < 40; k++)
      check_group(st.c(), gm.random_group(rng), rng, blind_ssort, tc.name);
  }
}

TEST_F(BlindDeepTest, DeepSortMatchesNaiveOrder) {
  std::mt19937 rng(2);
  for (const TextCase& tc : text_cases()) {
    SorterText st(tc.text, settings_);
    SortThread& c = st.c();
    GroupMaker gm(tc.text, settings_);
    // Blind limits Text_size / Blind_sort_ratio of 0 (text shorter than the ratio: the
    // quicksort sorts everything), small ones, and the whole text (blind sort only).
    const Int32 n = c.Text_size;
    for (Int32 ratio : {n + 1, n / 2, n / 7, n / 40, 1}) {
      c.set.Blind_sort_ratio = std::max(ratio, 1);
      std::string what = tc.name + " blind limit " + std::to_string(n / c.set.Blind_sort_ratio);
      check_group(c, gm.whole(), rng, deep_sort, what + " whole");
      for (int k = 0; k < 15; k++) check_group(c, gm.random_group(rng), rng, deep_sort, what);
    }
  }
}

TEST_F(BlindDeepTest, EmptyAndSingleGroups) {
  Bytes t = {'b', 'a', 'b'};
  SorterText st(t, settings_);
  SortThread& c = st.c();
  for (auto sort : {blind_ssort, deep_sort}) {
    sort(c, nullptr, 0, 0);
    Int32 one[] = {1};
    sort(c, one, 1, 5);
    EXPECT_EQ(one[0], 1);
    EXPECT_EQ(c.bufn_num, 0);
    EXPECT_EQ(c.chunks_used, 0);
    EXPECT_LE(c.free_num, SortThread::kKeptChunks);
  }
}

// Comparisons of the deep sort: sign, equal bytes counted, and the end of the text.
TEST_F(BlindDeepTest, CmpUnrolledLcp) {
  struct Case {
    const char* name;
    Bytes text;
    Int32 p, q;  // compared suffixes, both at depth 0
    int sign;
    Int32 done;
  };
  Bytes mixed(60, 'a');
  mixed[40] = 'c';
  const Case cases[] = {
      {"differ at 0", mixed, 40, 0, 1, 0},
      {"differ at 5", mixed, 35, 0, 1, 5},
      {"differ at 15", mixed, 25, 0, 1, 15},
      {"differ at 16", mixed, 0, 24, -1, 16},
      {"differ at 17", mixed, 0, 23, -1, 17},
      // The later suffix runs out first and reads the overshoot's zero: smaller.
      {"a's, later runs out", Bytes(40, 'a'), 10, 3, -1, 30},
      {"a's, earlier is greater", Bytes(40, 'a'), 3, 10, 1, 30},
      // Equal to the end of the text: the end test decides by start position.
      {"zeros", Bytes(40, 0), 10, 3, -1, 32},
      {"zeros, earlier is greater", Bytes(40, 0), 3, 10, 1, 32},
      // A pointer at the end of the text is decided without reading.
      {"at the end", Bytes(40, 0), 40, 3, -1, 0},
      {"same suffix", Bytes(40, 'a'), 7, 7, 0, 48},
  };
  for (const Case& c : cases) {
    SorterText st(c.text, settings_);
    SortThread& ct = st.c();
    Int32 r = cmp_unrolled_lcp(ct, ct.Text + c.p, ct.Text + c.q);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.name;
    EXPECT_EQ(ct.Cmp_done, c.done) << c.name;
  }
}

// More than 5000 chunks of 1000 nodes: a group of 2.6 million suffixes in one blind sort
// (Blind_sort_ratio 1 on a text of a few million bytes takes this path).
TEST_F(BlindDeepTest, BlindSortGrowsPastFiveThousandChunks) {
  const Int32 n = 2600000;
  std::mt19937 rng(3);
  Bytes t = random_text(rng, n, 2);
  SorterText st(t, settings_);
  SortThread& c = st.c();
  std::vector<Int32> a(n);
  for (Int32 i = 0; i < n; i++) a[i] = (i * 7919LL) % n;  // a permutation of 0..n-1
  c.set.Blind_sort_ratio = 1;
  deep_sort(c, a.data(), n, 0);
  EXPECT_EQ(c.bufn_num, 0);
  EXPECT_EQ(c.chunks_used, 0);
  EXPECT_LE(c.free_num, SortThread::kKeptChunks);
  std::vector<bool> seen(n, false);
  for (Int32 i = 0; i < n; i++) {
    ASSERT_TRUE(a[i] >= 0 && a[i] < n && !seen[a[i]]) << "not a permutation at " << i;
    seen[a[i]] = true;
    if (i > 0) {
      ASSERT_TRUE(suffix_less(t, a[i - 1], a[i])) << "out of order at " << i;
    }
  }
}

}  // namespace
