// Helped sort's parts on a real sorter state: the three-way split, sorting a group through a
// sorted bucket, rank look-ups with their anchor updates, and the diagnostics of an
// inconsistent state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "deep_shallow/ds_ssort.h"
#include "sorter_test_util.h"

namespace {

using deep_shallow::DsFailure;
using deep_shallow::general_anchor_sort;
using deep_shallow::get_rank;
using deep_shallow::get_rank_update_anchors;
using deep_shallow::helped_sort;
using deep_shallow::split_group;

Int32 small_bucket(const Bytes& t, Int32 p) {
  return (t[p] << 8) | (p + 1 < static_cast<Int32>(t.size()) ? t[p + 1] : 0);
}

// A text sorted by the driver; afterwards the run's text, Sa and ftab describe it (every
// bucket flagged), which is the state helped sort works on, through the view c. Anchor
// arrays of our own stand in for the freed ones.
class SortedText : public ::testing::Test {
 protected:
  void sort(const Bytes& t) {
    t_ = t;
    sorted_.reset(new KeptSort(t, init_settings(100, 2000)));
    sa_ = sorted_->sa;
    ASSERT_EQ(sa_, naive_suffix_array(t));
    anchor_rank_.assign(static_cast<size_t>(2 + (t.size() - 1) / 100), -1);
    anchor_offset_.assign(anchor_rank_.size(), 100);
    c_.reset(new SortThread(sorted_->run()));
    c_->Anchor_rank = anchor_rank_.data();
    c_->Anchor_offset = anchor_offset_.data();
    c_->Anchor_num = static_cast<Int32>(anchor_rank_.size());
  }
  SortThread& c() { return *c_; }
  // The sorted array as the stages see it.
  const std::vector<Int32>& sa() const { return sorted_->sa; }
  Int32 rank_of(Int32 pos) const {
    return static_cast<Int32>(std::find(sa_.begin(), sa_.end(), pos) - sa_.begin());
  }
  // Positions whose first bytes are prefix, in text order.
  std::vector<Int32> occurrences(const std::string& prefix) const {
    std::vector<Int32> v;
    for (size_t i = 0; i + prefix.size() <= t_.size(); i++)
      if (std::equal(prefix.begin(), prefix.end(), t_.begin() + static_cast<long>(i)))
        v.push_back(static_cast<Int32>(i));
    return v;
  }

  Bytes t_;
  std::unique_ptr<KeptSort> sorted_;
  std::unique_ptr<SortThread> c_;
  std::vector<Int32> sa_;  // a copy of the sorted array
  std::vector<Int32> anchor_rank_;
  std::vector<UInt16> anchor_offset_;
};

// ---- split_group ----

// The window's bytes of a suffix, compared with the pivot's: -1, 0 or 1.
int window_cmp(const UChar* text, Int32 p, Int32 q, int depth, int offset) {
  int r = std::memcmp(text + p + depth, text + q + depth, static_cast<size_t>(offset));
  return (r > 0) - (r < 0);
}

TEST_F(SortedText, SplitGroupPartitionsByTheWindow) {
  std::mt19937 rng(1);
  sort(random_text(rng, 4000, 2));
  for (int k = 0; k < 300; k++) {
    const int n = 1 + static_cast<int>(rng() % 60);
    const int depth = static_cast<int>(rng() % 4), offset = static_cast<int>(rng() % 12);
    std::vector<Int32> a(static_cast<size_t>(n));
    for (auto& p : a) p = static_cast<Int32>(rng() % 3900);
    const Int32 pivot = static_cast<Int32>(rng() % static_cast<unsigned>(n));
    const Int32 pivot_pos = a[pivot];
    std::vector<Int32> before = a;
    int first = -1;
    const Int32 equal = split_group(c(), a.data(), n, depth, offset, pivot, &first);

    std::vector<Int32> sorted_before = before, sorted_after = a;
    std::sort(sorted_before.begin(), sorted_before.end());
    std::sort(sorted_after.begin(), sorted_after.end());
    ASSERT_EQ(sorted_after, sorted_before);
    ASSERT_GE(equal, 1);
    ASSERT_GE(first, 0);
    ASSERT_LE(first + equal, n);
    for (int i = 0; i < n; i++) {
      const int expect = i < first ? -1 : i < first + equal ? 0 : 1;
      ASSERT_EQ(window_cmp(c().Text, a[static_cast<size_t>(i)], pivot_pos, depth, offset), expect)
          << "case " << k << ", element " << i;
    }
  }
}

TEST_F(SortedText, SplitGroupWithoutWindowKeepsTheGroup) {
  sort(Bytes(300, 'a'));
  std::vector<Int32> a = {10, 20, 30, 40};
  int first = -1;
  EXPECT_EQ(split_group(c(), a.data(), 4, 2, 5, 1, &first), 4);  // all agree over the window
  EXPECT_EQ(first, 0);
  first = -1;
  EXPECT_EQ(split_group(c(), a.data(), 4, 2, 0, 3, &first), 4);  // empty window
  EXPECT_EQ(first, 0);
  EXPECT_EQ(a, (std::vector<Int32>{10, 20, 30, 40}));
}

// ---- general_anchor_sort ----

// The group "c a b ...": shifted by 1 they all lie in the sorted bucket "ab".
TEST_F(SortedText, AnchorSortReadsTheOrderOffTheBucket) {
  std::mt19937 rng(2);
  Bytes t = random_text(rng, 5000, 3);
  for (int i = 0; i < 40; i++) {
    size_t p = rng() % 4990;
    t[p] = 'c', t[p + 1] = 'a', t[p + 2] = 'b';
  }
  sort(t);
  std::vector<Int32> group = occurrences("cab");
  ASSERT_GT(group.size(), 10u);
  std::vector<Int32> expected = group;
  std::sort(expected.begin(), expected.end(),
            [this](Int32 p, Int32 q) { return suffix_less(t_, p, q); });
  const std::vector<Int32> sa_before = sa();
  for (size_t anchor = 0; anchor < group.size(); anchor += 7) {
    std::vector<Int32> a = group;
    std::shuffle(a.begin(), a.end(), rng);
    const Int32 anchor_pos = group[anchor] + 1;
    general_anchor_sort(c(), a.data(), static_cast<Int32>(a.size()), anchor_pos,
                        rank_of(anchor_pos), 1);
    EXPECT_EQ(a, expected) << "anchor " << anchor;
    EXPECT_EQ(sa(), sa_before);  // every mark is cleared again
  }
  // A group of one only gets the anchor's position back.
  Int32 single = -1;
  general_anchor_sort(c(), &single, 1, group[0] + 1, rank_of(group[0] + 1), 1);
  EXPECT_EQ(single, group[0]);
}

// A backward anchor: every "ab" preceded by "c" is found at "cab", one position earlier.
TEST_F(SortedText, AnchorSortWithNegativeOffset) {
  std::mt19937 rng(3);
  Bytes t = random_text(rng, 3000, 3);
  sort(t);
  std::vector<Int32> group;
  for (Int32 p : occurrences("cab")) group.push_back(p + 1);
  ASSERT_GT(group.size(), 5u);
  std::vector<Int32> expected = group;
  std::sort(expected.begin(), expected.end(),
            [this](Int32 p, Int32 q) { return suffix_less(t_, p, q); });
  std::vector<Int32> a = group;
  general_anchor_sort(c(), a.data(), static_cast<Int32>(a.size()), group.back() - 1,
                      rank_of(group.back() - 1), -1);
  EXPECT_EQ(a, expected);
}

// The sorter's own faults are reported: the status, with a diagnostic for the sort to write.
void expect_failure(const std::function<void()>& f, const std::string& message) {
  int status = DS_OK;
  std::string said;
  try {
    f();
  } catch (const DsFailure& e) {
    status = e.status;
    said = e.msg;
  }
  EXPECT_EQ(status, DS_INTERNAL_ERROR) << message;
  EXPECT_NE(said.find(message), std::string::npos) << said;
}

TEST_F(SortedText, InconsistentAnchorSortEndsWithADiagnostic) {
  std::mt19937 rng(4);
  sort(random_text(rng, 3000, 3));
  std::vector<Int32> group = occurrences("cab");
  ASSERT_GT(group.size(), 3u);
  const Int32 anchor_pos = group[0] + 1;
  const Int32 anchor_rank = rank_of(anchor_pos);
  // One member whose shift lies in another bucket: the scan reaches both ends of "ab".
  std::vector<Int32> a = group;
  a.push_back(occurrences("cc")[0]);
  expect_failure(
      [&] {
        general_anchor_sort(c(), a.data(), static_cast<Int32>(a.size()), anchor_pos, anchor_rank,
                            1);
      },
      "Group suffixes missing from the anchor's bucket! (general_anchor_sort)\n");
  // The failed scan marked what it found; the next case needs the bucket as it was.
  sort(t_);
  // A rank outside the anchor's bucket.
  expect_failure(
      [&] {
        general_anchor_sort(c(), group.data(), static_cast<Int32>(group.size()), anchor_pos,
                            static_cast<Int32>(t_.size()) + 5, 1);
      },
      "Anchor outside its bucket! (general_anchor_sort)\n");
}

// ---- ranks and anchors ----

TEST_F(SortedText, RankLookUps) {
  std::mt19937 rng(5);
  sort(random_text(rng, 2000, 4));
  for (Int32 pos : {0, 1, 17, 1998, 1999}) EXPECT_EQ(get_rank(c(), pos), rank_of(pos));

  const Int32 pos = 100;
  const Int32 sb = small_bucket(t_, pos);
  c().ftab[sb] &= CLEAR_SORTED_FLAG;
  expect_failure([&] { get_rank(c(), pos); }, "Illegal call to get_rank! (get_rank1)\n");
  expect_failure([&] { get_rank_update_anchors(c(), pos); },
                 "Illegal call to get_rank! (get_rank_update_anchors)\n");
  c().ftab[sb] |= BUCKET_SORTED_FLAG;
  // The position missing from its own sorted bucket.
  c().Sa[rank_of(pos)] = -1;
  expect_failure([&] { get_rank(c(), pos); }, "Illegal call to get_rank! (get_rank2)\n");
  expect_failure([&] { get_rank_update_anchors(c(), pos); },
                 "Position missing from its bucket! (get_rank_update_anchors)\n");
}

TEST_F(SortedText, BucketIsRankedForAnchorsOnce) {
  std::mt19937 rng(6);
  Bytes t = random_text(rng, 3000, 4);
  for (int i = 0; i < 30; i++) {
    size_t p = 50 + rng() % 2900;
    t[p] = 'x', t[p + 1] = 'y';
  }
  sort(t);
  std::vector<Int32> xy = occurrences("xy");
  const Int32 pos = xy[xy.size() / 2];
  EXPECT_EQ(get_rank_update_anchors(c(), pos), rank_of(pos));
  // Each segment holding an "xy" now has the nearest one to its start as its anchor.
  for (size_t seg = 0; seg < anchor_rank_.size(); seg++) {
    Int32 best = -1;
    for (Int32 p : xy)
      if (p / 100 == static_cast<Int32>(seg) && (best < 0 || p < best)) best = p;
    if (best < 0) {
      EXPECT_EQ(anchor_offset_[seg], 100) << seg;
    } else {
      EXPECT_EQ(anchor_offset_[seg], best % 100) << seg;
      EXPECT_EQ(anchor_rank_[seg], rank_of(best)) << seg;
    }
  }
  std::fill(anchor_rank_.begin(), anchor_rank_.end(), -1);
  std::fill(anchor_offset_.begin(), anchor_offset_.end(), 100);
  EXPECT_EQ(get_rank_update_anchors(c(), xy[0]), rank_of(xy[0]));
  EXPECT_EQ(std::count(anchor_offset_.begin(), anchor_offset_.end(), 100),
            static_cast<long>(anchor_offset_.size()));
}

TEST_F(SortedText, SingleSuffixBecomesItsSegmentsAnchor) {
  std::mt19937 rng(7);
  sort(random_text(rng, 1000, 4));
  const Int32 depth = c().set.Shallow_limit;
  helped_sort(c(), c().Sa + rank_of(530), 1, depth);
  EXPECT_EQ(anchor_offset_[5], 30);
  EXPECT_EQ(anchor_rank_[5], rank_of(530));
  helped_sort(c(), c().Sa + rank_of(545), 1, depth);  // farther from the segment's start: no change
  EXPECT_EQ(anchor_offset_[5], 30);
  helped_sort(c(), c().Sa + rank_of(502), 1, depth);
  EXPECT_EQ(anchor_offset_[5], 2);
  EXPECT_EQ(anchor_rank_[5], rank_of(502));
}

// ---- anchors that would shift a suffix past the text ----

// The group "R S 0..." (x inside the text, y the last two bytes) agrees to the limit through
// the zeros after the text. Ranking bucket "0 0" for a pseudo-anchor (group "P Q 0...") gives
// x a forward anchor 2 bytes ahead, but y shifted by 2 is no suffix: that anchor must not be
// used.
TEST(HelpedSortShift, ForwardAnchorPastTheTextIsNotUsed) {
  DsSettings settings = init_settings(100, 2000);
  settings.Max_pseudo_anchor_offset = 10;
  settings.B2g_ratio = 400;
  settings.Update_anchor_ranks = 1;
  const char P = 1, Q = 2, R = 3, S = 4, F = 5;
  std::mt19937 rng(3);
  std::vector<char> pool;
  for (auto [c, w] : {std::pair{P, 2000}, {Q, 2700}, {R, 2500}, {S, 3500}, {F, 3000}})
    pool.insert(pool.end(), static_cast<size_t>(w), c);
  std::shuffle(pool.begin(), pool.end(), rng);
  size_t next = 0;
  std::string s;
  auto filler = [&](size_t k) {
    for (; k > 0; k--) s += pool[next++];
  };
  for (int i = 0; i < 2; i++) {
    filler(150);
    s += {P, Q};
    s += std::string(200, '\0');
  }
  for (int i = 0; i < 801; i++) {  // makes bucket "Q 0" too big for a pseudo-anchor
    s += {Q, '\0'};
    filler(3);
  }
  filler(100);
  while (s.size() % 100 != 10) filler(1);  // x and x + 2 in one anchor segment
  s += {R, S};
  s += std::string(200, '\0');
  filler(pool.size() - next);
  s += {R, S};
  const Bytes t(s.begin(), s.end());

  KeptSort sorted(t, settings);
  EXPECT_EQ(sorted.sa, naive_suffix_array(t));
  EXPECT_GT(sorted.run().counters.pseudo_anchor_sort_forw, 0);
}

}  // namespace
