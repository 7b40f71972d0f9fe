// The command line: usage text, threshold checks and their exit statuses, through the binary.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "run_binary.h"
#include "temp_dir.h"

namespace {

// Expected usage text around the program name. The tests compare it whole, so a wording change in
// the binary has to be made here as well. The name is the zeroth argument exactly as given, path
// included.
std::string usage(const std::string& name) {
  return "Usage:\n\n" + name +
         " [type] [database 1] [database 2] [min] [max]\n"
         "\nwhere [type] is either \"1\" (for raw text) or \"2\" (for FASTA format),\n"
         "[min] => 1 is the minimum frequency threshold for [database 1],\n"
         "and [max] => 1 is the maximum frequency threshold for [database 2].\n";
}

// Both messages are expected on standard output with status 2, unlike the usage errors of the
// options form, which go to standard error.
const char kMinMsg[] = "Minimum frequency threshold must be at least 1. Exit.\n";
const char kMaxMsg[] = "Maximum frequency threshold must be greater than 0. Exit.\n";

TEST(CommandLine, UsageForWrongArgumentCounts) {
  // The old form takes exactly five arguments. None, four and six cover the empty call and one
  // argument too few or too many.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"1", "a", "b", "1"}, {"1", "a", "b", "1", "1", "extra"}};
  for (const auto& args : cases) {
    RunResult r = run_strmine(args);
    EXPECT_EQ(r.out, usage("strmine")) << args.size() << " arguments";
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
  }
}

// The usage text and the threshold messages are refusals: status 2, or 3 when they cannot be
// written (their texts stay as they are).
TEST(CommandLine, RefusalsThatCannotBeWritten) {
  // Each string is pasted directly after "$0" in the shell line, hence the leading space. Empty
  // gives the usage text, the second a minimum of 0, the third a maximum of 0, so each of the
  // three refusals is written once per broken output.
  for (const char* args : {"", " 1 a b 0 1", " 1 a b 1 0"}) {
    // The argument after the -c script becomes the shell's $0, so the binary's path reaches the
    // script without being spliced into it. /dev/full can be opened, but writes to it fail with
    // ENOSPC, so the error arises only when the text is written out.
    RunResult r = run_binary(
        "/bin/sh", {"sh", "-c", std::string("\"$0\"") + args + " >/dev/full", STRMINE_BIN});
    EXPECT_EQ(r.err, "strmine: error writing output: No space left on device\n") << args;
    EXPECT_EQ(r.status, 3) << args;
    // ">&-" starts the binary with standard output closed, so the write fails with EBADF instead.
    // The status must be 3 here too, although the refusal itself would have given 2.
    r = run_binary("/bin/sh", {"sh", "-c", std::string("\"$0\"") + args + " >&-", STRMINE_BIN});
    EXPECT_EQ(r.err, "strmine: error writing output: Bad file descriptor\n") << args;
    EXPECT_EQ(r.status, 3) << args;
  }
}

TEST(CommandLine, UsageNamesTheInvocation) {
  // The first element is the zeroth argument, so this call passes no real arguments and gets the
  // usage text. The directory part must stay in the printed name.
  RunResult r = run_binary(STRMINE_BIN, {"/some/where/mine-it"});
  EXPECT_EQ(r.out, usage("/some/where/mine-it"));
  EXPECT_EQ(r.status, 2);
}

// The databases do not exist: a threshold that is rejected must stop the run before they are
// opened, or the loader's open error would appear.
TEST(CommandLine, RejectedThresholds) {
  struct Case {
    const char* min;
    const char* max;
    const char* out;
  };
  // The five-argument form reads a leading number and keeps its low 32 bits: "word" counts as 0,
  // "3x" as 3. Where the maximum's message is expected, the minimum must have been accepted first,
  // so those rows check both readings at once.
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
    // The loader reports a failed open on standard output, as the next test shows, so the exact
    // comparison of r.out also proves that no database was opened.
    RunResult r = run_strmine({"1", "/nonexistent/db1", "/nonexistent/db2", c.min, c.max});
    EXPECT_EQ(r.out, c.out) << c.min << " " << c.max;
    EXPECT_EQ(r.status, 2) << c.min << " " << c.max;
  }
}

// Accepted thresholds hand over to the run, which opens the databases.
TEST(CommandLine, AcceptedThresholdsStartTheRun) {
  // Trailing letters, leading blanks and a plus sign are all accepted here, and 4294967297 is
  // taken as 1. The options form is stricter: it refuses "3x" as a usage error.
  const char* const mins[] = {"1", "3x", "  7", "+2", "4294967297"};
  for (const char* min : mins) {
    // The missing databases make the run fail in a known way. Seeing the loader's error is the
    // proof that the threshold was accepted, and status 255 separates a failed run from a refusal
    // with 2.
    RunResult r = run_strmine({"1", "/nonexistent/db1", "/nonexistent/db2", min, "1"});
    EXPECT_EQ(r.out,
              "<--> Error: Could not open /nonexistent/db1 or /nonexistent/db2 !\n"
              "FATAL ERROR IN SUFFIX ARRAY CONSTRUCTION\n")
        << min;
    EXPECT_EQ(r.status, 255) << min;
  }
}

// Sets an environment variable for the child processes of one test.
class ScopedEnv {
 public:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals. A
  // child gets the environment as it is when it starts, so the object has to be made before the
  // first run that needs it.
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }

 private:
  const char* name_;
};

// Shared by both command forms. It comes without the "Try 'strmine --help'" line and with status
// 255, because a bad environment value is not treated as a usage error.
const char kBadThreadsMsg[] =
    "strmine: invalid STRMINE_THREADS value 'many': expected a whole number of threads from 1 "
    "to 4096\n";

// An invalid thread count in the environment stops the five-argument form after the threshold
// checks (whose outputs stay as they are) and before the databases are opened.
TEST(CommandLine, ThreadsFromEnvironment) {
  ScopedEnv env("STRMINE_THREADS", "many");
  // A minimum of 0 is refused first, so the bad thread count goes unmentioned and standard error
  // stays empty.
  RunResult r = run_strmine({"1", "/nonexistent/db1", "/nonexistent/db2", "0", "1"});
  EXPECT_EQ(r.out, kMinMsg);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
  // With valid thresholds the thread count is the next check. Empty standard output shows that the
  // loader's open error was never reached.
  r = run_strmine({"1", "/nonexistent/db1", "/nonexistent/db2", "1", "1"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBadThreadsMsg);
  EXPECT_EQ(r.status, 255);
  // The argument count is checked before the environment, so the usage text still appears with the
  // bad value set.
  r = run_strmine({});
  EXPECT_EQ(r.out, usage("strmine"));
  EXPECT_EQ(r.status, 2);
}

// The shape of a usage error in the options form: program name, message, then the hint line. It
// belongs on standard error with status 2.
std::string usage_error(const std::string& message) {
  return "strmine: " + message + "\nTry 'strmine --help' for more information.\n";
}

TEST(OptionsForm, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Some rows turn on how arguments are consumed. "-m=1" is read letter by letter, so after -m the
  // "=" is the unknown option. "-f 1 A B" takes A as MAX, and "-f 1 inf -f 0" runs out of
  // arguments for the second pair. 18446744073709551616 is 2^64, which does not fit in 64 bits;
  // the stated limit is 2^63 - 1.
  const Case cases[] = {
      {{"--frobnicate", "A", "B"}, "unknown option --frobnicate"},
      {{"-z", "A", "B"}, "unknown option -z"},
      {{"--ma", "A", "B"}, "ambiguous option --ma"},
      {{"-m=1", "A", "B"}, "unknown option -="},
      {{"--counts=yes", "A", "B"}, "option --counts takes no value"},
      {{"-c", "A", "B", "-s"}, "option -s needs a value"},
      {{"-c", "A", "B", "--threads"}, "option --threads needs a value"},
      {{"-f", "1", "inf", "-f", "0"}, "--minmax needs two values, MIN and MAX"},
      {{"-f", "1", "A", "B"}, "--minmax: MAX 'A' is not a whole number of 0 or more, nor inf"},
      {{"-f", "1.5", "inf", "-f", "0", "0", "A", "B"},
       "--minmax: MIN '1.5' is not a whole number of 0 or more"},
      {{"-f", "3x", "inf", "-f", "0", "0", "A", "B"},
       "--minmax: MIN '3x' is not a whole number of 0 or more"},
      {{"-f", "1", "inf", "A", "B"},
       "-f/--minmax is given 1 time for 2 databases; give it once per database or not at all"},
      {{"-f", "1", "inf", "-f", "0", "0", "-f", "0", "0", "A", "B"},
       "-f/--minmax is given 3 times for 2 databases; give it once per database or not at all"},
      {{"--support", "1.5", "-g", "2", "A", "B"}, "--support: 1.5 is not in [0, 1]"},
      {{"-e", "2", "A", "B"}, "--entropy: 2 is not in [0, 1]"},
      {{"-s", "0.5x", "-e", "0.5", "A", "B"}, "--support: '0.5x' is not a number"},
      {{"-g", "-2", "A", "B"}, "--growth: -2 is negative"},
      // Contradictory bounds would pass nothing: refused, not an empty answer.
      {{"-f", "5", "2", "-f", "0", "0", "A", "B"},
       "-f/--minmax 5 2 of database 1: MIN is greater than MAX"},
      {{"--min-length", "10", "--max-length", "5", "A", "B"},
       "--min-length 10 is greater than --max-length 5"},
      {{"--min-length", "18446744073709551616", "A", "B"},
       "--min-length: '18446744073709551616' is too large (at most 9223372036854775807)"},
      {{"-g", "2", "A", "B", "C"}, "--growth needs exactly two databases"},
      {{"--min-length", "0", "A", "B"}, "--min-length must be at least 1"},
      {{"--max-length", "ten", "A", "B"}, "--max-length: 'ten' is not a whole number of 0 or more"},
      {{"-t", "0", "A", "B"}, "--threads: '0' is not a number of threads from 1 to 4096"},
      {{"--format", "fa", "A", "B"}, "--format: 'fa' is not one of auto, raw, fasta, fastq"},
      // Control bytes of an argument are shown escaped: the message stays one line.
      {{"--format=a\nb\x01", "A", "B"},
       "--format: 'a\\nb\\x01' is not one of auto, raw, fasta, fastq"},
      {{"-c"}, "no database is given"},
      {{"-e", "0.5", "-c", "A"}, "--entropy needs at least two databases"},
      {{"-c", "A,,B", "C"}, "database 'A,,B' has an empty file name"},
      {{"--memory", "0", "A"}, "--memory: '0' is not a size of 1 byte or more"},
      {{"--memory", "12Q", "A"},
       "--memory: '12Q' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", "9999999999T", "A"},
       "--memory: '9999999999T' is too large (at most 9223372036854775807 bytes)"},
      {{"--slice", "3/2", "A"},
       "--slice: '3/2' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "1/3x", "A"},
       "--slice: '1/3x' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"-c", "A", "--slice"}, "option --slice needs a value"},
      {{"--count", "--slice", "1/2", "A"}, "--slice cannot be combined with --count"},
      {{"--partition-suffixes", "x", "A"},
       "--partition-suffixes: 'x' is not a whole number of 0 or more"},
  };
  // A, B and C need not exist: the expected standard error holds the usage error alone, so the
  // command line must be judged before a database is opened.
  for (const Case& c : cases) {
    RunResult r = run_strmine(c.args);
    EXPECT_EQ(r.err, usage_error(c.message)) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
  }
}

TEST(OptionsForm, HelpAndVersion) {
  // The expected text comes from the linked CommandLine class, so rewording the help needs no
  // change here except for its first line, which is pinned below. rfind with position 0 tests for
  // a prefix.
  const std::string help = CommandLine::help();
  EXPECT_EQ(help.rfind("Usage: strmine [OPTIONS] DB [DB ...]\n", 0), 0u);
  // The third case puts --help between another option and a database: it must win over both, and A
  // is not reported as missing.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"-c", "--help", "A"}}) {
    RunResult r = run_strmine(args);
    EXPECT_EQ(r.out, help) << args[0];
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  RunResult r = run_strmine({"--version"});
  // The macro ties the binary to the build's version and the literal pins the number itself, so a
  // version change has to be repeated in the literal.
  EXPECT_EQ(r.out, "strmine " STRMINE_VERSION "\n");
  EXPECT_EQ(r.out, "strmine 1.2.0\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // A help text that cannot be written is a failure.
  r = run_binary("/bin/sh", {"sh", "-c", "\"$0\" --help >/dev/full", STRMINE_BIN});
  EXPECT_EQ(r.err, "strmine: error writing output: No space left on device\n");
  EXPECT_EQ(r.status, 3);
}

// Without --threads, an invalid STRMINE_THREADS is refused before any work; --threads
// overrides it.
TEST(OptionsForm, ThreadsFromEnvironment) {
  ScopedEnv env("STRMINE_THREADS", "many");
  RunResult r = run_strmine({"-f", "1", "inf", "-f", "0", "0", "/nonexistent/a", "/nonexistent/b"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBadThreadsMsg);
  EXPECT_EQ(r.status, 255);
  // The databases are missing, so this run cannot succeed. What counts is that its error does not
  // name the variable.
  r = run_strmine({"-t", "2", "/nonexistent/a", "/nonexistent/b"});
  EXPECT_EQ(r.err.find("STRMINE_THREADS"), std::string::npos) << r.err;
  // The same kind of mistake given as an option is a usage error with status 2, while in the
  // environment it gives 255.
  r = run_strmine({"--threads", "two", "/nonexistent/a", "/nonexistent/b"});
  EXPECT_EQ(r.err, usage_error("--threads: 'two' is not a number of threads from 1 to 4096"));
  EXPECT_EQ(r.status, 2);
}

TEST(OptionsForm, ListFileErrors) {
  TempDir td;
  const std::string missing = td.path() + "/missing.txt";
  const std::string dup = td.write("dup.txt", "s1 a.fa\n# s1 again\ns1 b.fa\n");
  const std::string bad = td.write("bad.txt", "\ns1 a.fa\ns2\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The rows use both ways to name a list, "@FILE" and "--list FILE". Faults in a list are
  // failures of the input, with status 255, not usage errors.
  const Case cases[] = {
      {{"-c", "@" + missing, "B"},
       "strmine: cannot open list file " + missing + ": No such file or directory\n"},
      {{"-c", "B", "--list", dup},
       "strmine: " + dup + ":3: sample name 's1' is already used on line 1\n"},
      {{"--list", bad, "B"},
       "strmine: " + bad + ":3: malformed line: sample name 's2' has no path after it\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_strmine(c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 255);
  }
}

// The progress report goes to standard error only, and only when asked for here (standard
// error is a file): the mined strings are the same bytes in every mode.
TEST(OptionsForm, ProgressOnStandardErrorOnly) {
  const std::vector<std::string> run = {"-c",
                                        "-f",
                                        "1",
                                        "inf",
                                        "-f",
                                        "0",
                                        "1",
                                        STRMINE_EXAMPLES "/db1.txt",
                                        STRMINE_EXAMPLES "/db2.txt"};
  // The run without a mode option is the reference: its standard output must come back unchanged
  // from both modes.
  const RunResult quiet = run_strmine(run);
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_FALSE(quiet.out.empty());
  for (const char* mode : {"--progress", "--quiet"}) {
    std::vector<std::string> args = run;
    args.insert(args.begin(), mode);
    const RunResult r = run_strmine(args);
    EXPECT_EQ(r.status, 0) << mode;
    EXPECT_EQ(r.out, quiet.out) << mode;
    if (std::string(mode) == "--quiet") {
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.err.rfind("strmine: loading ", 0), 0u) << r.err;
    const size_t last = r.err.rfind("strmine: done ");
    ASSERT_NE(last, std::string::npos) << r.err;
    // The first newline from the last "done" line on must be the final byte of the report, so
    // nothing may follow that line.
    EXPECT_EQ(r.err.find('\n', last), r.err.size() - 1) << r.err;
  }
}

}  // namespace
