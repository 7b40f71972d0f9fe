// The options form's parser: command lines and the options of the run they ask for.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "ListFile.h"
#include "temp_dir.h"

namespace {

// Writes one end of a range for describe. kUnbounded reads inf however it was asked for: the row
// that passes 9223372036854775807 as MAX expects 4..inf, the same text that the word inf gives.
std::string bound(int64_t v) {
  return v == kUnbounded ? "inf" : std::to_string(v);
}

// The options in a compact form: the databases (files separated by ',', a file's sample name
// shown when it is not its path, databases by " | "), then every option that is not at its
// default value. A command line that is refused reads "usage: MESSAGE".
std::string describe(const CommandLine& cl) {
  // Help, version and usage errors return here, so the options of a command line that is not to be
  // run are not shown. Past the switch the action is Run.
  switch (cl.action) {
    case CommandLine::Action::Help:
      return "help";
    case CommandLine::Action::Version:
      return "version";
    case CommandLine::Action::UsageError:
      return "usage: " + cl.message;
    case CommandLine::Action::Run:
      break;
  }
  const MiningOptions& o = cl.options;
  std::string s;
  // Databases and their files are written in stored order, so a test on this text also checks that
  // order. Nothing is quoted: the path /abs/b c.fa from a list file appears with its space.
  for (size_t d = 0; d < o.databases.size(); ++d) {
    if (d > 0) s += " | ";
    for (size_t f = 0; f < o.databases[d].files.size(); ++f) {
      const InputFile& file = o.databases[d].files[f];
      if (f > 0) s += ",";
      // Standard input is a case where name and path differ: it is stored with the name - and the
      // path /dev/stdin, and reads -=/dev/stdin. A file from a list shows the sample name that the
      // list gave it, as in s1=.
      s += file.name == file.path ? file.path : file.name + "=" + file.path;
    }
  }
  // The ranges stand in the order of the -f options and are not paired with databases here. With
  // two of them the text is f=1..inf,0..0, the first range belonging to the first database.
  for (size_t i = 0; i < o.ranges.size(); ++i) {
    s += (i == 0 ? " f=" : ",") + bound(o.ranges[i].min) + ".." + bound(o.ranges[i].max);
  }
  // Indexed by the number of the InputFormat value, so the names must stay in the order of that
  // enum. A format added in the middle of the enum needs its name at the same place here.
  const char* const formats[] = {"auto", "raw", "fasta", "fastq"};
  if (o.format != InputFormat::Auto) s += std::string(" format=") + formats[int(o.format)];
  // A negative value means that the option was not given, while 0 is a real setting and must be
  // shown: -g 0 reads growth=0. The number is printed the way gtest prints a double, so 1e-3 comes
  // out as 0.001.
  const auto real = [&](const char* name, double v) {
    if (v >= 0) s += std::string(" ") + name + "=" + testing::PrintToString(v);
  };
  real("support", o.support);
  real("growth", o.growth);
  real("entropy", o.entropy);
  if (o.maximal) s += " maximal";
  // The two bounds are shown together as soon as one of them leaves its default. With --max-l 7
  // alone the minimum is still 1, and the text is length=1..7.
  if (o.min_length != 1 || o.max_length != kUnbounded) {
    s += " length=" + bound(o.min_length) + ".." + bound(o.max_length);
  }
  if (o.per_file) s += " per-file";
  if (o.counts) s += " counts";
  if (o.sample_counts) s += " sample-counts";
  // Standard output is held as an empty name, so -o - leaves no trace in the text, also when it
  // follows -o out.txt and replaces it. A file really called - has to be given as ./- and is shown
  // that way.
  if (!o.output.empty()) s += " output=" + o.output;
  if (o.header) s += " header";
  if (!o.compress.empty()) s += " compress=" + o.compress;
  // Unset is a negative level, not 0, so a level of 0 would be shown.
  if (o.compress_level >= 0) s += " level=" + std::to_string(o.compress_level);
  if (o.threads != 0) s += " threads=" + std::to_string(o.threads);
  if (o.memory != 0) s += " memory=" + std::to_string(o.memory);
  // Either part being nonzero is enough to show the slice, so a half-filled pair would be visible
  // in a failing test instead of passing for no slice.
  if (o.slice_index != 0 || o.slice_count != 0) {
    s += " slice=" + std::to_string(o.slice_index) + "/" + std::to_string(o.slice_count);
  }
  // 0 is the default, so --partition-suffixes 0 gives the same text as leaving the option out.
  if (o.partition_suffixes != 0) s += " partition-suffixes=" + std::to_string(o.partition_suffixes);
  // Three states: -1 when neither option was given, 0 after --quiet and 1 after --progress. Both
  // given values must be shown, which is why the test is against -1 and not against 0.
  if (o.progress != -1) s += " progress=" + std::to_string(o.progress);
  return s;
}

// Parses, then resolves the list files as the program does next; a list that fails reads
// "load: MESSAGE".
std::string parse(const std::vector<std::string>& args) {
  // The two prefixes tell the stages apart: usage: comes from the parser through describe, load:
  // from reading the list files afterwards.
  CommandLine cl = CommandLine::parse(args);
  std::vector<strmine::Error> errors;
  // The action is tested first, so list files are opened only for a command line that parsed as a
  // run. ListFile::resolve works on the databases in place, and describe then shows what the lists
  // were turned into.
  if (cl.action == CommandLine::Action::Run && !ListFile::resolve(&cl.options.databases, &errors)) {
    // A failing list must report exactly one error. Any other number gives a fixed text that no
    // row expects, so the test fails without reading errors[0] of an empty vector.
    return errors.size() == 1 ? "load: " + errors[0].message : "load: no single error";
  }
  return describe(cl);
}

// The expected text is compared whole. Its options stand in the order in which describe writes
// them, not in that of the command line, so a new option in describe must be placed where the
// existing rows still match.
struct Case {
  std::vector<std::string> args;
  std::string expected;
};

TEST(OptionsForm, RecognisedByTheFirstArgument) {
  // Here argv starts with the program name, as main receives it; the rows of Case, which go to
  // CommandLine::parse, leave it out.
  struct FormCase {
    std::vector<const char*> argv;
    bool options;
  };
  // The close cases differ in one argument. In 1 -c b " 3" -1 the type and both counts are
  // numbers, so -c is a file name and the old form holds; in 1 a b 3 -c the last argument is no
  // number, so -c is an option. A lone - does not count as an option.
  const FormCase cases[] = {
      {{"strmine"}, false},
      {{"strmine", "1", "a", "b", "2", "1"}, false},
      {{"strmine", "-1", "a", "b", "2", "1"}, false},  // a negative type: five-argument form
      {{"strmine", "-", "a", "b", "2", "1"}, false},
      {{"strmine", "a", "b"}, false},
      {{"strmine", "-", "-"}, false},
      {{"strmine", "a", "-c", "b"}, true},  // options may stand after the databases
      {{"strmine", "a", "b", "-c"}, true},
      {{"strmine", "a", "b", "--"}, true},
      {{"strmine", "-c", "a", "b"}, true},
      {{"strmine", "2", "a", "b", "-c", "-m"}, true},
      // TYPE DB1 DB2 MIN MAX whatever the file names, also when one begins with '-'.
      {{"strmine", "2", "-a", "-b", "3", "1"}, false},
      {{"strmine", " +1", "a", "-b", "-3", "x"}, true},
      {{"strmine", "1", "-c", "b", " 3", "-1"}, false},
      {{"strmine", "1", "a", "b", "3", "-c"}, true},
      {{"strmine", "x", "-c", "b", "3", "1"}, true},
      {{"strmine", "--help"}, true},
      {{"strmine", "-x"}, true},
  };
  for (const FormCase& c : cases) {
    // is_options_form takes argc and argv in the shape main has them: pointers to non-const char
    // with a null after the last. The count passed is that of the row, without the null, and the
    // const_cast is there for the parameter type.
    std::vector<char*> argv;
    for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    EXPECT_EQ(CommandLine::is_options_form(int(c.argv.size()), argv.data()), c.options)
        << c.argv.size() << " " << c.argv.back();
  }
}

TEST(OptionsForm, ParsedOptions) {
  // The option -f takes two values, and the first may be attached. In -mcf 2 5 A -f3 inf B the
  // cluster sets maximal and counts and then reads 2 and 5, and -f3 inf reads 3 and no limit. The
  // first -f belongs to A and the second to B by their order among the -f options, wherever the
  // databases stand.
  const Case cases[] = {
      {{"-f", "1", "inf", "-f", "0", "0", "A", "B"}, "A | B f=1..inf,0..0"},
      // Options and databases in any order; clustered and attached short options.
      {{"-c", "A", "-m", "B", "C"}, "A | B | C maximal counts"},
      {{"-mcf", "2", "5", "A", "-f3", "inf", "B"}, "A | B f=2..5,3..inf maximal counts"},
      {{"--minmax=0", "0", "--minmax", "4", "9223372036854775807", "A", "B"},
       "A | B f=0..0,4..inf"},
      // Several files per database; "--" ends the options.
      {{"-c", "a.fa,b.fa.gz", "c.fq", "--", "-odd", "--list"},
       "a.fa,b.fa.gz | c.fq | -odd | --list counts"},
      {{"-s", "0", "-g", "12.5", "A", "B"}, "A | B support=0 growth=12.5"},
      {{"--support=1", "--entropy", "1e-3", "A", "B", "C"}, "A | B | C support=1 entropy=0.001"},
      // Numbers too small for a double are its nearest: a subnormal, or 0.
      {{"-s", "1e-320", "-e", "1e-400", "A", "B"}, "A | B support=9.99989e-321 entropy=0"},
      {{"-g", "0", "A", "B"}, "A | B growth=0"},
      {{"--min-length", "2", "--max-length=10", "A", "B"}, "A | B length=2..10"},
      {{"--max-l", "7", "A", "B"}, "A | B length=1..7"},  // an unambiguous abbreviation
      {{"--format", "raw", "A", "B"}, "A | B format=raw"},
      {{"--format=fasta", "A", "B"}, "A | B format=fasta"},
      {{"--format", "fastq", "A", "B"}, "A | B format=fastq"},
      {{"--format", "auto", "A", "B"}, "A | B"},
      {{"-t", "8", "-o", "out.txt", "A", "B"}, "A | B output=out.txt threads=8"},
      {{"--threads=1", "--output=-", "A", "B"}, "A | B threads=1"},  // "-": standard output
      {{"-o", "out.txt", "-o", "-", "A", "B"}, "A | B"},
      {{"-o", "./-", "A", "B"}, "A | B output=./-"},
      // Options after the databases; "-" is standard input, once; the one-database question.
      {{"A", "B", "-c"}, "A | B counts"},
      {{"A", "-", "-c"}, "A | -=/dev/stdin counts"},
      {{"-c", "-", "A,-"}, "usage: standard input ('-') can be given only once"},
      {{"-c", "A"}, "A counts"},
      {{"--header", "A", "B"}, "A | B header"},
      {{"--compress", "zstd", "--compress-level", "7", "A", "B"}, "A | B compress=zstd level=7"},
      {{"--progress", "A", "B"}, "A | B progress=1"},
      {{"--progress", "--quiet", "A", "B"}, "A | B progress=0"},  // the last one holds
      {{"--quiet", "--progress", "A", "B"}, "A | B progress=1"},
      {{"--per-file", "--sample-counts", "A", "B"}, "A | B per-file sample-counts"},
      {{"-c", "A", "A"}, "A | A counts"},  // the same file twice is one sample name, allowed
      // Help and version win over what follows them, but not over an earlier error.
      {{"-c", "--help", "--bogus"}, "help"},
      {{"-h"}, "help"},
      {{"--version", "A"}, "version"},
      {{"--bogus", "--help"}, "usage: unknown option --bogus"},
  };
  // The rows have no names, so a failure prints the arguments to identify the row. EXPECT lets the
  // remaining rows run after a failure.
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.args), c.expected) << testing::PrintToString(c.args);
  }
}

// --memory, --slice and --partition-suffixes: the values they take, and the ones refused.
TEST(OptionsForm, ScaleOptions) {
  const Case cases[] = {
      {{"--memory", "1", "A"}, "A memory=1"},
      {{"--memory", "123456", "A"}, "A memory=123456"},
      {{"--memory=3K", "A"}, "A memory=3072"},
      {{"--memory", "5m", "A"}, "A memory=5242880"},
      {{"--memory", "8G", "A"}, "A memory=8589934592"},
      {{"--memory", "8GiB", "A"}, "A memory=8589934592"},
      {{"--memory", "2t", "A"}, "A memory=2199023255552"},
      {{"--memory", "2TiB", "A"}, "A memory=2199023255552"},
      {{"--memory", "8388607T", "A"}, "A memory=9223370937343148032"},  // the largest in T
      {{"--memory", "9223372036854775807", "A"}, "A memory=9223372036854775807"},
      {{"--memory", "1G", "--memory", "2M", "A"}, "A memory=2097152"},  // the last one holds
      {{"--slice", "1/1", "A"}, "A slice=1/1"},
      {{"--slice=3/7", "A", "B"}, "A | B slice=3/7"},
      {{"--slice", "07/07", "A"}, "A slice=7/7"},
      {{"--slice", "2147483647/2147483647", "A"}, "A slice=2147483647/2147483647"},
      {{"--partition-suffixes", "0", "A"}, "A"},
      {{"--partition-suffixes", "1", "A"}, "A partition-suffixes=1"},
      {{"--memory", "1M", "--slice", "2/4", "--partition-suffixes", "1000", "-c", "A", "B"},
       "A | B counts memory=1048576 slice=2/4 partition-suffixes=1000"},
      // Refused sizes: empty, zero, negative, an unknown or partial unit, overflow.
      {{"--memory", "", "A"},
       "usage: --memory: '' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", "0", "A"}, "usage: --memory: '0' is not a size of 1 byte or more"},
      {{"--memory", "0G", "A"}, "usage: --memory: '0G' is not a size of 1 byte or more"},
      {{"--memory", "-5G", "A"},
       "usage: --memory: '-5G' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", "G", "A"},
       "usage: --memory: 'G' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", "8X", "A"},
       "usage: --memory: '8X' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", "8P", "A"},
       "usage: --memory: '8P' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", "8GB", "A"},
       "usage: --memory: '8GB' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", "8Gi", "A"},
       "usage: --memory: '8Gi' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", "1.5G", "A"},
       "usage: --memory: '1.5G' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", " 8G", "A"},
       "usage: --memory: ' 8G' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", "8G ", "A"},
       "usage: --memory: '8G ' is not a size: bytes, or a number with K, M, G or T (such as 8G)"},
      {{"--memory", "8388608T", "A"},
       "usage: --memory: '8388608T' is too large (at most 9223372036854775807 bytes)"},
      {{"--memory", "9223372036854775808", "A"},
       "usage: --memory: '9223372036854775808' is too large (at most 9223372036854775807 bytes)"},
      {{"--memory", "99999999999999999999K", "A"},
       "usage: --memory: '99999999999999999999K' is too large (at most 9223372036854775807 "
       "bytes)"},
      {{"A", "--memory"}, "usage: option --memory needs a value"},
      // Refused slices.
      {{"--slice", "", "A"},
       "usage: --slice: '' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "2", "A"},
       "usage: --slice: '2' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "2/", "A"},
       "usage: --slice: '2/' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "/3", "A"},
       "usage: --slice: '/3' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "a/3", "A"},
       "usage: --slice: 'a/3' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "1/3x", "A"},
       "usage: --slice: '1/3x' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "1/2/3", "A"},
       "usage: --slice: '1/2/3' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "0/3", "A"},
       "usage: --slice: '0/3' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "4/3", "A"},
       "usage: --slice: '4/3' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "0/0", "A"},
       "usage: --slice: '0/0' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "-1/3", "A"},
       "usage: --slice: '-1/3' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "+1/3", "A"},
       "usage: --slice: '+1/3' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", " 1/3", "A"},
       "usage: --slice: ' 1/3' is not I/N, slice I of N, with whole numbers 1 <= I <= N"},
      {{"--slice", "1/2147483648", "A"},
       "usage: --slice: '1/2147483648' is too large (at most 2147483647)"},
      {{"--slice", "99999999999999999999/3", "A"},
       "usage: --slice: '99999999999999999999/3' is too large (at most 2147483647)"},
      {{"--slice", "1/2", "--count", "A"}, "usage: --slice cannot be combined with --count"},
      // Refused partition sizes.
      {{"--partition-suffixes", "-1", "A"},
       "usage: --partition-suffixes: '-1' is not a whole number of 0 or more"},
      {{"--partition-suffixes", "1K", "A"},
       "usage: --partition-suffixes: '1K' is not a whole number of 0 or more"},
      {{"--partition-suffixes", "99999999999999999999", "A"},
       "usage: --partition-suffixes: '99999999999999999999' is too large (at most "
       "9223372036854775807)"},
      // Compact answers are expanded whole.
      {{"--expand", "--slice", "1/2", "A"},
       "usage: --expand takes only the files to expand and -o, --compress, --compress-level, "
       "--threads, --progress and --quiet"},
      {{"--expand", "--memory", "1G", "A"},
       "usage: --expand takes only the files to expand and -o, --compress, --compress-level, "
       "--threads, --progress and --quiet"},
  };
  // These rows go through the same parse as the others, so a refused value is seen as the usage
  // text and an accepted one as the number that was stored.
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.args), c.expected) << testing::PrintToString(c.args);
  }
}

// The library's record holds the same fields, checked by the same rules.
TEST(OptionsRecord, ScaleFieldsAreChecked) {
  // The four fields are set directly on the record, without the parser, so values that no command
  // line can produce are reached too, such as a slice index without a count.
  struct RecordCase {
    int64_t memory;
    int slice_index, slice_count;
    int64_t partition_suffixes;
    const char* problem;
  };
  // Zero means not set in the record, so a memory of 0 and a slice of 0/0 pass here although
  // --memory 0 and --slice 0/0 are refused on the command line. A slice with just one part set, as
  // 1/0 or 0/3, is a mistake and not an unset slice.
  const RecordCase cases[] = {
      {0, 0, 0, 0, ""},
      {1, 1, 1, 1, ""},
      {INT64_MAX, 5, 9, INT64_MAX, ""},
      {-1, 0, 0, 0, "--memory must be at least 1 byte"},
      {0, 1, 0, 0, "--slice must be I/N with 1 <= I <= N"},
      {0, 0, 3, 0, "--slice must be I/N with 1 <= I <= N"},
      {0, 4, 3, 0, "--slice must be I/N with 1 <= I <= N"},
      {0, -1, 3, 0, "--slice must be I/N with 1 <= I <= N"},
      {0, -2, -1, 0, "--slice must be I/N with 1 <= I <= N"},
      {0, 0, 0, -1, "--partition-suffixes must be 0 or more"},
  };
  for (const RecordCase& c : cases) {
    // A fresh record for each row, so no field carries over from the row before.
    strmine::Options o;
    o.databases = {strmine::database({"A"})};
    o.memory = c.memory;
    o.slice_index = c.slice_index;
    o.slice_count = c.slice_count;
    o.partition_suffixes = c.partition_suffixes;
    EXPECT_EQ(check_options(o), c.problem)
        << c.memory << " " << c.slice_index << "/" << c.slice_count << " " << c.partition_suffixes;
  }
}

// Options after the databases are options even where getopt would stop at the first database.
TEST(OptionsForm, PosixlyCorrectEnvironment) {
  // The variable is process-wide, so it is set just around the parse and removed before the check;
  // the tests that run later in this process then do not see it. The result is kept in a string
  // for that reason.
  setenv("POSIXLY_CORRECT", "1", 1);
  const std::string parsed = parse({"-c", "A", "-f", "1", "inf", "B", "-f", "0", "0", "-m"});
  unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(parsed, "A | B f=1..inf,0..0 maximal counts");
}

// Refused arguments; the messages themselves are checked through the binary.
TEST(OptionsForm, RefusedArguments) {
  // Several rows fix which complaint comes first. The value -1e999 is too large before it is out
  // of range, and -1 after -f is read as MIN, not as an option. 18446744073709551616 is 2^64,
  // which would wrap to 0 in 64-bit arithmetic and pass as a valid MAX. The word inf is matched in
  // lower case, so Inf is refused.
  const Case cases[] = {
      {{"-f", "-1", "5", "A", "B"}, "usage: --minmax: MIN '-1' is not a whole number of 0 or more"},
      {{"-f", "0", "18446744073709551616", "A", "B"},
       "usage: --minmax: MAX '18446744073709551616' is too large (at most 9223372036854775807)"},
      {{"-f", "1", "Inf", "A", "B"},
       "usage: --minmax: MAX 'Inf' is not a whole number of 0 or more, nor inf"},
      {{"-s", "nan", "A", "B"}, "usage: --support: 'nan' is not a number"},
      {{"-e", "-0.1", "A", "B"}, "usage: --entropy: -0.1 is not in [0, 1]"},
      {{"-g", "1e999", "A", "B"}, "usage: --growth: '1e999' is too large"},
      {{"-s", "-1e999", "A", "B"}, "usage: --support: '-1e999' is too large"},
      {{"--max-length", "99999999999999999999", "A", "B"},
       "usage: --max-length: '99999999999999999999' is too large (at most 9223372036854775807)"},
      {{"-f", "5", "2", "-f", "0", "inf", "A", "B"},
       "usage: -f/--minmax 5 2 of database 1: MIN is greater than MAX"},
      {{"-f", "0", "0", "-f", "3", "2", "A", "B"},
       "usage: -f/--minmax 3 2 of database 2: MIN is greater than MAX"},
      {{"--min-length", "10", "--max-length", "5", "A", "B"},
       "usage: --min-length 10 is greater than --max-length 5"},
      {{"-g", "0x10", "A", "B"}, "usage: --growth: '0x10' is not a number"},
      {{"--min-length", " 3", "A", "B"},
       "usage: --min-length: ' 3' is not a whole number of 0 or more"},
      {{"-t", "4097", "A", "B"},
       "usage: --threads: '4097' is not a number of threads from 1 to 4096"},
      {{"-o", "", "A", "B"}, "usage: --output: the file name is empty"},
      {{"-c", "A", ""}, "usage: database '' has an empty file name"},
      {{"-c", "A,", "B"}, "usage: database 'A,' has an empty file name"},
      {{"-c", "A", "@"}, "usage: a list file name is empty"},
      {{"--expand", ""}, "usage: --expand: a file name is empty"},
      {{"--expand", "A", "", "B"}, "usage: --expand: a file name is empty"},
      {{"--expand", "-", "A", "-"}, "usage: standard input ('-') can be given only once"},
      {{"-c"}, "usage: no database is given"},
      {{"-e", "0.5", "A"}, "usage: --entropy needs at least two databases"},
      {{"-g", "2", "A"}, "usage: --growth needs exactly two databases"},
      {{"-g", "2", "A", "B", "C"}, "usage: --growth needs exactly two databases"},
      {{"--quiet=1", "A", "B"}, "usage: option --quiet takes no value"},
      {{"--m", "A", "B"}, "usage: ambiguous option --m"},
      {{"-c", "-q", "A", "B"}, "usage: unknown option -q"},
      {{"A", "B", "--list"}, "usage: option --list needs a value"},
      {{"A", "B", "--out"}, "usage: option --output needs a value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.args), c.expected) << testing::PrintToString(c.args);
  }
}

// List files become databases at their place among the other databases, with the names they
// give; sample names are unique in the run.
TEST(OptionsForm, ListFiles) {
  TempDir td;
  // Relative paths in a list are taken from the directory of that list, not from the working
  // directory, so the expected paths are built from this prefix: x.fa in sub/l2.txt becomes
  // sub/x.fa below it.
  const std::string d = td.path() + "/";
  const std::string l1 = td.write("l1.txt", "# cases\ns1 a.fa\ns2 /abs/b c.fa\n");
  const std::string l2 = td.write("sub/l2.txt", "s3 x.fa\n");
  const std::string clash = td.write("clash.txt", "s9 y.fa\ns1 z.fa\n");
  // A file given on the command line has its path as its sample name, so the database X there
  // collides with the sample X of this list.
  const std::string named_as_file = td.write("named.txt", "X w.fa\n");
  // The first line is well formed, so the error has to carry the number of the second, where a
  // name stands without a path.
  const std::string broken = td.write("broken.txt", "s8 y.fa\ns9\n");
  // The lists are given both as @FILE and with --list, and the two kinds keep their place in the
  // order of the arguments: in the first row X stays between the two lists. The last row names a
  // list that does not exist and still expects the complaint about -f, which the parser finds
  // before parse gets to ListFile::resolve.
  const Case cases[] = {
      {{"-c", "@" + l1, "X", "--list", l2},
       "s1=" + d + "a.fa,s2=/abs/b c.fa | X | s3=" + d + "sub/x.fa counts"},
      {{"--list", l2, "--list", l1}, "s3=" + d + "sub/x.fa | s1=" + d + "a.fa,s2=/abs/b c.fa"},
      {{"-c", "@" + l1, "@" + clash},
       "load: " + clash + ":2: sample name 's1' is already used on " + l1 + ":2"},
      {{"-c", "@" + named_as_file, "X"},
       "load: " + named_as_file +
           ":1: sample name 'X' is already used by a file on the command line"},
      {{"-c", "@" + broken, "X"},
       "load: " + broken + ":2: malformed line: sample name 's9' has no path after it"},
      {{"-c", "@" + d + "none.txt", "X"},
       "load: cannot open list file " + d + "none.txt: No such file or directory"},
      // A usage error is found before any list file is read.
      {{"-f", "1", "1", "@" + d + "none.txt", "X", "Y"},
       "usage: -f/--minmax is given 1 time for 3 databases; give it once per database or not at "
       "all"},
  };
  // The expected texts hold the paths of this run's temporary directory, so they are built above
  // and cannot be constants.
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.args), c.expected) << testing::PrintToString(c.args);
  }
}

}  // namespace
