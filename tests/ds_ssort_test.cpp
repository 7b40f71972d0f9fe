// ds_ssort against a naive suffix sort over many generated texts and every kind of setting,
// plus the driver's edge cases, its statistics output and its fatal paths.
#include "deep_shallow/ds_ssort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "sorter_test_util.h"

namespace {

// ---- texts ----

// A random block repeated with a few point mutations per copy: groups that agree far past the
// shallow limit, found again at many distances, which is what the anchors are for.
Bytes repeated_block(std::mt19937& rng, size_t block, size_t copies, int sigma,
                     unsigned mutations) {
  Bytes b = random_text(rng, block, sigma);
  Bytes t;
  for (size_t k = 0; k < copies; k++) {
    Bytes c = b;
    for (unsigned m = 0; m < mutations; m++)
      c[rng() % c.size()] = static_cast<UChar>('a' + rng() % sigma);
    if (rng() % 2) c.resize(c.size() - rng() % 50);  // shifts the copies against the segments
    t.insert(t.end(), c.begin(), c.end());
  }
  return t;
}

// Runs of short periodic patterns whose lengths straddle the shallow limit, separated by a
// few random bytes: suffixes and their anchors then lie in one small bucket.
Bytes periodic_runs(std::mt19937& rng, int pieces, int min_len, int max_len) {
  const int sigma = 2 + static_cast<int>(rng() % 3);
  std::vector<Bytes> patterns;
  for (int q = 0; q < 3; q++) patterns.push_back(random_text(rng, 1 + rng() % 3, sigma));
  Bytes t;
  for (int q = 0; q < pieces; q++) {
    const Bytes& p = patterns[rng() % patterns.size()];
    int len = min_len + static_cast<int>(rng() % static_cast<unsigned>(max_len - min_len));
    for (int i = 0; i < len; i++) t.push_back(p[static_cast<size_t>(i) % p.size()]);
    for (unsigned s = rng() % 3; s > 0; s--) t.push_back(static_cast<UChar>('a' + rng() % 4));
  }
  return t;
}

// Letters with long runs of zero bytes inside and a short zero run at the end.
Bytes zero_runs(std::mt19937& rng, size_t n) {
  Bytes t = random_text(rng, n, 3, 1);
  for (int r = 0; r < 6; r++) {
    size_t len = 30 + rng() % 300, p = rng() % n;
    for (size_t i = p; i < p + len && i < n; i++) t[i] = 0;
  }
  for (size_t i = n - rng() % 4; i < n; i++) t[i] = 0;
  return t;
}

typedef std::vector<std::pair<std::string, Bytes>> TextSet;

// The texts every settings variant is checked on. Fixed seeds: failures reproduce.
const TextSet& all_texts() {
  static const TextSet texts = [] {
    TextSet s;
    std::mt19937 rng(20240611);
    auto add = [&s](std::string name, Bytes t) { s.emplace_back(std::move(name), std::move(t)); };
    add("one byte", Bytes{'x'});
    add("one zero byte", Bytes{0});
    add("two bytes", Bytes{'b', 'a'});
    add("four equal bytes", Bytes(4, 'q'));
    for (int sigma : {1, 2, 4, 20, 256})
      for (size_t n : {3, 17, 200, 3000})
        add("random sigma " + std::to_string(sigma) + " n " + std::to_string(n),
            random_text(rng, n, sigma, sigma == 256 ? 0 : 'a'));
    add("random sigma 4 n 60000", random_text(rng, 60000, 4));
    add("random sigma 256 n 60000", random_text(rng, 60000, 256, 0));
    add("zeros only", Bytes(700, 0));
    {
      Bytes t = random_text(rng, 2000, 3, 0);  // zero bytes inside
      t.insert(t.end(), 5, 0);                 // and at the end
      add("zero bytes inside and at the end", t);
    }
    add("zero runs", zero_runs(rng, 5000));
    for (size_t period : {1, 2, 3, 7, 64, 301})
      add("periodic " + std::to_string(period), periodic_text(rng, 4000, period, 3));
    add("fibonacci", fibonacci_text(6000));
    add("repeated block dna", repeated_block(rng, 2500, 8, 4, 3));
    add("repeated block protein", repeated_block(rng, 1200, 12, 20, 2));
    add("repeated block binary", repeated_block(rng, 700, 20, 2, 1));
    add("repeated short block", repeated_block(rng, 180, 60, 4, 1));
    for (int k = 0; k < 3; k++) add("periodic runs short", periodic_runs(rng, 60, 30, 80));
    for (int k = 0; k < 3; k++) add("periodic runs long", periodic_runs(rng, 40, 110, 190));
    add("periodic runs longest", periodic_runs(rng, 30, 500, 700));
    return s;
  }();
  return texts;
}

// Text k of the random texts the variants are checked on.
Bytes variant_random_text(std::mt19937& rng, int k) {
  Bytes t;
  switch (k % 4) {
    case 0:
      t = random_text(rng, 1 + rng() % 4000, 1 + static_cast<int>(rng() % 6));
      break;
    case 1:
      t = repeated_block(rng, 100 + rng() % 900, 2 + rng() % 6, 2 + static_cast<int>(rng() % 3),
                         static_cast<unsigned>(rng() % 4));
      break;
    case 2:
      t = periodic_runs(rng, 20 + static_cast<int>(rng() % 30), 20, 200);
      break;
    default:
      t = zero_runs(rng, 400 + rng() % 3000);
  }
  return t;
}

// ---- settings variants ----

struct Variant {
  const char* name;
  int adist, bs_ratio;  // the arguments of init_ds_ssort
  int word_size, mk_qs_thresh;
  int max_pseudo_offset, update_anchor_ranks, b2g_ratio;
  int shallow_limit;  // 0: as init_ds_ssort sets it
};

const Variant kVariants[] = {
    {"program", 500, 2000, 4, 20, 0, 0, 1000, 0},
    {"no_anchors_ratio1", 0, 1, 4, 20, 0, 0, 1000, 0},
    {"adist100_ratio1", 100, 1, 4, 20, 0, 0, 1000, 0},
    {"adist100_word1", 100, 2000, 1, 20, 0, 0, 1000, 0},
    {"adist100_word2", 100, 2000, 2, 20, 0, 0, 1000, 0},
    {"adist101_word4", 101, 2000, 4, 20, 0, 0, 1000, 0},  // limit 151: not 2 + 4k
    {"adist103_word2_thresh30", 103, 1, 2, 30, 0, 0, 1000, 0},
    {"adist500_word2", 500, 2000, 2, 20, 0, 0, 1000, 0},
    {"adist65535", 65535, 1, 4, 20, 0, 0, 1000, 0},
    {"thresh0", 100, 2000, 4, 0, 0, 0, 1000, 0},
    {"thresh30", 100, 2000, 4, 30, 0, 0, 1000, 0},
    {"pseudo_no_update", 100, 2000, 4, 20, 60, 0, 1000, 0},
    {"pseudo_update", 100, 2000, 4, 20, 60, 1, 1000, 0},
    {"pseudo_update_b2g2", 101, 1, 4, 20, 120, 1, 2, 0},
    {"pseudo_no_anchors", 0, 2000, 2, 10, 40, 0, 3, 0},
    {"limit2", 0, 2000, 4, 30, 0, 0, 1000, 2},  // refused by the settings check; still sorts
    {"limit3_thresh30", 0, 2000, 4, 30, 0, 0, 1000, 3},
    {"limit5_word1", 100, 1, 1, 30, 0, 0, 1000, 5},
    {"limit17_word4_pseudo", 100, 2000, 4, 30, 10, 1, 4, 17},
};

DsSettings settings_of(const Variant& v) {
  DsSettings s;
  EXPECT_GT(init_ds_ssort(v.adist, v.bs_ratio, &s), 0) << v.name;
  s._ds_Word_size = v.word_size;
  s.Mk_qs_thresh = v.mk_qs_thresh;
  s.Max_pseudo_anchor_offset = v.max_pseudo_offset;
  s.Update_anchor_ranks = v.update_anchor_ranks;
  s.B2g_ratio = v.b2g_ratio;
  if (v.shallow_limit) s.Shallow_limit = v.shallow_limit;
  return s;
}

// Every variant on every thread count; with threads, the sort is split into small tasks.
class DsSsortVariant : public ::testing::TestWithParam<std::tuple<Variant, int>> {
 protected:
  void SetUp() override {
    settings_ = on_threads(settings_of(std::get<0>(GetParam())), std::get<1>(GetParam()));
  }
  DsSettings settings_;
};

// The reference of the variant tests: prefix doubling, which (unlike the naive sort) takes
// no time proportional to the common prefixes, so that the many variants stay quick under
// the sanitizers. It is checked against the naive sort here, once.
TEST(DsSsortReference, DoublingEqualsNaiveSort) {
  for (const auto& [name, t] : all_texts())
    ASSERT_EQ(doubling_suffix_array(t), naive_suffix_array(t)) << name;
  std::mt19937 rng(99);
  for (int k = 0; k < 40; k++) {
    const Bytes t = variant_random_text(rng, k);
    ASSERT_EQ(doubling_suffix_array(t), naive_suffix_array(t)) << "text " << k;
  }
}

TEST_P(DsSsortVariant, MatchesNaiveSuffixSort) {
  for (const auto& [name, t] : all_texts()) {
    ASSERT_EQ(ds_suffix_array(t, settings_), doubling_suffix_array(t))
        << name << ", n = " << t.size();
  }
}

TEST_P(DsSsortVariant, MatchesNaiveSuffixSortOnRandomTexts) {
  std::mt19937 rng(99);
  for (int k = 0; k < 40; k++) {
    const Bytes t = variant_random_text(rng, k);
    ASSERT_EQ(ds_suffix_array(t, settings_), doubling_suffix_array(t))
        << "text " << k << ", n = " << t.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, DsSsortVariant,
                         ::testing::Combine(::testing::ValuesIn(kVariants),
                                            ::testing::ValuesIn(kSorterThreadCounts)),
                         [](const ::testing::TestParamInfo<std::tuple<Variant, int>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "threads";
                         });

// Texts large enough that rows are sorted in parallel at the default thresholds, and large
// buckets split into tasks: all buckets tiny (256 letters), a few large ones (4 letters),
// repeats (anchors across tasks and rows), one giant bucket (one byte, period 2), zero bytes.
TEST(DsSsortThreads, LargeTextsMatchReferenceOnEveryThreadCount) {
  std::mt19937 rng(4711);
  TextSet texts = {{"random sigma 256", random_text(rng, 200000, 256, 0)},
                   {"random sigma 4", random_text(rng, 300000, 4)},
                   {"repeated block dna", repeated_block(rng, 5000, 40, 4, 5)},
                   {"repeated block protein", repeated_block(rng, 3000, 60, 20, 3)},
                   {"one repeated byte", Bytes(150000, 'a')},
                   {"periodic 2", periodic_text(rng, 150000, 2, 2)},
                   {"fibonacci", fibonacci_text(150000)},
                   {"zero runs", zero_runs(rng, 200000)}};
  for (const auto& [name, t] : texts) {
    const std::vector<Int32> expected = doubling_suffix_array(t);
    for (int threads : kSorterThreadCounts) {
      ASSERT_EQ(ds_suffix_array(t, on_threads(init_settings(500, 2000), threads, false)), expected)
          << name << ", " << threads << " threads";
    }
  }
}

// The statistics count every thread's work: tasks are subtrees of the one quicksort, so the
// groups that reach helped sort are the same whatever the split.
TEST(DsSsortThreads, CountersAddUpOverTheThreads) {
  std::mt19937 rng(8);
  const Bytes t = repeated_block(rng, 2000, 30, 4, 2);
  Int32 alone = -1;
  for (int threads : kSorterThreadCounts) {
    KeptSort sorted(t, on_threads(DsSettings(), threads));
    ASSERT_EQ(sorted.sa, naive_suffix_array(t));
    const Int32 calls = sorted.run().counters.helped_sort;
    if (alone < 0) alone = calls;
    EXPECT_GT(calls, 0);
    EXPECT_EQ(calls, alone) << threads << " threads";
  }
}

// The repeat texts really take the anchor paths: forward, backward and pseudo-anchors.
TEST(DsSsortAnchors, RepeatsAreSortedThroughAnchors) {
  std::mt19937 rng(5);
  const Bytes t = repeated_block(rng, 3000, 10, 4, 2);
  const std::vector<Int32> expected = naive_suffix_array(t);
  typedef Int32 deep_shallow::SorterCounters::*Counter;
  using deep_shallow::SorterCounters;
  struct Case {
    Variant v;
    Counter counter, counter2;
  } cases[] = {
      {{"program", 500, 2000, 4, 20, 0, 0, 1000, 0},
       &SorterCounters::anchor_sort_forw,
       &SorterCounters::anchor_sort_backw},
      {{"pseudo", 0, 2000, 4, 20, 100, 0, 1000, 0},
       &SorterCounters::pseudo_anchor_sort_forw,
       &SorterCounters::pseudo_anchor_sort_forw},
  };
  for (const Case& c : cases) {
    KeptSort sorted(t, settings_of(c.v));
    const SorterCounters& k = sorted.run().counters;
    EXPECT_EQ(sorted.sa, expected) << c.v.name;
    EXPECT_GT(k.helped_sort, 0) << c.v.name;
    EXPECT_GT(k.*c.counter, 0) << c.v.name;
    EXPECT_GT(k.*c.counter2, 0) << c.v.name;
  }
}

// A suffix near the end whose shifted counterpart would start past the text must not be
// sorted through a (pseudo-)anchor: the group "1 2 0..." includes the last two bytes "1 2",
// whose shift by 2 or more leaves the text.
TEST(DsSsortAnchors, ShiftPastTheTextIsNotUsed) {
  std::mt19937 rng(3);
  std::string s;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 300; j++) s += static_cast<char>(1 + rng() % 3);
    s += std::string("\1\2") + std::string(60, '\0');
  }
  for (int i = 0; i < 201; i++) {
    s += std::string("\2\0\3", 3);
    for (int j = 0; j < 5; j++) s += static_cast<char>(1 + rng() % 3);
  }
  for (int j = 0; j < 1500; j++) s += static_cast<char>(1 + rng() % 3);
  s += "\1\2";
  const Bytes t(s.begin(), s.end());
  for (int adist : {0, 100}) {
    const DsSettings s = settings_of({"pseudo", adist, 2000, 4, 20, 40, 1, 50, 0});
    EXPECT_EQ(ds_suffix_array(t, s), naive_suffix_array(t)) << "adist " << adist;
  }
}

// The quicksort hands its undecided groups over at depth 2 + 4k >= the limit (154 for a limit
// of 151); the insertion sort's ties must agree that far too, or an anchor found in the bucket
// being sorted can point into a group of that bucket that is not sorted yet.
TEST(DsSsortTies, InsertionSortAndQuicksortTieAtTheSameDepth) {
  const Variant variants[] = {{"adist101_word4", 101, 2000, 4, 30, 0, 0, 1000, 0},
                              {"adist102_word4", 102, 2000, 4, 10, 0, 0, 1000, 0},
                              {"adist103_word2", 103, 2000, 2, 30, 0, 0, 1000, 0}};
  for (const Variant& v : variants) {
    std::mt19937 rng(1);
    const DsSettings s = settings_of(v);
    for (int k = 0; k < 60; k++) {
      const Bytes t = periodic_runs(rng, 60, 130, 180);
      ASSERT_EQ(ds_suffix_array(t, s), naive_suffix_array(t)) << v.name << ", text " << k;
    }
  }
}

// Insertion sort of the bucket "ab" = {"ab 0^600 d", "ab 0^550 c", "ab 0^560 b", and the last
// suffix "ab"}: the differences past the limit (550) make it compare "ab" at the end of the
// text again from byte 560, where a full 16-byte block would end one byte past the overshoot.
// The sanitizer build checks that nothing is read there.
TEST(DsSsortTies, InsertionSortStaysInsideTheOvershoot) {
  ASSERT_EQ(init_ds_ssort(500, 2000), 575);
  auto run = [](size_t zeros, char end) {
    return "ab" + std::string(zeros, '\0') + end + std::string(300, 'b');
  };
  const std::string s =
      std::string(300, 'b') + run(600, 'd') + run(550, 'c') + run(560, 'b') + "ab";
  const Bytes t(s.begin(), s.end());
  EXPECT_EQ(ds_suffix_array(t), naive_suffix_array(t));
}

// Buckets of more than 65536 suffixes: the quicksort then partitions through a copy of the
// keys, for every key width, also across all-equal levels (the repeated block).
TEST(DsSsortLargeBuckets, MatchNaiveSuffixSort) {
  std::mt19937 rng(21);
  const TextSet texts = {{"random binary", random_text(rng, 270000, 2)},
                         {"repeated binary block", repeated_block(rng, 1000, 270, 2, 3)}};
  for (const auto& [name, t] : texts) {
    const std::vector<Int32> expected = naive_suffix_array(t);
    for (int word : {1, 2, 4}) {
      DsSettings s;
      s._ds_Word_size = word;
      ASSERT_EQ(ds_suffix_array(t, s), expected) << name << ", word size " << word;
    }
  }
}

// ---- sorts side by side ----

// Two sorts at once in one process, each with its own settings and threads, over and over:
// each gives its own text's suffix array.
TEST(DsSsortConcurrency, TwoSortsAtOnceOnTwoThreads) {
  std::mt19937 rng(31);
  const Bytes texts[2] = {repeated_block(rng, 3000, 20, 4, 3), periodic_runs(rng, 60, 100, 700)};
  const DsSettings settings[2] = {
      on_threads(settings_of({"pseudo_update", 100, 2000, 4, 20, 60, 1, 1000, 0}), 3),
      settings_of({"adist101_word2", 101, 30, 2, 10, 0, 0, 1000, 0})};
  const std::vector<Int32> expected[2] = {doubling_suffix_array(texts[0]),
                                          doubling_suffix_array(texts[1])};
  bool ok[2] = {true, true};
  std::vector<std::thread> sorts;
  for (int k = 0; k < 2; k++)
    sorts.emplace_back([&, k] {
      for (int round = 0; round < 6; round++)
        if (ds_suffix_array(texts[k], settings[k]) != expected[k]) ok[k] = false;
    });
  for (std::thread& t : sorts) t.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
}

// Nothing of one sort is left for the next: the same sort again finds the same anchors
// (also through the buckets ranked for pseudo-anchors) and counts the same.
TEST(DsSsortConcurrency, EverySortStartsAfresh) {
  std::mt19937 rng(32);
  const Bytes t = repeated_block(rng, 2000, 12, 4, 2);
  const DsSettings s = settings_of({"pseudo_update", 100, 2000, 4, 20, 60, 1, 1000, 0});
  KeptSort first(t, s);
  ASSERT_EQ(first.sa, naive_suffix_array(t));
  for (int round = 0; round < 2; round++) {
    KeptSort again(t, s);
    EXPECT_EQ(again.sa, first.sa);
    const deep_shallow::SorterCounters &a = first.run().counters, &b = again.run().counters;
    EXPECT_GT(a.anchor_sort_forw, 0);
    EXPECT_EQ(b.helped_sort, a.helped_sort);
    EXPECT_EQ(b.anchor_sort_forw, a.anchor_sort_forw);
    EXPECT_EQ(b.anchor_sort_backw, a.anchor_sort_backw);
    EXPECT_EQ(b.pseudo_anchor_sort_forw, a.pseudo_anchor_sort_forw);
    EXPECT_EQ(b.deep_sort, a.deep_sort);
  }
}

// ---- driver edge cases ----

class DsSsortDriver : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_ds_ssort(500, 2000), 575); }
};

TEST_F(DsSsortDriver, SingleByte) {
  for (UChar c : {UChar(0), UChar('a'), UChar(255)}) {
    KeptSort sorted(Bytes{c});
    EXPECT_EQ(sorted.sa, std::vector<Int32>{0});
    EXPECT_EQ(sorted.run().Anchor_num, 2);
  }
}

TEST_F(DsSsortDriver, EqualBytesArePlacedByTheScansAlone) {
  DsSettings s;
  s._ds_Verbose = 1;
  ::testing::internal::CaptureStderr();
  std::vector<Int32> sa = ds_suffix_array(Bytes(4, 'q'), s);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sa, (std::vector<Int32>{3, 2, 1, 0}));
  EXPECT_EQ(err.substr(0, err.find('\n') + 1), "\t 4 pointers, 0 sorted, 4 scanned\n");
}

TEST_F(DsSsortDriver, EmptyTextIsLeftAlone) {
  Bytes buf(600, 0xA5);
  Int32 p = -7;
  EXPECT_EQ(ds_ssort(buf.data(), &p, 0, DsSettings()), DS_OK);
  EXPECT_EQ(p, -7);
  EXPECT_EQ(buf, Bytes(600, 0xA5));
}

TEST_F(DsSsortDriver, ZeroesTheOvershootAndFlagsEveryBucket) {
  std::mt19937 rng(11);
  const Bytes t = random_text(rng, 5000, 7, 0);
  const Int32 n = static_cast<Int32>(t.size());
  KeptSort sorted(t);
  const Int32* ftab = sorted.run().ftab;
  EXPECT_EQ(sorted.sa, naive_suffix_array(t));
  EXPECT_EQ(sorted.buf.size(), t.size() + 575);
  EXPECT_EQ(std::count(sorted.buf.begin() + n, sorted.buf.end(), 0), 575);

  // With the flag cleared, ftab[sb] is still the first index of small bucket sb.
  std::vector<Int32> first(65537, 0);
  for (Int32 i = 0; i < n; i++) first[(t[i] << 8) | (i + 1 < n ? t[i + 1] : 0)]++;
  Int32 sum = 0;
  for (int sb = 0; sb <= 65536; sb++) std::swap(first[sb], sum), sum += first[sb];
  for (int sb = 0; sb < 65536; sb++) {
    ASSERT_TRUE(ftab[sb] & BUCKET_SORTED_FLAG) << sb;
    ASSERT_EQ(static_cast<Int32>(ftab[sb] & CLEAR_SORTED_FLAG), first[sb]) << sb;
  }
  EXPECT_EQ(ftab[65536], n);
}

TEST_F(DsSsortDriver, BigBucketsRunFromTheSmallest) {
  std::mt19937 rng(12);
  Bytes t = random_text(rng, 3000, 40, 'A');
  t.insert(t.end(), 500, 'Q');
  KeptSort sorted(t);
  const Int32* ftab = sorted.run().ftab;
  std::vector<Int32> order(sorted.run().runningOrder, sorted.run().runningOrder + 256);
  std::vector<Int32> sorted_order = order;
  std::sort(sorted_order.begin(), sorted_order.end());
  for (int c = 0; c < 256; c++) ASSERT_EQ(sorted_order[c], c);
  auto size = [ftab](Int32 c) {
    return (ftab[(c + 1) << 8] & CLEAR_SORTED_FLAG) - (ftab[c << 8] & CLEAR_SORTED_FLAG);
  };
  for (int i = 1; i < 256; i++) EXPECT_LE(size(order[i - 1]), size(order[i])) << i;
  EXPECT_EQ(order[255], 'Q');
}

TEST_F(DsSsortDriver, NoAnchorArraysWithoutAnchorDistance) {
  DsSettings s;
  ASSERT_EQ(init_ds_ssort(0, 2000, &s), 75);
  std::mt19937 rng(13);
  const Bytes t = repeated_block(rng, 300, 5, 3, 1);
  KeptSort sorted(t, s);
  EXPECT_EQ(sorted.sa, naive_suffix_array(t));
  EXPECT_EQ(sorted.run().Anchor_num, 0);
  EXPECT_EQ(sorted.run().Anchor_rank, nullptr);
  EXPECT_EQ(sorted.run().Anchor_offset, nullptr);
}

// ---- statistics output ----

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sorts t with the given verbosity into *sorted; returns what the sort wrote.
std::string captured_run(std::unique_ptr<KeptSort>* sorted, const Bytes& t, int verbose,
                         DsSettings s = DsSettings()) {
  s._ds_Verbose = verbose;
  ::testing::internal::CaptureStderr();
  sorted->reset(new KeptSort(t, s));
  return ::testing::internal::GetCapturedStderr();
}

std::string statistics(Int32 n, Int32 sorted, const deep_shallow::SorterCounters& k) {
  char buf[512];
  snprintf(buf, sizeof buf,
           "\t %d pointers, %d sorted, %d scanned\n\t %d calls to helped_sort\n"
           "\t %d calls to anchor_sort (forward)\n\t %d calls to anchor_sort (backward)\n"
           "\t %d calls to pseudo_anchor_sort (forward)\n\t %d calls to deep_sort\n",
           n, sorted, n - sorted, k.helped_sort, k.anchor_sort_forw, k.anchor_sort_backw,
           k.pseudo_anchor_sort_forw, k.deep_sort);
  return buf;
}

TEST_F(DsSsortDriver, VerboseZeroPrintsNothing) {
  std::mt19937 rng(14);
  std::unique_ptr<KeptSort> sorted;
  EXPECT_EQ(captured_run(&sorted, repeated_block(rng, 1000, 4, 4, 1), 0), "");
}

TEST_F(DsSsortDriver, VerboseOnePrintsTheStatistics) {
  std::mt19937 rng(15);
  const Bytes t = repeated_block(rng, 1000, 4, 4, 1);
  std::unique_ptr<KeptSort> kept;
  std::string err = captured_run(&kept, t, 1);
  std::vector<std::string> lines = lines_of(err);
  ASSERT_EQ(lines.size(), 6u) << err;
  int n = 0, sorted = 0, scanned = 0;
  ASSERT_EQ(
      sscanf(lines[0].c_str(), "\t %d pointers, %d sorted, %d scanned", &n, &sorted, &scanned), 3);
  EXPECT_EQ(n, static_cast<int>(t.size()));
  EXPECT_GT(sorted, 0);
  EXPECT_EQ(err, statistics(n, sorted, kept->run().counters));
}

TEST_F(DsSsortDriver, VerboseThreeTracesBucketsAndSorts) {
  std::mt19937 rng(16);
  const Bytes t = random_text(rng, 4000, 5, 'a');
  std::unique_ptr<KeptSort> sorted;
  std::vector<std::string> lines = lines_of(captured_run(&sorted, t, 3));
  ASSERT_GE(lines.size(), 256u + 6u);
  const Int32* ftab = sorted->run().ftab;
  const Int32* runningOrder = sorted->run().runningOrder;

  size_t k = 0;
  int done = 0;
  for (int i = 0; i < 256; i++) {
    const int ss = runningOrder[i];
    char expect[64];
    snprintf(expect, sizeof expect, "group %3d;  size %d", ss,
             (ftab[(ss + 1) << 8] & CLEAR_SORTED_FLAG) - (ftab[ss << 8] & CLEAR_SORTED_FLAG));
    ASSERT_EQ(lines[k++], expect);
    // Then one line per small bucket of this row that is sorted by comparison.
    unsigned c1, c2;
    int d, size;
    while (k < lines.size() && sscanf(lines[k].c_str(), "sorting [%x, %x], done %d this %d", &c1,
                                      &c2, &d, &size) == 4) {
      EXPECT_EQ(static_cast<int>(c1), ss);
      EXPECT_NE(static_cast<int>(c2), ss);
      const int sb = (ss << 8) | static_cast<int>(c2);
      EXPECT_EQ(size, static_cast<int>((ftab[sb + 1] & CLEAR_SORTED_FLAG) -
                                       (ftab[sb] & CLEAR_SORTED_FLAG)));
      EXPECT_GE(size, 2);
      EXPECT_EQ(d, done);
      done += size;
      k++;
    }
  }
  EXPECT_GT(done, 0);
  std::string tail;
  for (; k < lines.size(); k++) tail += lines[k] + "\n";
  EXPECT_EQ(tail, statistics(static_cast<Int32>(t.size()), done, sorted->run().counters));
}

// With threads the buckets are sorted ahead of the walk, but the trace and the "sorted" count
// are the walk's (the other counters depend on which anchors the threads found in time).
TEST_F(DsSsortDriver, VerboseTraceIsTheSameOnEveryThreadCount) {
  std::mt19937 rng(16);
  const Bytes t = repeated_block(rng, 3000, 6, 5, 2);
  std::vector<std::string> alone;
  for (int threads : kSorterThreadCounts) {
    std::unique_ptr<KeptSort> sorted;
    std::vector<std::string> lines =
        lines_of(captured_run(&sorted, t, 3, on_threads(DsSettings(), threads)));
    ASSERT_GE(lines.size(), 256u + 6u);
    lines.resize(lines.size() - 5);  // up to the "pointers, sorted, scanned" line
    if (threads == 1)
      alone = lines;
    else
      EXPECT_EQ(lines, alone) << threads << " threads";
  }
}

// ---- failures ----

// Each failure is a status with its reason on standard error, on every thread count.
TEST(DsSsortFailure, WordSizeThreeStopsAtTheFirstSort) {
  std::mt19937 rng(17);
  const Bytes t = random_text(rng, 1000, 4);
  for (int threads : kSorterThreadCounts) {
    DsSettings s = on_threads(DsSettings(), threads);
    s._ds_Word_size = 3;
    Bytes buf = sorter_buffer(t, s);
    std::vector<Int32> sa(t.size());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ds_ssort(buf.data(), sa.data(), static_cast<Int32>(t.size()), s), DS_BAD_SETTINGS);
    // Every thread that meets it says so, each once.
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string msg = "Invalid word size for mkqs (3) (shallow_sort)\n";
    EXPECT_FALSE(err.empty());
    for (size_t i = 0; i < err.size(); i += msg.size()) EXPECT_EQ(err.substr(i, msg.size()), msg);
    // A caller that words the failure itself hears nothing from the sort.
    DsSettings quiet = s;
    quiet.messages = false;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ds_ssort(buf.data(), sa.data(), static_cast<Int32>(t.size()), quiet),
              DS_BAD_SETTINGS);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Nothing to sort by comparison: the illegal size goes unnoticed.
    EXPECT_EQ(ds_suffix_array(Bytes(50, 'z'), s), naive_suffix_array(Bytes(50, 'z')));
  }
}

TEST(DsSsortFailure, TextOfTwoToThe30BytesIsRefused) {
  Bytes buf(16, 'a');
  Int32 p[4];
  for (Int32 n : {1 << 30, -1}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ds_ssort(buf.data(), p, n, DsSettings()), DS_BAD_LENGTH);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("out of range for ds_ssort"),
              std::string::npos);
  }
}

TEST(DsSsortFailure, IllegalSettingsAreRefusedBeforeSorting) {
  struct Case {
    const char* name;
    void (*change)(DsSettings&);
    const char* message;
  } cases[] = {
      {"threshold 31", [](DsSettings& s) { s.Mk_qs_thresh = 31; },
       "Illegal Mk_qs_thresh parameter!\n"},
      {"anchor distance 65536", [](DsSettings& s) { s.Anchor_dist = 65536; },
       "Anchor distance must be less than 65536\n"},
      {"negative anchor distance", [](DsSettings& s) { s.Anchor_dist = -1; },
       "Anchor distance must be 0 or greater than 99\n"},
      {"limit 1", [](DsSettings& s) { s.Shallow_limit = 1; }, "Illegal limit for shallow sort\n"},
      {"ratio 0", [](DsSettings& s) { s.Blind_sort_ratio = 0; },
       "blind_sort ratio must be greater than 0!\n"},
      {"no threads", [](DsSettings& s) { s.threads = 0; },
       "Thread count must be at least 1 (ds_ssort)\n"},
  };
  const Bytes t(100, 'a');
  for (const Case& c : cases) {
    DsSettings s;
    c.change(s);
    Bytes buf = sorter_buffer(t, DsSettings());
    std::vector<Int32> sa(t.size(), -7);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ds_ssort(buf.data(), sa.data(), 100, s), DS_BAD_SETTINGS) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.name;
    EXPECT_EQ(sa, std::vector<Int32>(t.size(), -7)) << c.name;
  }
}

}  // namespace
