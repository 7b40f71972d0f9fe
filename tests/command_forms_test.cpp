// The habits of Unix tools through the binary: standard input as a database ("-"), "-o -",
// options after the databases, file names that begin with '-', the --header line, and the
// question about one database. Exact standard output bytes and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"
#include "temp_dir.h"

namespace {

const std::string kTry = "Try 'strmine --help' for more information.\n";

class CommandForms : public ::testing::Test {
 protected:
  void SetUp() override {
    one_ = dir_.write("one.txt", "ab\nb\n");
    two_ = dir_.write("two.txt", "ba\n");
    dash_ = dir_.write("-two.txt", "ba\n");
  }
  // The answer of `-c one.txt two.txt`.
  const std::string counts_ = "ab\t1\t0\na\t1\t1\nba\t0\t1\nb\t2\t1\n";
  TempDir dir_;
  std::string one_, two_, dash_;
};

TEST_F(CommandForms, StandardInputAndOutputAndOptionsAnywhere) {
  struct Case {
    std::vector<std::string> args;
    std::string in;  // file on standard input
    std::string out, err;
    int status;
  };
  const std::string none = "/dev/null";
  const Case cases[] = {
      // The same question, with the options before, between and after the databases.
      {{"-c", one_, two_}, none, counts_, "", 0},
      {{one_, "-c", two_}, none, counts_, "", 0},
      {{one_, two_, "-c"}, none, counts_, "", 0},
      {{one_, "-f", "1", "inf", two_, "-f", "0", "0"}, none, "ab\n", "", 0},
      // "-" reads standard input, as a database or one file of it; "-o -" is standard output.
      {{"-c", one_, "-"}, two_, counts_, "", 0},
      {{"-", two_, "-c", "-o", "-"}, one_, counts_, "", 0},
      {{"-c", "-o", "out.txt", "-o", "-", one_, two_}, none, counts_, "", 0},
      {{"-c", one_ + ",-", two_}, none, counts_, "", 0},  // empty standard input
      {{"-c", one_, "-", "-"},
       two_,
       "",
       "strmine: standard input ('-') can be given only once\n" + kTry,
       2},
      {{"-c", one_, two_ + ",-", "-"},
       two_,
       "",
       "strmine: standard input ('-') can be given only once\n" + kTry,
       2},
      // A file whose name begins with '-': after "--", or as ./-NAME.
      {{"-c", one_, "--", "-two.txt"},
       none,
       "",
       "strmine: cannot open -two.txt: No such file or directory\n",
       255},
      {{"-c", one_, "--", dash_}, none, counts_, "", 0},
      {{"-c", one_, "-two.txt"},
       none,
       "",
       "strmine: --threads: 'wo.txt' is not a number of threads from 1 to 4096\n" + kTry,
       2},
      // Options after the databases are the options form: a usage error is one.
      {{one_, two_, "--bogus"}, none, "", "strmine: unknown option --bogus\n" + kTry, 2},
      // Without an option the five-argument form: TYPE DB1 DB2 MIN MAX, here with a file that
      // begins with '-'.
      {{"1", one_, dash_, "1", "1"}, none, "ab\na\nb\n", "", 0},
      {{"1", one_, "-"}, none, "", "", 2},  // the usage text, on standard output
  };
  for (const Case& c : cases) {
    const RunResult r = run_strmine(c.args, c.in);
    const std::string what = testing::PrintToString(c.args);
    if (c.args.size() == 3 && c.args[0] == "1") {
      EXPECT_EQ(r.out.rfind("Usage:\n\nstrmine [type]", 0), 0u) << what;
    } else {
      EXPECT_EQ(r.out, c.out) << what;
    }
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.status, c.status) << what;
  }
}

TEST_F(CommandForms, StandardInputFromPipesCompressedOrNot) {
  // A pipe, plain and gzip-compressed; FASTA detected on standard input as on a file.
  RunResult r = run_shell("cat \"$1\" | \"$0\" -c \"$2\" -", {STRMINE_BIN, two_, one_});
  EXPECT_EQ(r.out, counts_);
  EXPECT_EQ(r.status, 0) << r.err;
  r = run_shell("gzip -c \"$1\" | \"$0\" \"$2\" - -c", {STRMINE_BIN, two_, one_});
  EXPECT_EQ(r.out, counts_);
  EXPECT_EQ(r.status, 0) << r.err;
  r = run_shell("printf '>x\\nb\\na\\n' | \"$0\" \"$1\" - -c", {STRMINE_BIN, one_});
  EXPECT_EQ(r.out, counts_);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CommandForms, OutputFileNamedDash) {
  const RunResult r =
      run_shell("cd \"$1\" && \"$0\" -c one.txt two.txt -o ./-", {STRMINE_BIN, dir_.path()});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(file_contents(dir_.path() + "/-"), counts_);
}

TEST_F(CommandForms, HeaderNamesTheDatabases) {
  const std::string list = dir_.write("cases.txt", "s1 one.txt\n");
  const std::string odd = dir_.write("a\tb\\c.txt", "b\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--header", "-c", one_, two_}, "string\t" + one_ + "\t" + two_ + "\n" + counts_},
      {{"-c", one_ + "," + two_, "@" + list, "--header"},
       "string\t" + one_ + "," + two_ + "\t" + list + "\n" +
           "ab\t1\t1\na\t2\t1\nba\t1\t0\nb\t3\t2\n"},
      {{"-c", "--list", list, "-", "--header"},
       "string\t" + list + "\t-\nab\t1\t0\na\t1\t1\nba\t0\t1\nb\t2\t1\n"},
      // Names are TSV fields: tab, newline and backslash escaped.
      {{"--header", "-c", "-f", "0", "inf", "-f", "1", "inf", one_, odd},
       "string\t" + one_ + "\t" + dir_.path() + "/a\\tb\\\\c.txt\nb\t2\t1\n"},
      // Without -c the header names the string column only; an empty answer keeps the header.
      {{"--header", one_, two_}, "string\nab\na\nba\nb\n"},
      {{"--header", "-c", "-f", "9", "inf", "-f", "0", "0", one_, two_},
       "string\t" + one_ + "\t" + two_ + "\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_strmine(c.args, two_);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(CommandForms, OneDatabase) {
  const std::string db = dir_.write("db.txt", "abc\nab\nb\ncab\n");
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  };
  const Case cases[] = {
      // ab is in 3 of the 4 strings, b in all 4, a in 3, c in 2.
      {{"-c", "-f", "3", "3", db}, "a\t3\nab\t3\n", "", 0},
      {{db, "-s", "0.75", "--header", "-c"}, "string\t" + db + "\na\t3\nab\t3\nb\t4\n", "", 0},
      {{"-m", "-c", "-f", "2", "inf", db}, "ab\t3\nb\t4\nc\t2\n", "", 0},
      {{"-e", "0.5", db}, "", "strmine: --entropy needs at least two databases\n" + kTry, 2},
      {{"-g", "2", db}, "", "strmine: --growth needs exactly two databases\n" + kTry, 2},
      {{"-c"}, "", "strmine: no database is given\n" + kTry, 2},
  };
  for (const Case& c : cases) {
    const RunResult r = run_strmine(c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
  }
}

}  // namespace
