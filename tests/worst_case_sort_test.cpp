// The sorter on the inputs that make sorting by comparison quadratic (exact copies of a block,
// near-copies, a reference with mutated copies, periodic runs), with the comparison budget
// forced low so that induced sorting finishes every sort that compares deeply, at every
// thread count; and induced sorting on its own. Everything against prefix doubling.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "deep_shallow/ds_ssort.h"
#include "sorter_test_util.h"

namespace {

// Lines of letters over sigma symbols, '\n' after each, the database terminator at the end.
Bytes lines(const std::vector<Bytes>& ls) {
  Bytes t;
  for (const Bytes& l : ls) {
    t.insert(t.end(), l.begin(), l.end());
    t.push_back('\n');
  }
  t.push_back(0);
  return t;
}

Bytes exact_copies(std::mt19937& rng, size_t block, size_t copies, int sigma) {
  return lines(std::vector<Bytes>(copies, random_text(rng, block, sigma)));
}

Bytes near_copies(std::mt19937& rng, size_t block, int mutations) {
  std::vector<Bytes> ls(2, random_text(rng, block, 4));
  for (int m = 0; m < mutations; m++) ls[1][rng() % block] = 'z';
  return lines(ls);
}

// A reference and copies with a substitution every 600 to 1400 letters: they agree past the
// shallow limit between the substitutions.
Bytes population(std::mt19937& rng, size_t block, size_t members) {
  const Bytes ref = random_text(rng, block, 4);
  std::vector<Bytes> ls = {ref};
  for (size_t k = 1; k < members; k++) {
    Bytes g = ref;
    for (size_t p = rng() % 600; p < g.size(); p += 600 + rng() % 800)
      g[p] = static_cast<UChar>('a' + (g[p] - 'a' + 1 + rng() % 3) % 4);
    ls.push_back(g);
  }
  return lines(ls);
}

struct Shape {
  std::string name;
  Bytes text;
  bool deep;  // compared past the shallow limit: a budget of 0 gives out
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> s = [] {
    std::mt19937 rng(20251224);
    std::vector<Shape> v;
    for (size_t block : {700, 3000, 20000}) {
      const std::string b = std::to_string(block);
      v.push_back({"2 copies of " + b, exact_copies(rng, block, 2, 4), true});
      v.push_back({"8 copies of " + b, exact_copies(rng, block, 8, 4), true});
      v.push_back({"2 near-copies of " + b, near_copies(rng, block, 3), true});
      v.push_back({"reference and 5 copies of " + b, population(rng, block, 6), true});
    }
    v.push_back({"2 copies of 5000, binary", exact_copies(rng, 5000, 2, 2), true});
    v.push_back({"2 copies of 5000, bytes", exact_copies(rng, 5000, 2, 256), true});
    v.push_back({"periodic 37", periodic_text(rng, 30000, 37, 4), true});
    // Sorted by the copy scans alone.
    v.push_back({"periodic 1", Bytes(20000, 'a'), false});
    v.push_back({"zeros", Bytes(5000, 0), false});
    v.push_back({"fibonacci", fibonacci_text(20000), true});
    v.push_back({"random", random_text(rng, 30000, 4), false});
    v.push_back({"random bytes", random_text(rng, 30000, 256, 0), false});
    v.push_back({"one byte", Bytes{'q'}, false});
    return v;
  }();
  return s;
}

TEST(InducedSort, MatchesTheReference) {
  std::mt19937 rng(3);
  std::vector<Bytes> texts;
  for (const Shape& s : shapes()) texts.push_back(s.text);
  for (int k = 0; k < 200; k++) {
    const size_t n = 1 + rng() % (k < 100 ? 30 : 3000);
    texts.push_back(random_text(rng, n, 1 + static_cast<int>(rng() % 5), rng() % 2 ? 'a' : 0));
  }
  texts.push_back(Bytes{0, 0, 0});
  texts.push_back(Bytes{255, 0, 255, 0});
  // Blocks of the induction scans: the default, tiny (entries placed by their own block's
  // scan are read again on nearly every step) and a few read ahead on several threads.
  for (const Bytes& t : texts) {
    const std::vector<Int32> expected = doubling_suffix_array(t);
    for (int threads : kSorterThreadCounts) {
      for (Int32 block : {0, 1, 7, 3000}) {
        std::vector<Int32> sa(t.size(), -1);
        ASSERT_TRUE(deep_shallow::induced_sort(t.data(), sa.data(), static_cast<Int32>(t.size()),
                                               threads, block));
        ASSERT_EQ(sa, expected) << "n = " << t.size() << ", " << threads << " threads, block "
                                << block;
      }
    }
  }
}

// The induction scans on threads, block by block: every thread count from 1 to 8; blocks from
// one entry (nearly every entry is placed inside the block being scanned) to a few thousand
// (each block read and written in several pieces); alphabets of 1 to 256 symbols; texts
// whose reduced strings recurse (copies of a block) and random ones.
TEST(InducedSort, EveryThreadCountAndBlockGivesTheSuffixArray) {
  std::mt19937 rng(6);
  std::vector<Bytes> texts;
  for (int sigma : {1, 2, 4, 20, 256}) {
    const int first = sigma == 256 ? 0 : 'a';
    texts.push_back(random_text(rng, 5000, sigma, first));
    const Bytes block = random_text(rng, 1700, sigma, first);
    Bytes copies;
    for (int k = 0; k < 3; k++) copies.insert(copies.end(), block.begin(), block.end());
    texts.push_back(copies);
  }
  for (const Bytes& t : texts) {
    const std::vector<Int32> expected = doubling_suffix_array(t);
    for (int threads = 1; threads <= 8; threads++) {
      for (Int32 block : {1, 2, 5, 100, 2500}) {
        std::vector<Int32> sa(t.size(), -1);
        ASSERT_TRUE(deep_shallow::induced_sort(t.data(), sa.data(), static_cast<Int32>(t.size()),
                                               threads, block));
        ASSERT_EQ(sa, expected) << "n = " << t.size() << ", " << threads << " threads, block "
                                << block;
      }
    }
  }
}

// Budgets of none at all, a little (the sort is cut off somewhere in its deep comparisons)
// and the default, on every thread count; with threads the sort is split into small tasks.
TEST(WorstCaseSort, EveryBudgetAndThreadCountGivesTheSuffixArray) {
  for (const Shape& shape : shapes()) {
    const std::vector<Int32> expected = doubling_suffix_array(shape.text);
    for (int budget : {0, 1, DsSettings().Deep_budget}) {
      for (int threads : kSorterThreadCounts) {
        DsSettings s = on_threads(DsSettings(), threads);
        s.Deep_budget = budget;
        KeptSort sorted(shape.text, s);
        ASSERT_EQ(sorted.status, DS_OK);
        ASSERT_EQ(sorted.sa, expected)
            << shape.name << ", budget " << budget << ", " << threads << " threads";
        if (budget == 0) {
          EXPECT_EQ(sorted.run().induced_done, shape.deep)
              << shape.name << ", " << threads << " threads";
        }
      }
    }
  }
}

// On one thread the shallow sort has a budget of its own (near-copies compare hundreds of bytes
// per suffix there without ever comparing deeply): forced to nothing, induced sorting takes
// over from any point of the shallow sort; on more threads it never does.
TEST(WorstCaseSort, ShallowBudgetGivesTheSuffixArray) {
  for (const Shape& shape : shapes()) {
    const std::vector<Int32> expected = doubling_suffix_array(shape.text);
    for (int budget : {0, 1}) {
      for (int threads : kSorterThreadCounts) {
        DsSettings s = on_threads(DsSettings(), threads);
        s.Deep_budget = -1;
        s.Shallow_budget = budget;
        KeptSort sorted(shape.text, s);
        ASSERT_EQ(sorted.status, DS_OK);
        ASSERT_EQ(sorted.sa, expected)
            << shape.name << ", shallow budget " << budget << ", " << threads << " threads";
        if (threads > 1) {
          EXPECT_FALSE(sorted.run().induced_done) << shape.name;
        } else if (budget == 0 && shape.name.rfind("reference", 0) == 0) {
          EXPECT_TRUE(sorted.run().induced_done) << shape.name;
        }
      }
    }
  }
}

// The inputs that used to be quadratic, at a size where they were slow: induced sorting
// takes over on every thread count. (No time is measured; the worst-case benchmark does.)
TEST(WorstCaseSort, LongCopiesAreFinishedByInducedSorting) {
  std::mt19937 rng(4);
  const Bytes t = exact_copies(rng, 1 << 18, 2, 4);
  const std::vector<Int32> expected = doubling_suffix_array(t);
  for (int threads : kSorterThreadCounts) {
    KeptSort sorted(t, on_threads(DsSettings(), threads, false));
    ASSERT_EQ(sorted.sa, expected) << threads << " threads";
    EXPECT_TRUE(sorted.run().induced_done) << threads << " threads";
    // The comparisons through the long repeat gave out early: little was thrown away.
    if (threads <= 2) {
      EXPECT_LT(sorted.run().deep_work.load(), sorted.run().deep_budget / 4)
          << threads << " threads";
    }
  }
}

// With verbose statistics, a sort that induced sorting finished says so.
TEST(WorstCaseSort, StatisticsSayWhenInducedSortingFinished) {
  std::mt19937 rng(5);
  DsSettings s;
  s._ds_Verbose = 1;
  s.Deep_budget = 0;
  ::testing::internal::CaptureStderr();
  KeptSort sorted(exact_copies(rng, 2000, 2, 4), s);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sorted.run().induced_done);
  EXPECT_NE(err.find("\t sorted by induced sorting after "), std::string::npos) << err;
}

}  // namespace
