// Sorting texts made of many copies of a short string (periodic texts, identical lines, copies
// with a few mutations, copies of copies, runs of zero bytes), where deep and blind sort take
// their answers from a remembered periodic run instead of scanning it. Everything is checked
// against a prefix-doubling suffix sort, and the run-aware comparison against the plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "deep_shallow/ds_ssort.h"
#include "sorter_test_util.h"

namespace {

using deep_shallow::blind_ssort;
using deep_shallow::cmp_runs_lcp;
using deep_shallow::cmp_unrolled_lcp;
using deep_shallow::deep_sort;
using deep_shallow::forget_runs;

std::vector<Int32> reference_sa(const Bytes& t) {
  return doubling_suffix_array(t);
}

// LCP of neighbours in the suffix array (Kasai): lcp[r] for ranks r - 1 and r.
std::vector<Int32> reference_lcp(const Bytes& t, const std::vector<Int32>& sa) {
  const Int32 n = static_cast<Int32>(t.size());
  std::vector<Int32> rank(t.size()), lcp(t.size(), 0);
  for (Int32 r = 0; r < n; r++) rank[sa[r]] = r;
  for (Int32 i = 0, h = 0; i < n; i++) {
    if (rank[i] == 0) {
      h = 0;
      continue;
    }
    const Int32 j = sa[rank[i] - 1];
    while (i + h < n && j + h < n && t[i + h] == t[j + h]) h++;
    lcp[rank[i]] = h;
    if (h > 0) h--;
  }
  return lcp;
}

// ---- texts ----

Bytes periodic(std::mt19937& rng, size_t n, size_t period, int sigma) {
  const Bytes block = random_text(rng, period, sigma);
  Bytes t(n);
  for (size_t i = 0; i < n; i++) t[i] = block[i % period];
  return t;
}

// As the miner lays out its databases: each line followed by 1, the terminator 0 at the end.
Bytes database(const std::vector<Bytes>& lines) {
  Bytes t;
  for (const Bytes& l : lines) {
    t.insert(t.end(), l.begin(), l.end());
    t.push_back(1);
  }
  t.push_back(0);
  return t;
}

// copies identical lines of len letters, mutations of them with one letter changed.
Bytes identical_lines(std::mt19937& rng, size_t len, size_t copies, int mutations) {
  std::vector<Bytes> lines(copies, random_text(rng, len, 4));
  for (int k = 0; k < mutations; k++) lines[rng() % copies][rng() % len] = 'z';
  return database(lines);
}

// A block of identical lines with a few variants, repeated with one more change per copy.
Bytes copies_of_copies(std::mt19937& rng, size_t len, size_t lines_per_block, size_t blocks) {
  std::vector<Bytes> block(lines_per_block, random_text(rng, len, 3));
  block[rng() % lines_per_block][rng() % len] = 'x';
  std::vector<Bytes> lines;
  for (size_t b = 0; b < blocks; b++) {
    std::vector<Bytes> c = block;
    c[rng() % c.size()][rng() % len] = 'y';
    lines.insert(lines.end(), c.begin(), c.end());
  }
  return database(lines);
}

// Runs of one short pattern (the same pattern again and again, and others) of varying length,
// separated by single bytes: periodic runs of one period at many distances.
Bytes mixed_runs(std::mt19937& rng, int pieces) {
  std::vector<Bytes> patterns = {random_text(rng, 1, 2), random_text(rng, 2, 2),
                                 random_text(rng, 6, 3), random_text(rng, 13, 3)};
  Bytes t;
  for (int q = 0; q < pieces; q++) {
    const Bytes& p = patterns[rng() % patterns.size()];
    const size_t len = 50 + rng() % 1500;
    for (size_t i = 0; i < len; i++) t.push_back(p[i % p.size()]);
    t.push_back(static_cast<UChar>('a' + rng() % 4));
  }
  return t;
}

// Long runs of zero bytes inside the text, and one at its end.
Bytes zero_runs(std::mt19937& rng, size_t n) {
  Bytes t = random_text(rng, n, 3, 1);
  for (int r = 0; r < 5; r++) {
    const size_t len = 500 + rng() % 3000, p = rng() % n;
    for (size_t i = p; i < p + len && i < n; i++) t[i] = 0;
  }
  t.insert(t.end(), 700, 0);
  return t;
}

typedef std::vector<std::pair<std::string, Bytes>> TextSet;

const TextSet& texts() {
  static const TextSet set = [] {
    TextSet s;
    std::mt19937 rng(20240701);
    auto add = [&s](std::string name, Bytes t) { s.emplace_back(std::move(name), std::move(t)); };
    for (size_t period : {1, 2, 3, 5, 12, 31, 60})
      add("periodic " + std::to_string(period), periodic(rng, 12000, period, 3));
    for (size_t len : {1, 2, 16, 50, 59})
      add("identical lines " + std::to_string(len),
          identical_lines(rng, len, 12000 / (len + 1), 0));
    add("identical lines 50, mutated", identical_lines(rng, 50, 600, 3));
    add("identical lines 1000, mutated", identical_lines(rng, 1000, 40, 2));
    add("copies of copies", copies_of_copies(rng, 40, 60, 10));
    for (int k = 0; k < 3; k++) add("mixed runs", mixed_runs(rng, 40));
    add("zero runs", zero_runs(rng, 20000));
    add("zeros only", Bytes(20000, 0));
    {
      Bytes t = {'x'};  // a prefix, then a period that runs into a trailing run of zeros
      Bytes p = periodic(rng, 15000, 7, 2);
      t.insert(t.end(), p.begin(), p.end());
      t.insert(t.end(), 3000, 0);
      add("periodic then zeros", t);
    }
    {
      Bytes t = periodic(rng, 9000, 4, 2);  // one period, broken once in the middle
      t[4500] = 'z';
      add("periodic broken once", t);
    }
    return s;
  }();
  return set;
}

// ---- the whole sorter ----

// On every thread count: one giant bucket or group is the rule on these texts.
TEST(RepetitiveSort, DsSsortMatchesReference) {
  const std::pair<int, int> settings[] = {{500, 2000}, {0, 1}, {100, 30}};
  for (const auto& [name, t] : texts()) {
    const std::vector<Int32> expected = reference_sa(t);
    for (const auto& [adist, ratio] : settings)
      for (int threads : kSorterThreadCounts) {
        ASSERT_EQ(ds_suffix_array(t, on_threads(init_settings(adist, ratio), threads)), expected)
            << name << ", n = " << t.size() << ", init_ds_ssort(" << adist << ", " << ratio << "), "
            << threads << " threads";
      }
  }
}

// ---- deep and blind sort on groups ----

struct Group {
  std::vector<Int32> sorted;  // in final order
  Int32 depth;                // a prefix all members share
};

// Ranges of the suffix array share the smallest LCP of their neighbours; a subset of a range
// shares it too, and so does any smaller depth.
std::vector<Group> groups(const Bytes& t, std::mt19937& rng) {
  const std::vector<Int32> sa = reference_sa(t), lcp = reference_lcp(t, sa);
  const Int32 n = static_cast<Int32>(t.size());
  std::vector<Group> g = {{sa, 0}};
  for (int k = 0; k < 8; k++) {
    Int32 l = static_cast<Int32>(rng() % n), r = l;
    // Grow around a random rank while the LCP stays long: the repetitive part of the text.
    Int32 depth = static_cast<Int32>(rng() % 3000);
    while (l > 0 && lcp[l] >= depth) l--;
    while (r + 1 < n && lcp[r + 1] >= depth) r++;
    Int32 shared = n;
    for (Int32 q = l + 1; q <= r; q++) shared = std::min(shared, lcp[q]);
    Group grp;
    for (Int32 q = l; q <= r; q++)
      if (k % 3 != 0 || rng() % 4 != 0) grp.sorted.push_back(sa[q]);
    grp.depth = l == r ? 0 : (k % 2 ? shared : static_cast<Int32>(rng() % (shared + 1)));
    g.push_back(grp);
  }
  return g;
}

// ratios: the values of Blind_sort_ratio to sort each group with.
template <typename Sorter>
void check_groups(Sorter sort, const char* what, const std::vector<Int32>& ratios) {
  std::mt19937 rng(31);
  for (const auto& [name, t] : texts()) {
    SorterText st(t, init_settings(0, 2000));
    SortThread& c = st.c();
    for (const Group& g : groups(t, rng)) {
      for (Int32 ratio : ratios) {
        c.set.Blind_sort_ratio = std::max<Int32>(ratio, 1);
        std::vector<Int32> a = g.sorted;
        std::shuffle(a.begin(), a.end(), rng);
        sort(c, a.data(), static_cast<Int32>(a.size()), g.depth);
        ASSERT_EQ(a, g.sorted) << what << ", " << name << ", group of " << a.size() << " at depth "
                               << g.depth << ", blind limit "
                               << c.Text_size / c.set.Blind_sort_ratio;
        ASSERT_EQ(c.chunks_used, 0);
        ASSERT_LE(c.free_num, SortThread::kKeptChunks);
        ASSERT_EQ(c.bufn_num, 0);
      }
    }
  }
}

class RepetitiveGroups : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_ds_ssort(0, 2000, &settings_), 75); }
  DsSettings settings_;
};

// Blind limits of 0, a tenth of the text, and the whole text.
TEST_F(RepetitiveGroups, DeepSortMatchesReference) {
  check_groups(deep_sort, "deep_sort", {1 << 30, 10, 1});
}

TEST_F(RepetitiveGroups, BlindSortMatchesReference) {
  check_groups(blind_ssort, "blind_ssort", {2000});
}

// The trie's worst case: all suffixes of one long run, each one extending the last.
TEST_F(RepetitiveGroups, BlindSortOfRuns) {
  std::mt19937 rng(5);
  for (const Bytes& t : {Bytes(30000, 'a'), periodic(rng, 30000, 2, 2), Bytes(30000, 0)}) {
    SorterText st(t, settings_);
    const std::vector<Int32> expected = reference_sa(t);
    std::vector<Int32> a(t.size());
    for (size_t i = 0; i < a.size(); i++) a[i] = static_cast<Int32>(i);
    blind_ssort(st.c(), a.data(), static_cast<Int32>(a.size()), 0);
    ASSERT_EQ(a, expected) << "text starting with " << int(t[0]) << ", " << int(t[1]);
  }
}

// A run remembered on one text is not used on the next, even in the same buffer.
TEST_F(RepetitiveGroups, RunsAreForgottenOnANewText) {
  std::mt19937 rng(6);
  const Bytes first = periodic(rng, 5000, 3, 3);
  Bytes second = first;
  for (size_t i = 2000; i < second.size(); i += 701) second[i] = 'z';
  Bytes buf(first.size() + static_cast<size_t>(deep_shallow::compute_overshoot(settings_)), 0);
  StageRun stage(buf.data(), nullptr, static_cast<Int32>(first.size()), settings_);
  SortThread& c = stage.thread();
  c.set.Blind_sort_ratio = 50;
  const Bytes* order[] = {&first, &second, &first};
  for (const Bytes* t : order) {
    std::copy(t->begin(), t->end(), buf.begin());
    for (auto sort : {deep_sort, blind_ssort}) {
      std::vector<Int32> a(t->size());
      for (size_t i = 0; i < a.size(); i++) a[i] = static_cast<Int32>(i);
      sort(c, a.data(), static_cast<Int32>(a.size()), 0);
      ASSERT_EQ(a, reference_sa(*t));
    }
  }
}

// ---- the comparison ----

// The run-aware comparison gives the plain comparison's sign and Cmp_done on every pair,
// while the run it remembers changes: comparisons against a fixed pivot as in a partition,
// and random pairs, also at depths that run past the end of the text.
TEST(RepetitiveCompare, SameResultAsThePlainComparison) {
  std::mt19937 rng(7);
  for (const auto& [name, t] : texts()) {
    SorterText st(t);
    SortThread& c = st.c();
    forget_runs(c);
    const Int32 n = c.Text_size;
    for (int round = 0; round < 60; round++) {
      const Int32 depth = round % 4 == 3 ? static_cast<Int32>(rng() % 40) : 0;
      const Int32 pivot = static_cast<Int32>(rng() % n);
      for (int k = 0; k < 150; k++) {
        Int32 p = static_cast<Int32>(rng() % n);
        if (k % 3 == 0) p = std::max<Int32>(0, std::min<Int32>(n - 1, pivot + k - 75));
        Int32 q = round % 2 ? static_cast<Int32>(rng() % n) : pivot;
        UChar* b1 = c.Text + depth + p;
        UChar* b2 = c.Text + depth + q;
        const Int32 want = cmp_unrolled_lcp(c, b1, b2);
        const Int32 want_done = c.Cmp_done;
        const Int32 got = cmp_runs_lcp(c, b1, b2);
        ASSERT_EQ((got > 0) - (got < 0), (want > 0) - (want < 0))
            << name << ": " << p << " against " << q << " at depth " << depth;
        ASSERT_EQ(c.Cmp_done, want_done)
            << name << ": " << p << " against " << q << " at depth " << depth;
      }
    }
  }
}

// What a comparison against a pivot leaves behind is not combined with comparisons on the next
// text: there the suffix at 10 agrees with the pivot for long, as the one at 0 did before,
// which must not be taken for a period 10 at the start.
TEST(RepetitiveCompare, NothingCarriesOverToTheNextText) {
  std::mt19937 rng(8);
  Bytes first = random_text(rng, 2000, 4), second = random_text(rng, 2000, 4);
  std::copy(first.begin(), first.begin() + 300, first.begin() + 500);
  std::copy(second.begin() + 10, second.begin() + 110, second.begin() + 500);
  const DsSettings s;
  Bytes buf(2000 + static_cast<size_t>(deep_shallow::compute_overshoot(s)), 0);
  StageRun stage(buf.data(), nullptr, 2000, s);
  SortThread& c = stage.thread();
  UChar* const text = c.Text;
  std::copy(first.begin(), first.end(), buf.begin());
  forget_runs(c);
  cmp_runs_lcp(c, text, text + 500);
  EXPECT_GE(c.Cmp_done, 300);
  std::copy(second.begin(), second.end(), buf.begin());
  forget_runs(c);
  cmp_runs_lcp(c, text + 10, text + 500);
  EXPECT_GE(c.Cmp_done, 100);
  for (Int32 p = 0; p < 40; p++) {
    const Int32 want = cmp_unrolled_lcp(c, text + p, text + p + 10);
    const Int32 want_done = c.Cmp_done;
    const Int32 got = cmp_runs_lcp(c, text + p, text + p + 10);
    ASSERT_EQ((got > 0) - (got < 0), (want > 0) - (want < 0)) << p;
    ASSERT_EQ(c.Cmp_done, want_done) << p;
  }
}

}  // namespace
