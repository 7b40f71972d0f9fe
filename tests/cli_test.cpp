// The command line: usage text, threshold checks and their exit statuses, through the binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace {

std::string usage(const std::string& name) {
  return "Usage:\n\n" + name +
         " [type] [database 1] [database 2] [min] [max]\n"
         "\nwhere [type] is either \"1\" (for raw text) or \"2\" (for FASTA format),\n"
         "[min] => 1 is the minimum frequency threshold for [database 1],\n"
         "and [max] => 1 is the maximum frequency threshold for [database 2].\n";
}

const char kMinMsg[] = "Minimum frequency threshold must be at least 1. Exit.\n";
const char kMaxMsg[] = "Maximum frequency threshold must be greater than 0. Exit.\n";

TEST(CommandLine, UsageForWrongArgumentCounts) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"1", "a", "b", "1"}, {"1", "a", "b", "1", "1", "extra"}};
  for (const auto& args : cases) {
    RunResult r = run_strmine(args);
    EXPECT_EQ(r.out, usage("strmine")) << args.size() << " arguments";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

TEST(CommandLine, UsageNamesTheInvocation) {
  RunResult r = run_binary(STRMINE_BIN, {"/some/where/mine-it"});
  EXPECT_EQ(r.out, usage("/some/where/mine-it"));
  EXPECT_EQ(r.status, 0);
}

// The databases do not exist: a threshold that is rejected must stop the run before they are
// opened, or the loader's open error would appear.
TEST(CommandLine, RejectedThresholds) {
  struct Case {
    const char* min;
    const char* max;
    const char* out;
  };
  const Case cases[] = {
      {"0", "1", kMinMsg},
      {"-5", "1", kMinMsg},
      {"word", "1", kMinMsg},
      {"2147483648", "1", kMinMsg},  // 2^31: its low 32 bits are negative
      {"4294967296", "1", kMinMsg},  // 2^32: low 32 bits are 0
      {"1", "0", kMaxMsg},
      {"3x", "-1", kMaxMsg},
      {"4294967297", "x", kMaxMsg},  // 2^32 + 1 is accepted as 1
      {"0", "0", kMinMsg},           // both wrong: only the minimum's message
  };
  for (const Case& c : cases) {
    RunResult r = run_strmine({"1", "/nonexistent/db1", "/nonexistent/db2", c.min, c.max});
    EXPECT_EQ(r.out, c.out) << c.min << " " << c.max;
    EXPECT_EQ(r.status, 0) << c.min << " " << c.max;
  }
}

// Accepted thresholds hand over to the run, which opens the databases.
TEST(CommandLine, AcceptedThresholdsStartTheRun) {
  const char* const mins[] = {"1", "3x", "  7", "+2", "4294967297"};
  for (const char* min : mins) {
    RunResult r = run_strmine({"1", "/nonexistent/db1", "/nonexistent/db2", min, "1"});
    EXPECT_EQ(r.out,
              "<--> Error: Could not open /nonexistent/db1 or /nonexistent/db2 !\n"
              "FATAL ERROR IN SUFFIX ARRAY CONSTRUCTION\n")
        << min;
    EXPECT_EQ(r.status, 255) << min;
  }
}

}  // namespace
