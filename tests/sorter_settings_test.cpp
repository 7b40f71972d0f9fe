// The sorter's settings and their checks, and its two small byte utilities.
#include <gtest/gtest.h>

#include <string>

#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/internal.h"

namespace {

TEST(SorterSettings, InitDsSsort) {
  struct Case {
    int adist, bs_ratio;
    int overshoot;  // 0: rejected
    const char* message;
  };
  const Case cases[] = {
      {500, 2000, 575, ""},
      {0, 1, 75, ""},
      {100, 2000, 175, ""},
      {65535, 1, 65535 + 75, ""},
      {99, 2000, 0, "Anchor distance must be 0 or greater than 99\n"},
      {1, 2000, 0, "Anchor distance must be 0 or greater than 99\n"},
      {-5, 2000, 0, "Anchor distance must be 0 or greater than 99\n"},
      {65536, 1, 0, "Anchor distance must be less than 65536\n"},
      {500, 0, 0, "blind_sort ratio must be greater than 0!\n"},
      {500, -3, 0, "blind_sort ratio must be greater than 0!\n"},
      // Only the first failing check is reported.
      {50, 0, 0, "Anchor distance must be 0 or greater than 99\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    int r = init_ds_ssort(c.adist, c.bs_ratio);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, c.overshoot) << c.adist << ", " << c.bs_ratio;
    EXPECT_EQ(err, c.message) << c.adist << ", " << c.bs_ratio;
    // The settings keep the values that were tested, also after a rejection.
    EXPECT_EQ(Anchor_dist, c.adist);
    EXPECT_EQ(Shallow_limit, c.adist + 50);
    EXPECT_EQ(Blind_sort_ratio, c.bs_ratio);
    if (r != 0) {
      EXPECT_EQ(compute_overshoot(), r);
    }
  }
}

TEST(SorterSettings, DefaultsOfTheMiner) {
  set_global_variables();
  Blind_sort_ratio = 7;
  _ds_Verbose = 3;
  ASSERT_EQ(init_ds_ssort(500, 2000), 575);
  EXPECT_EQ(Anchor_dist, 500);
  EXPECT_EQ(Shallow_limit, 550);
  EXPECT_EQ(Blind_sort_ratio, 2000);
  EXPECT_EQ(_ds_Word_size, 4);
  EXPECT_EQ(Mk_qs_thresh, 20);
  EXPECT_EQ(B2g_ratio, 1000);
  EXPECT_EQ(_ds_Verbose, 0);
  EXPECT_EQ(Max_pseudo_anchor_offset, 0);
  EXPECT_EQ(Update_anchor_ranks, 0);
}

TEST(SorterSettings, CheckGlobalVariables) {
  struct Case {
    Int32 value;
    Int32* setting;
    const char* message;
  };
  const Case cases[] = {
      {30, &Mk_qs_thresh, ""},
      {0, &Mk_qs_thresh, ""},
      {31, &Mk_qs_thresh, "Illegal Mk_qs_thresh parameter!\n"},
      {-1, &Mk_qs_thresh, "Illegal Mk_qs_thresh parameter!\n"},
      {3, &Shallow_limit, ""},
      {2, &Shallow_limit, "Illegal limit for shallow sort\n"},
      {1, &Shallow_limit, "Illegal limit for shallow sort\n"},
      {-7, &Shallow_limit, "Illegal limit for shallow sort\n"},
      {0, &Anchor_dist, ""},
      {100, &Anchor_dist, ""},
      {65536, &Anchor_dist, "Anchor distance must be less than 65536\n"},
      {1, &Blind_sort_ratio, ""},
      {0, &Blind_sort_ratio, "blind_sort ratio must be greater than 0!\n"},
      // Settings without a legal range.
      {-1, &B2g_ratio, ""},
      {7, &_ds_Word_size, ""},
  };
  for (const Case& c : cases) {
    set_global_variables();
    *c.setting = c.value;
    testing::internal::CaptureStderr();
    int r = check_global_variables();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, err.empty() ? 0 : 1) << c.message << c.value;
    EXPECT_EQ(err, c.message) << c.value;
    EXPECT_EQ(*c.setting, c.value);
  }
}

TEST(SorterSettings, Scmp3) {
  unsigned char s[] = "abcxx";
  unsigned char t[] = "abdxx";
  unsigned char high[] = {0xc8}, low[] = {0x10};
  struct Case {
    unsigned char *p, *q;
    int maxl;
    int l;
    int result;
  };
  const Case cases[] = {
      {s, t, 5, 2, 'c' - 'd'},
      {t, s, 5, 2, 'd' - 'c'},
      {s, t, 3, 2, -1},
      {s, t, 2, 2, static_cast<int>(t - s)},
      {s, t, 0, 0, static_cast<int>(t - s)},
      {s, t, -4, 0, static_cast<int>(t - s)},
      {s, s, 5, 5, 0},
      // Bytes compare as unsigned values.
      {high, low, 1, 0, 0xc8 - 0x10},
  };
  for (const Case& c : cases) {
    int l = -1;
    EXPECT_EQ(scmp3(c.p, c.q, &l, c.maxl), c.result) << c.maxl;
    EXPECT_EQ(l, c.l) << c.maxl;
  }
  // Two suffixes of one text that agree on the compared bytes: the earlier is greater.
  unsigned char text[] = "aaaaaaaa";
  int l;
  EXPECT_GT(scmp3(text, text + 3, &l, 4), 0);
  EXPECT_EQ(l, 4);
}

TEST(SorterSettings, PrettyPutchar) {
  const std::pair<int, const char*> cases[] = {
      {65, "  A"}, {32, "   "}, {126, "  ~"}, {10, " \\n"}, {9, " \\t"},
      {0, " 00"},  {31, " 1f"}, {127, " 7f"}, {200, " c8"}, {255, " ff"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    pretty_putchar(c.first);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.second) << c.first;
  }
}

}  // namespace
