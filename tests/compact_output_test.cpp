// The compact answer, its expansion and the counted answer through the binary: exact bytes and
// statuses, round trips through files, pipes and compression, and the expander's refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "run_binary.h"
#include "temp_dir.h"

namespace {

const std::string kTry = "Try 'strmine --help' for more information.\n";

class CompactOutput : public ::testing::Test {
 protected:
  // Small enough to check by hand: a.txt holds the strings abcab and bca, b.txt holds cab.
  void SetUp() override {
    a_ = dir_.write("a.txt", "abcab\nbca\n");
    b_ = dir_.write("b.txt", "cab\n");
  }
  // The databases go last and in a fixed order, so the first count column belongs to a.txt and the
  // second to b.txt.
  std::vector<std::string> with(std::vector<std::string> args) const {
    args.push_back(a_);
    args.push_back(b_);
    return args;
  }
  TempDir dir_;
  std::string a_, b_;
};

TEST_F(CompactOutput, CompactLinesCountsAndTheirExpansion) {
  // A count is the number of strings that contain the substring, not its occurrences: ab is twice
  // in abcab but counts 1 for a.txt.
  const std::string plain =
      "abc\t1\t0\nabca\t1\t0\nabcab\t1\t0\nab\t1\t1\na\t2\t1\nbcab\t1\t0\nbc\t2\t0\nbca\t2\t0\n"
      "b\t2\t1\ncab\t1\t1\nc\t2\t1\nca\t2\t1\n";
  // The number after a string is the shortest length of its run: the line stands for the prefixes
  // from that length to the full string, which share the same counts. "abcab 3 1 0" covers abc,
  // abca and abcab; the eight lines together cover the twelve plain ones.
  const std::string compact =
      "abcab\t3\t1\t0\nab\t2\t1\t1\na\t1\t2\t1\nbcab\t4\t1\t0\nbca\t2\t2\t0\nb\t1\t2\t1\n"
      "cab\t3\t1\t1\nca\t1\t2\t1\n";
  // A string is left out when a longer one containing it has the same counts: bcab (1, 0) gives
  // way to abcab, and c (2, 1) to ca.
  const std::string maximal =
      "abcab\t1\t0\nab\t1\t1\na\t2\t1\nbca\t2\t0\nb\t2\t1\ncab\t1\t1\nca\t2\t1\n";
  const std::string maximal_compact =
      "abcab\t5\t1\t0\nab\t2\t1\t1\na\t1\t2\t1\nbca\t3\t2\t0\nb\t1\t2\t1\ncab\t3\t1\t1\n"
      "ca\t2\t2\t1\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // In the counted answer "strings" is what the lines stand for and "lines" is what would be
  // written, so they differ only with runs: 12 and 8 for the compact answer. "bytes" leaves out
  // the header even when --header is given.
  const Case cases[] = {
      {with({"-c"}), plain},
      {with({"-c", "--compact"}), compact},
      {with({"--compact", "-c", "--header"}),
       "string\tshortest\t" + a_ + "\t" + b_ + "\n" + compact},
      {with({"--compact", "--max-length", "2", "--min-length", "2"}), "ab\t2\nbc\t2\nca\t2\n"},
      {with({"-m", "-c"}), maximal},
      // Maximal strings are runs of one string: their own length is the shortest.
      {with({"-m", "-c", "--compact", "--header"}),
       "string\tshortest\t" + a_ + "\t" + b_ + "\n" + maximal_compact},
      {with({"-m", "-c", "--compact", "--count"}),
       "strings\t7\nlines\t7\nbytes\t" + std::to_string(maximal_compact.size()) + "\n"},
      // The counted answer: of the plain lines, of the compact lines; no header.
      {with({"-c", "--count"}),
       "strings\t12\nlines\t12\nbytes\t" + std::to_string(plain.size()) + "\n"},
      {with({"-c", "--count", "--compact", "--header"}),
       "strings\t12\nlines\t8\nbytes\t" + std::to_string(compact.size()) + "\n"},
      {with({"--count", "-f", "9", "inf", "-f", "0", "0"}), "strings\t0\nlines\t0\nbytes\t0\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_strmine(c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // The expander: standard input, a file, several files in order, with the header.
  const std::string file = dir_.write("compact.txt", compact);
  // The second argument of run_strmine is the file that the child gets as standard input.
  RunResult r = run_strmine({"--expand"}, file);
  EXPECT_EQ(r.out, plain);
  EXPECT_EQ(r.status, 0) << r.err;
  r = run_strmine({"--expand", file, "-", file}, file);
  EXPECT_EQ(r.out, plain + plain + plain);
  // The header is expanded as well: its "shortest" column goes and the database names stay.
  r = run_strmine({"--expand", dir_.write("h.txt", "string\tshortest\tA\tB\n" + compact)});
  EXPECT_EQ(r.out, "string\tA\tB\n" + plain);
  // The compact answer of maximal strings expands to the maximal strings, even where a count
  // would pass for a shortest length (ab in two lines: "ab 2").
  r = run_strmine({"--expand", dir_.write("m.txt", maximal_compact)});
  EXPECT_EQ(r.out, maximal);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string twice = dir_.write("twice.txt", "ab\nab\n");
  // The line reads string, shortest length, count. Without the length, "ab 2" would be a plain
  // line that also reads as a run starting at length 2, and the count would be lost on expansion.
  r = run_strmine({"-m", "-c", "--compact", twice});
  EXPECT_EQ(r.out, "ab\t2\t2\n");
  r = run_strmine({"--expand"}, dir_.write("twice_compact.txt", r.out));
  EXPECT_EQ(r.out, "ab\t2\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CompactOutput, RoundTripsThroughCompressionAndPipes) {
  // Strings of 150 random letters over 3 in 40 lines: long runs.
  std::mt19937 rng(3);
  std::string db;
  for (int i = 0; i < 40; ++i) {
    for (int k = 0; k < 150; ++k) db += static_cast<char>('a' + rng() % 3);
    db += '\n';
  }
  const std::string a = dir_.write("big.txt", db);
  // Both kinds of counts go through the same round trips, since the expander has to carry whatever
  // follows the length over to each string.
  for (const char* per : {"-c", "--sample-counts"}) {
    const RunResult plain = run_strmine({per, "-f", "2", "inf", "-f", "0", "inf", a, b_});
    ASSERT_EQ(plain.status, 0);
    ASSERT_GT(plain.out.size(), 50000u);
    const std::string gz = dir_.path() + "/c.gz", zst = dir_.path() + "/p.zst";
    ASSERT_EQ(
        run_strmine({per, "--compact", "-f", "2", "inf", "-f", "0", "inf", a, b_, "-o", gz}).status,
        0);
    // The runs and gzip together must bring the answer below a quarter of its plain size.
    EXPECT_LT(file_contents(gz).size(), plain.out.size() / 4);
    // One call reads a compressed input and writes another compression, chosen by the .zst suffix,
    // on three threads.
    ASSERT_EQ(run_strmine({"--expand", gz, "-o", zst, "-t", "3"}).status, 0);
    const RunResult back = run_shell("zstd -dcq <\"$0\"", {zst});
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two texts of more than 50000
    // bytes.
    EXPECT_TRUE(back.out == plain.out) << per;
    // $0 is the binary, $1 the count option, $2 and $3 the databases. The shell returns the status
    // of the last command in the pipe, so the status checked below is the expander's.
    const RunResult piped =
        run_shell("\"$0\" --compact \"$1\" -f 2 inf -f 0 inf \"$2\" \"$3\" | \"$0\" --expand -",
                  {STRMINE_BIN, per, a, b_});
    EXPECT_TRUE(piped.out == plain.out) << per;
    EXPECT_EQ(piped.status, 0);
  }
}

// Strings that hold a tab: the header tells the expander where the string ends.
TEST_F(CompactOutput, StringsWithTabsExpandThroughTheHeader) {
  // The second string is x, a tab and 12, so the number after the first tab is still part of the
  // string and must not be taken for the shortest length.
  const std::string t = dir_.write("tabs.txt", "x\t12\tab\nx\t12\n");
  const std::vector<std::string> q{"-c", "--header", "-f", "1", "inf", "-f", "0", "inf", t, b_};
  std::vector<std::string> compact = q;
  compact.push_back("--compact");
  const RunResult plain = run_strmine(q);
  // The compact answer, header included, is stored as a file so that the expander reads it as a
  // later run would.
  const std::string file = dir_.write("tc.txt", run_strmine(compact).out);
  EXPECT_EQ(file_contents(file).rfind("string\tshortest\t", 0), 0u);
  const RunResult r = run_strmine({"--expand", file});
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(r.status, 0);
}

TEST_F(CompactOutput, ExpanderRefusals) {
  struct Case {
    std::string content;
    std::string err;
  };
  const Case cases[] = {
      {"abc\t2\nabc\n", ":2: not a line of a compact answer (no tab after the string)\n"},
      {"abc\t4\n",
       ":1: not a line of a compact answer (no length from 1 to the string's after it)\n"},
      {"abc\t0\n",
       ":1: not a line of a compact answer (no length from 1 to the string's after it)\n"},
      {"abc\tx\n",
       ":1: not a line of a compact answer (no length from 1 to the string's after it)\n"},
      {"abc\t2x\n",
       ":1: not a line of a compact answer (no length from 1 to the string's after it)\n"},
  };
  for (const Case& c : cases) {
    const std::string file = dir_.write("bad.txt", c.content);
    const RunResult r = run_strmine({"--expand", file});
    EXPECT_EQ(r.err, "strmine: " + file + c.err) << c.content;
    EXPECT_EQ(r.status, 255);
  }
  RunResult r = run_strmine({"--expand", dir_.path() + "/none.txt"});
  EXPECT_EQ(r.err,
            "strmine: cannot open " + dir_.path() + "/none.txt: No such file or directory\n");
  EXPECT_EQ(r.status, 255);
  // Mixing --expand with a mining option is a usage error, status 2, whereas bad or missing input
  // above gives 255.
  r = run_strmine({"--expand", "-c", a_});
  EXPECT_EQ(r.err,
            "strmine: --expand takes only the files to expand and -o, --compress, "
            "--compress-level, --threads, --progress and --quiet\n" +
                kTry);
  EXPECT_EQ(r.status, 2);
}

}  // namespace
