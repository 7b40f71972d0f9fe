// The sorter's settings and their checks, and its two small byte utilities.
#include <gtest/gtest.h>

#include <string>

#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/testing.h"

namespace {

using deep_shallow::check_settings;
using deep_shallow::compute_overshoot;
using deep_shallow::pretty_putchar;
using deep_shallow::scmp3;

// Every row goes through init_ds_ssort twice, with and without settings to fill, and both calls
// must give the same result and the same text on stderr. The result is the overshoot, or 0 for a
// rejection, so a caller can tell the two apart by the return value alone.
TEST(SorterSettings, InitDsSsort) {
  struct Case {
    int adist, bs_ratio;
    int overshoot;  // 0: rejected
    const char* message;
  };
  // Accepted rows expect the anchor distance plus 75, so 500 gives 575 and 0 gives 75. The rows
  // sit on both sides of the limits: 99 fails and 100 passes, 65535 passes and 65536 fails, while
  // 0 is legal although 1 is not.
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
    DsSettings s;
    testing::internal::CaptureStderr();
    int r = init_ds_ssort(c.adist, c.bs_ratio, &s);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, c.overshoot) << c.adist << ", " << c.bs_ratio;
    EXPECT_EQ(err, c.message) << c.adist << ", " << c.bs_ratio;
    // The settings keep the values that were tested, also after a rejection.
    EXPECT_EQ(s.Anchor_dist, c.adist);
    // The shallow limit follows the anchor distance even when that was refused: 500 gives 550, and
    // -5 gives 45.
    EXPECT_EQ(s.Shallow_limit, c.adist + 50);
    EXPECT_EQ(s.Blind_sort_ratio, c.bs_ratio);
    // The overshoot is computed from the filled settings for accepted rows only, since a rejection
    // returns 0 whatever the settings hold.
    if (r != 0) {
      EXPECT_EQ(compute_overshoot(s), r);
    }
    // Without settings to fill, the same check and result.
    testing::internal::CaptureStderr();
    EXPECT_EQ(init_ds_ssort(c.adist, c.bs_ratio), r);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

// The defaults are the miner's settings; init_ds_ssort resets every tuning setting and keeps
// how the sort runs (threads and parallel thresholds).
TEST(SorterSettings, DefaultsOfTheMiner) {
  // Both passes end in the same checks below: the first on freshly constructed settings, the
  // second on altered ones that init_ds_ssort has set again.
  for (bool from_init : {false, true}) {
    DsSettings s;
    if (from_init) {
      // These values differ from the ones expected below, so a tuning setting that init_ds_ssort
      // left alone would fail there. The thread count and row threshold are changed too, but must
      // survive.
      s.Blind_sort_ratio = 7;
      s._ds_Verbose = 3;
      s.Mk_qs_thresh = 3;
      s.threads = 5;
      s.Parallel_row_min = 9;
      ASSERT_EQ(init_ds_ssort(500, 2000, &s), 575);
      EXPECT_EQ(s.threads, 5);
      EXPECT_EQ(s.Parallel_row_min, 9);
    } else {
      EXPECT_EQ(s.threads, 1);
      EXPECT_EQ(compute_overshoot(s), 575);
    }
    EXPECT_EQ(s.Anchor_dist, 500);
    EXPECT_EQ(s.Shallow_limit, 550);
    EXPECT_EQ(s.Blind_sort_ratio, 2000);
    EXPECT_EQ(s._ds_Word_size, 4);
    EXPECT_EQ(s.Mk_qs_thresh, 20);
    EXPECT_EQ(s.B2g_ratio, 1000);
    EXPECT_EQ(s._ds_Verbose, 0);
    EXPECT_EQ(s.Max_pseudo_anchor_offset, 0);
    EXPECT_EQ(s.Update_anchor_ranks, 0);
  }
}

// Each row changes one member of otherwise default settings, so a message can only come from that
// member.
TEST(SorterSettings, CheckSettings) {
  struct Case {
    Int32 value;
    // A pointer to member lets a row name the setting it changes; s.*c.setting then writes and
    // reads that field.
    Int32 DsSettings::*setting;
    const char* message;
  };
  // The legal ranges shown are 0 to 30 for Mk_qs_thresh and 3 upwards for Shallow_limit. The two
  // limits are checked independently of each other: an Anchor_dist of 0 passes beside the default
  // Shallow_limit of 550.
  const Case cases[] = {
      {30, &DsSettings::Mk_qs_thresh, ""},
      {0, &DsSettings::Mk_qs_thresh, ""},
      {31, &DsSettings::Mk_qs_thresh, "Illegal Mk_qs_thresh parameter!\n"},
      {-1, &DsSettings::Mk_qs_thresh, "Illegal Mk_qs_thresh parameter!\n"},
      {3, &DsSettings::Shallow_limit, ""},
      {2, &DsSettings::Shallow_limit, "Illegal limit for shallow sort\n"},
      {1, &DsSettings::Shallow_limit, "Illegal limit for shallow sort\n"},
      {-7, &DsSettings::Shallow_limit, "Illegal limit for shallow sort\n"},
      {0, &DsSettings::Anchor_dist, ""},
      {100, &DsSettings::Anchor_dist, ""},
      {65536, &DsSettings::Anchor_dist, "Anchor distance must be less than 65536\n"},
      {1, &DsSettings::Blind_sort_ratio, ""},
      {0, &DsSettings::Blind_sort_ratio, "blind_sort ratio must be greater than 0!\n"},
      // Settings without a legal range.
      {-1, &DsSettings::B2g_ratio, ""},
      {7, &DsSettings::_ds_Word_size, ""},
  };
  for (const Case& c : cases) {
    DsSettings s;
    s.*c.setting = c.value;
    testing::internal::CaptureStderr();
    int r = check_settings(s);
    std::string err = testing::internal::GetCapturedStderr();
    // The result is 1 exactly when something was printed; the next check pins what was printed.
    EXPECT_EQ(r, err.empty() ? 0 : 1) << c.message << c.value;
    EXPECT_EQ(err, c.message) << c.value;
    EXPECT_EQ(s.*c.setting, c.value);
  }
}

// scmp3 stores the number of equal leading bytes in l and returns the difference of the first
// unequal pair. If the first maxl bytes agree, it returns the second pointer minus the first.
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
  // With maxl 3, "abc" against "abd" gives l = 2 and 'c' - 'd' = -1; with maxl 2 the differing
  // byte is out of reach and the pointers decide. A negative maxl compares nothing, like 0. In the
  // last row 0xc8 - 0x10 is 184, where signed bytes would give a negative result.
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
    // Starting from -1 shows that l is written even when no byte is compared.
    int l = -1;
    EXPECT_EQ(scmp3(c.p, c.q, &l, c.maxl), c.result) << c.maxl;
    EXPECT_EQ(l, c.l) << c.maxl;
  }
  // Two suffixes of one text that agree on the compared bytes: the earlier is greater.
  unsigned char text[] = "aaaaaaaa";
  int l;
  // The four compared bytes agree, so the result is the distance between the pointers, 3.
  EXPECT_GT(scmp3(text, text + 3, &l, 4), 0);
  EXPECT_EQ(l, 4);
}

// The output is three columns wide for every value tested: a printable byte after two spaces,
// newline and tab as escapes, and other bytes as two hex digits, so 200 prints as " c8".
TEST(SorterSettings, PrettyPutchar) {
  const std::pair<int, const char*> cases[] = {
      {65, "  A"}, {32, "   "}, {126, "  ~"}, {10, " \\n"}, {9, " \\t"},
      {0, " 00"},  {31, " 1f"}, {127, " 7f"}, {200, " c8"}, {255, " ff"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    pretty_putchar(c.first);
    // Pushes buffered output into the capture before it is read back.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.second) << c.first;
  }
}

}  // namespace
