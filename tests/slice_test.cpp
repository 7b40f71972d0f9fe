// Slices of a run through the binary: the outputs of slices 1 to N, concatenated in order, are
// the whole run's output byte for byte, for several N, partition sizes, options and threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "run_binary.h"
#include "temp_dir.h"

namespace {

RunResult run_strmine(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"strmine"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_binary(STRMINE_BIN, argv);
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Lines of letters from a small alphabet, with repeats, so that many strings pass.
std::string random_lines(std::mt19937* rng, int lines, const char* alphabet) {
  const std::string a(alphabet);
  std::string s;
  for (int i = 0; i < lines; ++i) {
    const int len = 1 + static_cast<int>((*rng)() % 30);
    for (int j = 0; j < len; ++j) s += a[(*rng)() % a.size()];
    s += '\n';
  }
  return s;
}

// One question per test, so that the questions run side by side.
class SlicesOfQuestion : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SlicesOfQuestion, JoinedPartsAreTheWholeOutput) {
  TempDir td;
  std::mt19937 rng(19);
  for (int input = 0; input < 2; ++input) {
    const std::string a = td.write("a" + std::to_string(input), random_lines(&rng, 60, "ACGT"));
    const std::string b = td.write("b" + std::to_string(input), random_lines(&rng, 40, "ACG"));
    const std::string c = td.write("c" + std::to_string(input), random_lines(&rng, 20, "ACGTN"));
    const std::vector<std::string> databases = {a + "," + c, b};
    for (const char* threads : {"1", "3"}) {
      const std::vector<std::string> base =
          with(with(GetParam(), databases), {"--threads", threads, "--quiet"});
      const RunResult whole = run_strmine(base);
      ASSERT_EQ(whole.status, 0) << whole.err;
      ASSERT_FALSE(whole.out.empty());
      for (const char* suffixes : {"0", "1", "7"}) {
        for (int n : {1, 2, 3, 7}) {
          std::string joined;
          for (int i = 1; i <= n; ++i) {
            const std::string slice = std::to_string(i) + "/" + std::to_string(n);
            const RunResult part =
                run_strmine(with(base, {"--slice", slice, "--partition-suffixes", suffixes}));
            EXPECT_EQ(part.status, 0) << slice << " " << part.err;
            EXPECT_EQ(part.err, "") << slice;
            joined += part.out;
          }
          EXPECT_EQ(joined, whole.out) << testing::PrintToString(base) << " in " << n
                                       << " slices, partitions of " << suffixes << " suffixes";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Slices, SlicesOfQuestion,
    testing::Values(std::vector<std::string>{"-f", "2", "inf", "-f", "0", "1"},
                    std::vector<std::string>{"-c", "--header", "--min-length", "2"},
                    std::vector<std::string>{"-m", "-c", "-f", "1", "inf", "-f", "1", "inf"},
                    std::vector<std::string>{"--per-file", "-c", "--max-length", "6"},
                    std::vector<std::string>{"--compact", "-c", "-f", "2", "inf", "-f", "0", "inf"},
                    std::vector<std::string>{"--sample-counts", "-f", "3", "inf", "-f", "0", "0"}));

// The slices of one question may run on different machines, with other memory and cores: what
// a slice holds depends on the databases, the question and N alone, so parts made with other
// partition sizes, memory and threads still join into the whole output.
TEST(Slices, PartsFromDifferentMachinesJoin) {
  TempDir td;
  std::mt19937 rng(7);
  const std::string a = td.write("a.txt", random_lines(&rng, 150, "ACGT"));
  const std::string b = td.write("b.txt", random_lines(&rng, 80, "ACGT"));
  const std::vector<std::string> question = {"-c", "--header", "-f", "1", "inf",    "-f",
                                             "0",  "2",        a,    b,   "--quiet"};
  const RunResult whole = run_strmine(question);
  ASSERT_EQ(whole.status, 0) << whole.err;
  // The settings of the machines, taken in turn by the slices.
  const std::vector<std::vector<std::string>> machines = {
      {"--threads", "1"},
      {"--threads", "4", "--partition-suffixes", "97"},
      {"--threads", "2", "--memory", "64K"},
      {"--threads", "3", "--partition-suffixes", "1000"},
      {"--threads", "2", "--memory", "1G"},
  };
  for (int n : {2, 3, 5, 9}) {
    for (size_t shift = 0; shift < machines.size(); ++shift) {
      std::string joined;
      for (int i = 1; i <= n; ++i) {
        const std::vector<std::string>& machine = machines[(i + shift) % machines.size()];
        const RunResult part = run_strmine(with(
            with(question, machine), {"--slice", std::to_string(i) + "/" + std::to_string(n)}));
        EXPECT_EQ(part.status, 0) << i << "/" << n << ": " << part.err;
        joined += part.out;
      }
      EXPECT_EQ(joined, whole.out) << n << " slices, machines shifted by " << shift;
    }
  }
}

// Compressed parts, joined, are one valid stream of the whole output in every format.
TEST(Slices, CompressedPartsJoinIntoOneStream) {
  TempDir td;
  std::mt19937 rng(5);
  const std::string a = td.write("a.txt", random_lines(&rng, 200, "ACGT"));
  const std::string b = td.write("b.txt", random_lines(&rng, 100, "ACGT"));
  const std::vector<std::string> question = {
      "-c", "-f", "2", "inf", "-f", "0", "1", a, b, "--partition-suffixes", "300"};
  const RunResult whole = run_strmine(question);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::pair<const char*, const char*> formats[] = {
      {"gzip", "gzip -dc"}, {"zstd", "zstd -dcq"}, {"xz", "xz -dc"}, {"bzip2", "bzip2 -dc"}};
  for (const auto& f : formats) {
    const std::string joined = td.path() + "/joined." + f.first;
    std::string bytes;
    for (int i = 1; i <= 4; ++i) {
      const RunResult part =
          run_strmine(with(question, {"--slice", std::to_string(i) + "/4", "--compress", f.first}));
      EXPECT_EQ(part.status, 0) << f.first << " " << i << ": " << part.err;
      bytes += part.out;
    }
    td.write("joined." + std::string(f.first), bytes);
    const RunResult d = run_shell(std::string(f.second) + " <\"$0\"", {joined});
    EXPECT_EQ(d.status, 0) << f.first << ": " << d.err;
    EXPECT_TRUE(d.out == whole.out) << f.first;
  }
}

// Each slice loads the databases itself: every slice reports a database it cannot load, and
// writes a part file only when it is complete.
TEST(Slices, EverySliceLoadsTheDatabases) {
  TempDir td;
  const std::string a = td.write("a.txt", "ACGTACGT\nACGA\nTTT\n");
  const std::string missing = td.path() + "/missing.txt";
  for (int i = 1; i <= 3; ++i) {
    const std::string slice = std::to_string(i) + "/3";
    const std::string part = td.path() + "/part" + std::to_string(i);
    const RunResult r = run_strmine({"--slice", slice, "-o", part, a, missing});
    EXPECT_EQ(r.out, "") << slice;
    EXPECT_EQ(r.err, "strmine: cannot open " + missing + ": No such file or directory\n") << slice;
    EXPECT_EQ(r.status, 255) << slice;
    EXPECT_FALSE(std::filesystem::exists(part)) << slice;
  }
  std::string joined;
  for (int i = 1; i <= 3; ++i) {
    const std::string part = td.path() + "/part" + std::to_string(i);
    const RunResult r = run_strmine({"--slice", std::to_string(i) + "/3", "-o", part, "-c", a});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(part)) << "an empty part is a file too";
    joined += file_contents(part);
  }
  EXPECT_EQ(joined, run_strmine({"-c", a}).out);
}

}  // namespace
