/*
 * Turns the arguments of the options form into a CommandLine: an action, the mining options with
 * their databases, and a message when something is refused. Parser works in two passes. First
 * parse_options walks the arguments with getopt_long, storing option values and collecting the
 * database arguments in order; then add_databases, or expand_files with --expand, makes database
 * entries of them, and check_options judges the whole. The first problem found ends the parse.
 * getopt_long keeps its position in process-wide variables, so two parses must not run at the same
 * time.
 */
#include "CommandLine.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "MessageText.h"
#include "OutputCompressor.h"
#include "ParallelFor.h"

namespace {

// Codes of the options that have no short form.
enum LongOnly {
  // Starting at 1000 keeps these codes clear of the short option letters, of 1 (a database
  // argument) and of '?' and ':', which all come out of the same getopt_long call.
  kMinLength = 1000,
  kMaxLength,
  kFormat,
  kVersion,
  kPerFile,
  kSampleCounts,
  kList,
  kProgress,
  kQuiet,
  kCompress,
  kCompressLevel,
  kBothStrands,
  kDna,
  kIgnoreCase,
  kHeader,
  kCompact,
  kCount,
  kExpand,
  kMinCount,
  kMemory,
  kSlice,
  kPartitionSuffixes,
};

// The last column is the code that the switch in parse_options receives; a row without a case
// there would end in the default branch and be reported as refused. getopt_long accepts any
// unambiguous beginning of a name, so a new row can make a short spelling ambiguous: --l means
// --list today and would stop working beside a second name in l. The row of nulls ends the table
// for getopt_long and for the loops below.
const option kLongOptions[] = {
    {"minmax", required_argument, nullptr, 'f'},
    {"support", required_argument, nullptr, 's'},
    {"growth", required_argument, nullptr, 'g'},
    {"entropy", required_argument, nullptr, 'e'},
    {"maximal", no_argument, nullptr, 'm'},
    {"counts", no_argument, nullptr, 'c'},
    {"min-length", required_argument, nullptr, kMinLength},
    {"min-count", required_argument, nullptr, kMinCount},
    {"max-length", required_argument, nullptr, kMaxLength},
    {"output", required_argument, nullptr, 'o'},
    {"threads", required_argument, nullptr, 't'},
    {"format", required_argument, nullptr, kFormat},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"per-file", no_argument, nullptr, kPerFile},
    {"sample-counts", no_argument, nullptr, kSampleCounts},
    {"list", required_argument, nullptr, kList},
    {"progress", no_argument, nullptr, kProgress},
    {"quiet", no_argument, nullptr, kQuiet},
    {"compress", required_argument, nullptr, kCompress},
    {"compress-level", required_argument, nullptr, kCompressLevel},
    {"both-strands", no_argument, nullptr, kBothStrands},
    {"dna", no_argument, nullptr, kDna},
    {"ignore-case", no_argument, nullptr, kIgnoreCase},
    {"header", no_argument, nullptr, kHeader},
    {"compact", no_argument, nullptr, kCompact},
    {"count", no_argument, nullptr, kCount},
    {"expand", no_argument, nullptr, kExpand},
    {"memory", required_argument, nullptr, kMemory},
    {"slice", required_argument, nullptr, kSlice},
    {"partition-suffixes", required_argument, nullptr, kPartitionSuffixes},
    {nullptr, 0, nullptr, 0},
};

// '-': databases are returned in place, as the argument of option 1, so their order among
// --list options is kept. ':': a missing value is reported as ':' instead of '?'.
const char kShortOptions[] = "-:f:s:g:e:mco:t:h";

// The long name of an option code, for messages.
std::string option_name(int code) {
  // Searching by code means that a short option is reported under its long name: a bad value for
  // -s is blamed on --support.
  for (const option* o = kLongOptions; o->name; ++o) {
    if (o->val == code) return std::string("--") + o->name;
  }
  // Reached for codes without a row, such as 1, '?' and ':'. parse_options asks for their name
  // too, but does not use it in a message.
  return std::string("-") + static_cast<char>(code);
}

// A whole decimal number, digits only.
bool parse_count(const char* s, int64_t* v) {
  // An empty value has no digit to refuse in the loop and would otherwise pass as 0.
  if (!*s) return false;
  int64_t n = 0;
  for (const char* p = s; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const int d = *p - '0';
    // Tests before multiplying, because signed overflow is undefined. n * 10 + d fits exactly when
    // n is at most (INT64_MAX - d) / 10, rounded down. INT64_MAX ends in 7: with n =
    // 922337203685477580, a last digit of 7 gives a limit equal to n and is accepted, while 8
    // lowers the limit by one and is refused.
    if (n > (INT64_MAX - d) / 10) return false;
    n = n * 10 + d;
  }
  *v = n;
  // *v is written only on success, so a caller's default survives a refused value.
  return true;
}

// Digits only, but more than parse_count can hold.
bool too_large(const char* s) {
  int64_t v;
  // With nothing but digits in s, overflow is the one reason left for parse_count to fail.
  return *s && strspn(s, "0123456789") == strlen(s) && !parse_count(s, &v);
}

// Digits of a real number beyond the range of a double, such as 1e999.
bool real_too_large(const char* s) {
  // The character filter comes first because strtod also reads words such as inf and nan and
  // hexadecimal numbers, which are not numbers here.
  if (!*s || strspn(s, "0123456789.eE+-") != strlen(s)) return false;
  errno = 0;
  const double d = strtod(s, nullptr);
  // ERANGE alone is not enough: strtod may also set it for a number too close to 0, which
  // parse_real accepts. Only overflow gives an infinite result.
  return errno == ERANGE && std::isinf(d);
}

// Why a value that parse_real refused is wrong.
std::string real_refusal(const char* s) {
  // Called after parse_real has failed, so it only has to tell overflow from malformed text: 1e999
  // is too large, 1.2.3 is not a number.
  return "'" + std::string(s) + (real_too_large(s) ? "' is too large" : "' is not a number");
}

// Why a value that parse_count refused is wrong: too large, or not a count at all (`not`).
std::string count_refusal(const std::string& prefix, const char* s, const std::string& not_) {
  // The limit is named only for overflow. For instance, 12x with the prefix "MAX " gives "MAX
  // '12x'" followed by the caller's wording.
  if (too_large(s))
    return prefix + "'" + s + "' is too large (at most " + std::to_string(INT64_MAX) + ")";
  return prefix + "'" + s + "' " + not_;
}

// A finite decimal number such as 0.25, 2 or 1e-3.
bool parse_real(const char* s, double* v) {
  // The filter lets through some text that is no number, such as 1e or a lone dot. strtod then
  // stops before the end of the string, and the check of *end below refuses it. A leading minus is
  // accepted, so callers have to check the range themselves.
  if (!*s || strspn(s, "0123456789.eE+-") != strlen(s)) return false;
  char* end = nullptr;
  errno = 0;
  const double d = strtod(s, &end);
  // (A number too small for a double is taken as the nearest one, 0 or a subnormal.)
  if (*end || !std::isfinite(d)) return false;
  *v = d;
  // Callers can count on a finite result here; a NaN would slip through their comparisons with 0
  // and 1, which are false for it.
  return true;
}

// A size in bytes: a whole number, or one followed by K, M, G or T (either case, optionally
// followed by "iB": 8G and 8GiB are 8 x 1024^3). Returns false on anything else, and sets
// *overflow when the digits or the size exceed int64_t.
bool parse_size(const char* s, int64_t* v, bool* overflow) {
  *overflow = false;
  // Splits the text into a number and a unit. A sign, a blank or a decimal point is not a digit,
  // so -1, " 8G" and 1.5G are refused, the last because '.' is no unit.
  const size_t digits = strspn(s, "0123456789");
  if (digits == 0) return false;
  const std::string number(s, digits);
  const char* unit = s + digits;
  int shift = 0;
  if (*unit) {
    static const char kUnits[] = "KMGT";
    // Only the unit letter is folded to upper case. The "iB" after it is compared as it stands, so
    // 8giB is accepted and 8gib is not.
    const char* u = strchr(kUnits, *unit >= 'a' && *unit <= 'z' ? *unit - 'a' + 'A' : *unit);
    if (!u || !*u) return false;
    // The place in kUnits gives the power of 1024: G is at index 2, so the shift is 10 * 3 = 30
    // bits.
    shift = 10 * static_cast<int>(u - kUnits + 1);
    // After the letter there may be nothing or exactly "iB"; 8Gi and 8GB are refused.
    if (unit[1] && strcmp(unit + 1, "iB") != 0) return false;
  }
  int64_t n = 0;
  // number holds digits only, so parse_count can fail here for overflow alone. Comparing with
  // INT64_MAX shifted right tests the product without computing it: for T the shift is 40 and the
  // limit 8388607, so 8388607T fits and 8388608T overflows.
  if (!parse_count(number.c_str(), &n) || n > (INT64_MAX >> shift)) {
    *overflow = true;
    return false;
  }
  *v = n << shift;
  return true;
}

// I/N: two whole numbers of 1 or more, I at most N. Sets *overflow when one exceeds an int.
bool parse_slice(const char* s, int* index, int* count, bool* overflow) {
  *overflow = false;
  // Splits at the first slash. In 1/2/3 the second part is "2/3", which parse_count refuses.
  const char* slash = strchr(s, '/');
  if (!slash) return false;
  const std::string i(s, slash - s);
  int64_t a = 0, b = 0;
  // parse_count does not say why it failed, so both halves are examined again to choose between
  // the two messages.
  if (!parse_count(i.c_str(), &a) || !parse_count(slash + 1, &b)) {
    *overflow = too_large(i.c_str()) || too_large(slash + 1);
    return false;
  }
  // Numbers such as 3000000000 fit int64_t but not the int results, and have to be caught before
  // the casts below.
  if (a > INT32_MAX || b > INT32_MAX) {
    *overflow = true;
    return false;
  }
  // Both tests together also force b to be at least 1, so 0/0 and 1/0 fail along with 3/2. The
  // outputs are untouched until everything has passed.
  if (a < 1 || a > b) return false;
  *index = static_cast<int>(a);
  *count = static_cast<int>(b);
  return true;
}

// What went wrong with an option getopt_long refused.
std::string refused_option(const char* arg, int code) {
  // For a short option, optopt holds the refused letter. This matters in a group such as -mx,
  // where arg is the whole group but only x is at fault.
  if (strncmp(arg, "--", 2) != 0) {
    const char c = static_cast<char>(optopt);
    if (code == ':') return std::string("option -") + c + " needs a value";
    return std::string("unknown option -") + c;
  }
  const std::string given(arg);
  // Cuts the name out from after "--" up to the '='. Without an '=', find returns npos, and npos -
  // 2 is still far longer than any argument, so substr takes the rest.
  const std::string name = given.substr(2, given.find('=') - 2);
  // Here optopt holds the code of the option whose value is missing, so an abbreviation is
  // reported by its full name: a final --mem gives "option --memory needs a value".
  if (code == ':') return "option " + option_name(optopt) + " needs a value";
  // For '?', getopt_long does not tell an unknown name, an ambiguous one and an unwanted value
  // apart, so its prefix matching is repeated here.
  int matches = 0;
  const option* exact = nullptr;
  for (const option* o = kLongOptions; o->name; ++o) {
    if (name == o->name) exact = o;
    if (strncmp(o->name, name.c_str(), name.size()) == 0) ++matches;
  }
  // A full name must win over the number of matches: --count=3 also begins --counts, and would
  // otherwise be called ambiguous. An abbreviation with a single match, such as --quie=1, can only
  // have been refused for its value.
  if (exact || (matches == 1 && given.find('=') != std::string::npos)) {
    return "option --" + name + " takes no value";
  }
  // For example --min, which begins minmax, min-length and min-count.
  if (matches > 1) return "ambiguous option --" + name;
  return "unknown option --" + name;
}

// A database argument as typed, kept until all options are read, because --expand may come after
// it and changes how the text is understood.
struct DatabaseArg {
  std::string text;
  bool list;  // a list file (set for "@FILE" by add_databases)
};

// Holds the state of a single parse. databases_ grows during run and is not cleared, so each parse
// needs a Parser of its own.
class Parser {
 public:
  // Keeps a reference, not a copy: the vector has to outlive the Parser, and its strings must not
  // change while getopt_long holds pointers into them.
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  // Each step depends on the one before: help and version leave before any database is looked at,
  // so they work without one, and --expand must be known before the arguments are split at commas.
  // expand_files returns a reference to the local cl, which is copied into the returned value.
  CommandLine run() {
    CommandLine cl;
    if (!parse_options(&cl)) return cl;
    if (cl.action != CommandLine::Action::Run) return cl;
    if (cl.options.expand) return expand_files(&cl);
    if (!add_databases(&cl)) return cl;
    // Comes after add_databases so that the checks see the options and the databases together,
    // whatever their order on the command line.
    const std::string problem = check_options(cl.options);
    if (!problem.empty()) return usage_error(&cl, problem);
    return cl;
  }

 private:
  // Returns false in every case, so that a bool function can record the problem and leave in one
  // statement.
  static bool fail(CommandLine* cl, CommandLine::Action action, const std::string& message) {
    cl->action = action;
    // Messages quote arguments, which may hold any byte: one_line keeps them on one line.
    cl->message = one_line(message);
    return false;
  }
  // The same for functions that hand back the CommandLine itself instead of a bool.
  static CommandLine& usage_error(CommandLine* cl, const std::string& message) {
    fail(cl, CommandLine::Action::UsageError, message);
    return *cl;
  }

  // Returns false once a problem is recorded in cl. A return of true can also mean that help or
  // version was asked for, so run looks at the action next.
  bool parse_options(CommandLine* cl) {
    // getopt_long wants a main-style array. Its first entry is a program name, which it skips, and
    // a null pointer ends it without being counted in argc. The pointers lead into the strings of
    // args_.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("strmine"));
    for (const std::string& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;
    MiningOptions& opt = cl->options;
    const auto usage = [cl](const std::string& m) {
      return fail(cl, CommandLine::Action::UsageError, m);
    };
    // An earlier parse may have stopped in the middle of a group of short options, and getopt
    // would then resume there; 0 makes it drop that position, where 1 would not.
    optind = 0;  // full reinitialisation of getopt
    // Keeps getopt from printing messages of its own; refused_option words them instead.
    opterr = 0;
    for (;;) {
      // The argument getopt_long works on: the one at optind when the call begins (it moves
      // optind past an argument only once done with it).
      const int element = optind < 1 ? 1 : optind;
      const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
      if (code == -1) break;
      // Worked out before the switch so that bad can put the option's long name in front of
      // whatever reason a case gives.
      const std::string name = option_name(code);
      const auto bad = [&](const std::string& why) { return usage(name + ": " + why); };
      int64_t n = 0;
      double x = 0;
      switch (code) {
        case 1:
          // The text is stored untouched; a leading '@' and commas are interpreted in
          // add_databases, once it is known that this is not --expand.
          databases_.push_back(DatabaseArg{optarg, false});
          break;
        case kList:
          databases_.push_back(DatabaseArg{optarg, true});
          break;
        case 'f': {
          // getopt_long knows options with one value at most, so it delivers MIN, and MAX is taken
          // from the next argument by hand. MIN has used up its argument, so moving optind on
          // makes the next call start after MAX. Without the test, MAX could be read from the null
          // entry at the end. In "-f 1 inf A", optarg is 1, MAX is inf and the next call returns
          // A.
          if (optind >= argc) return usage("--minmax needs two values, MIN and MAX");
          const char* max = argv[optind++];
          FrequencyRange r;
          if (!parse_count(optarg, &r.min)) {
            return bad(count_refusal("MIN ", optarg, "is not a whole number of 0 or more"));
          }
          // For inf, parse_count is not called and r.max keeps the value that FrequencyRange
          // starts with.
          if (strcmp(max, "inf") != 0 && !parse_count(max, &r.max)) {
            return bad(count_refusal("MAX ", max, "is not a whole number of 0 or more, nor inf"));
          }
          // Ranges are appended in the order given, since the n-th one belongs to the n-th
          // database.
          opt.ranges.push_back(r);
          break;
        }
        case 's':
        case 'e':
          if (!parse_real(optarg, &x)) return bad(real_refusal(optarg));
          // parse_real accepts a minus sign, so -0.5 arrives here as a number and gets the message
          // about the range.
          if (x < 0 || x > 1) return bad(std::string(optarg) + " is not in [0, 1]");
          (code == 's' ? opt.support : opt.entropy) = x;
          break;
        case 'g':
          if (!parse_real(optarg, &x)) return bad(real_refusal(optarg));
          // Growth is a ratio of supports, so it has no upper limit, unlike support and entropy.
          if (x < 0) return bad(std::string(optarg) + " is negative");
          opt.growth = x;
          break;
        case kMinLength:
        case kMaxLength:
          if (!parse_count(optarg, &n)) {
            return bad(count_refusal("", optarg, "is not a whole number of 0 or more"));
          }
          (code == kMinLength ? opt.min_length : opt.max_length) = n;
          break;
        case kMinCount:
          if (!parse_count(optarg, &n)) {
            return bad("'" + std::string(optarg) + "' is not a whole number of 0 or more");
          }
          opt.min_count = n;
          break;
        case 't':
          // parse_thread_count writes to opt.threads directly; a refusal ends the parse, so the
          // field does not matter after that.
          if (!parse_thread_count(optarg, &opt.threads)) {
            return bad("'" + std::string(optarg) + "' is not a number of threads from 1 to 4096");
          }
          break;
        case kFormat: {
          // Format names are compared whole and in lower case; unlike option names, they cannot be
          // abbreviated.
          static const std::pair<const char*, InputFormat> kFormats[] = {
              {"auto", InputFormat::Auto},
              {"raw", InputFormat::Raw},
              {"fasta", InputFormat::Fasta},
              {"fastq", InputFormat::Fastq}};
          bool known = false;
          for (const auto& f : kFormats) {
            if (strcmp(optarg, f.first) == 0) {
              opt.format = f.second;
              known = true;
            }
          }
          if (!known) {
            return bad("'" + std::string(optarg) + "' is not one of auto, raw, fasta, fastq");
          }
          break;
        }
        case 'o':
          // "-" is stored as the empty string, so an empty name has to be refused here or it would
          // mean standard output.
          if (!*optarg) return bad("the file name is empty");
          opt.output = strcmp(optarg, "-") == 0 ? std::string() : std::string(optarg);
          break;
        case kHeader:
          opt.header = true;
          break;
        case kCompact:
          opt.compact = true;
          break;
        case kCount:
          opt.count = true;
          break;
        case kExpand:
          opt.expand = true;
          break;
        case kMemory: {
          bool overflow = false;
          if (!parse_size(optarg, &n, &overflow)) {
            if (overflow) {
              return bad("'" + std::string(optarg) + "' is too large (at most " +
                         std::to_string(INT64_MAX) + " bytes)");
            }
            return bad("'" + std::string(optarg) +
                       "' is not a size: bytes, or a number with K, M, G or T (such as 8G)");
          }
          // parse_size accepts 0 and 0K as well-formed sizes, so the lower limit is checked apart
          // from the syntax.
          if (n < 1) return bad("'" + std::string(optarg) + "' is not a size of 1 byte or more");
          opt.memory = n;
          break;
        }
        case kSlice: {
          bool overflow = false;
          // On success, index and count are set together, with 1 <= index <= count.
          if (!parse_slice(optarg, &opt.slice_index, &opt.slice_count, &overflow)) {
            if (overflow) {
              return bad("'" + std::string(optarg) + "' is too large (at most " +
                         std::to_string(INT32_MAX) + ")");
            }
            return bad("'" + std::string(optarg) +
                       "' is not I/N, slice I of N, with whole numbers 1 <= I <= N");
          }
          break;
        }
        case kPartitionSuffixes:
          if (!parse_count(optarg, &n)) {
            return bad(count_refusal("", optarg, "is not a whole number of 0 or more"));
          }
          opt.partition_suffixes = n;
          break;
        case kCompress: {
          // The lookup only checks the name, and its result c is dropped; the options carry the
          // name itself.
          OutputCompression c;
          if (!compression_by_name(optarg, &c)) {
            return bad("'" + std::string(optarg) + "' is not one of gzip, zstd, xz, bzip2, none");
          }
          opt.compress = optarg;
          break;
        }
        case kCompressLevel:
          // The limit of 99 keeps the cast to int in range and does not depend on the format,
          // which a later --compress or -o may still decide.
          if (!parse_count(optarg, &n) || n > 99) {
            return bad("'" + std::string(optarg) + "' is not a compression level");
          }
          opt.compress_level = static_cast<int>(n);
          break;
        case 'm':
          opt.maximal = true;
          break;
        case 'c':
          opt.counts = true;
          break;
        case kPerFile:
          opt.per_file = true;
          break;
        case kBothStrands:
          opt.both_strands = true;
          break;
        case kDna:
          opt.dna = true;
          break;
        case kIgnoreCase:
          opt.ignore_case = true;
          break;
        case kSampleCounts:
          opt.sample_counts = true;
          break;
        case kProgress:
          // --progress and --quiet set the same field, so the last one given wins.
          opt.progress = 1;
          break;
        case kQuiet:
          opt.progress = 0;
          break;
        case 'h':
          // Stops reading at once: whatever follows --help is not examined, while a mistake before
          // it has already ended the parse. --version works the same way.
          cl->action = CommandLine::Action::Help;
          return true;
        case kVersion:
          cl->action = CommandLine::Action::Version;
          return true;
        default:  // '?' or ':'
          // Uses element rather than optind, because getopt_long may already have moved optind
          // past the refused argument.
          return usage(refused_option(argv[element], code));
      }
    }
    // After "--": databases only.
    for (int i = optind; i < argc; ++i) databases_.push_back(DatabaseArg{argv[i], false});
    return true;
  }

  // --expand: each argument is a file, "-" or none standard input.
  CommandLine& expand_files(CommandLine* cl) {
    // Without a file, the compact answer is read from standard input, as if "-" had been given.
    if (databases_.empty()) databases_.push_back(DatabaseArg{"-", false});
    bool standard_input = false;
    for (const DatabaseArg& a : databases_) {
      if (a.text.empty()) return usage_error(cl, "--expand: a file name is empty");
      if (a.text == "-") {
        // Standard input can be read through only once, so a second "-" would find nothing left.
        if (standard_input) return usage_error(cl, "standard input ('-') can be given only once");
        standard_input = true;
      }
      DatabaseSpec db;
      // The argument is taken whole as one path: commas do not split it and a leading '@' has no
      // special meaning here, unlike in add_databases.
      db.name = a.text;
      db.files.push_back(InputFile{a.text == "-" ? "/dev/stdin" : a.text, a.text});
      cl->options.databases.push_back(std::move(db));
    }
    // The checks run here as well, since run returns straight from this function and does not
    // reach its own call.
    const std::string problem = check_options(cl->options);
    if (!problem.empty()) return usage_error(cl, problem);
    return *cl;
  }

  // Makes one database per argument. A list file's database names the list, which the run
  // reads (ListFile::resolve).
  bool add_databases(CommandLine* cl) {
    // Shared by all databases, so that "-" is refused the second time whether it stands in the
    // same argument or in another one.
    bool standard_input = false;
    for (DatabaseArg& a : databases_) {
      DatabaseSpec db;
      std::string text = a.text;
      // Only the first character of a plain argument is tested. In a.fa,@b the second file is
      // called @b, and --list @x names a list file called @x, because the '@' is stripped only
      // where it served as the marker.
      if (!a.list && !text.empty() && text[0] == '@') {
        a.list = true;
        text.erase(0, 1);
      }
      // Named after the '@' is gone, so @cases.txt and --list cases.txt give databases with the
      // same name.
      db.name = text;
      if (a.list) {
        if (text.empty()) {
          return fail(cl, CommandLine::Action::UsageError, "a list file name is empty");
        }
        // The name of a list file is not split, so it may hold commas; db.files stays empty here.
        db.list = text;
      } else {
        size_t b = 0;
        for (;;) {
          // Takes the text up to the next comma or, since npos is larger than any size, up to the
          // end. For "a.fa,b.fa" the pieces run from 0 to 4 and from 5 to 9; 9 is the size, which
          // ends the loop.
          const size_t e = std::min(text.find(',', b), text.size());
          // One test covers every empty name: an empty argument, a comma at the start, two in a
          // row, and one at the end, where b has moved to text.size() and nothing follows.
          if (e == b) {
            return fail(cl, CommandLine::Action::UsageError,
                        "database '" + a.text + "' has an empty file name");
          }
          const std::string path = text.substr(b, e - b);
          if (path == "-") {
            // Standard input, which can be read once.
            if (standard_input) {
              return fail(cl, CommandLine::Action::UsageError,
                          "standard input ('-') can be given only once");
            }
            standard_input = true;
            // The path is replaced by the device file, while the second member keeps the "-" that
            // was typed.
            db.files.push_back(InputFile{"/dev/stdin", path});
          } else {
            db.files.push_back(InputFile{path, path});
          }
          if (e == text.size()) break;
          b = e + 1;
        }
      }
      cl->options.databases.push_back(std::move(db));
    }
    return true;
  }

  const std::vector<std::string>& args_;
  // In command-line order, with --list entries in their places. Filled by parse_options, then used
  // by either add_databases or expand_files.
  std::vector<DatabaseArg> databases_;
};

}  // namespace

namespace {

// An option, or "--": '-' and a character that is not a digit ("-" alone is standard input,
// "-5" a number).
bool option_like(const char* a) {
  // The test for '\0' comes before a[1] is compared with digits and keeps a lone "-" out. "--"
  // counts as an option because its second character is no digit.
  return a[0] == '-' && a[1] != '\0' && !(a[1] >= '0' && a[1] <= '9');
}

// What strtol reads as a number: blanks, a sign, a digit.
bool numeric(const char* a) {
  while (*a == ' ' || (*a >= '\t' && *a <= '\r')) ++a;
  // At most one sign is skipped, and what follows the first digit is not looked at: "12abc" counts
  // as numeric, "--5" does not.
  if (*a == '+' || *a == '-') ++a;
  return *a >= '0' && *a <= '9';
}

}  // namespace

// Chooses between the two command forms by looking at the arguments alone, before any parsing. The
// exact count of six includes the program name. For example, "1 -a.fa b.fa 1 0" is the
// five-argument form although -a.fa looks like an option, while "-f 1 inf A B" has as many
// arguments but begins with no number.
bool CommandLine::is_options_form(int argc, char** argv) {
  // TYPE DB1 DB2 MIN MAX is the five-argument form whatever the file names.
  if (argc == 6 && numeric(argv[1]) && numeric(argv[4]) && numeric(argv[5])) return false;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && option_like(argv[i])) return true;
  }
  // Without an option the answer is false, even for plain file names; "--" alone is enough to ask
  // for the options form.
  return false;
}

// The temporary Parser refers to args only until run returns, and the result is a value of its
// own.
CommandLine CommandLine::parse(const std::vector<std::string>& args) {
  return Parser(args).run();
}

std::string CommandLine::version() {
  // The namespace has to be written out: inside this member function, a plain version() would find
  // the member itself and call it without end.
  return std::string("strmine ") + strmine::version() + "\n";
}

// The raw string is printed as it stands, so its line breaks and column alignment are those of the
// output. It restates limits that parse_options enforces, such as 1 to 4096 threads or the range 0
// to 1 for --support, as well as the option names of kLongOptions, and nothing ties them together:
// a change to either has to be made here too.
std::string CommandLine::help() {
  return R"(Usage: strmine [OPTIONS] DB [DB ...]
       strmine TYPE DB1 DB2 MIN MAX

Writes, one per line, every non-empty string that occurs in the databases and passes every
predicate given. A string's frequency in a database is the number of the database's strings
that contain it (with --per-file: the number of its files), however often it occurs in each.

Databases, in the order of the arguments:
  FILE                 a database of one file
  FILE1,FILE2,...      a database of several files: the strings of all of them, in order
  @LIST                a database of the files named in the list file LIST
  --list LIST          the same as @LIST, at that place in the order of the databases
  -                    a database of the strings on standard input (once)
Files are raw text (one string per line), FASTA or FASTQ (one string per record), plain or
compressed with gzip, bzip2, xz or zstd. A list file has one sample per line: a name, blanks, and the sample's file,
which runs to the end of the line (it may hold spaces; a relative path is taken from the list
file's directory); blank lines and lines beginning with '#' are ignored. Sample names must be
unique; a file given directly is named by its path. A file whose path holds a comma or begins
with '@' is given through a list file (or as ./@FILE). Options may stand before, between or
after the databases; a file whose name begins with '-' is given as ./-FILE or after "--".

Predicates (all that are given must hold):
  -f, --minmax MIN MAX frequency range of one database, inclusive; give it once per database,
                       in the order of the databases, or not at all (0 to inf for each).
                       MIN >= 0; MAX >= 0 or inf
  -s, --support RHO    the string's support (its frequency divided by the number of strings,
                       or files, of the database) is at least RHO in at least one database;
                       RHO in [0, 1]; mostly used with --growth or --entropy
  -g, --growth RHO     two databases only: support in DB1 >= RHO x support in DB2 (support 0
                       in DB2 always passes); RHO >= 0
  -e, --entropy ALPHA  the normalised entropy of the string's supports over the databases,
                       -sum(p log p) / log m with p = support / sum of supports, is at most
                       ALPHA; ALPHA in [0, 1]
  -m, --maximal        only maximal strings: their occurrences in all databases together are
                       neither all followed nor all preceded by the same byte (the end and the
                       start of a string differ from every byte)
      --min-length N   only strings of at least N bytes (N >= 1)
      --max-length N   only strings of at most N bytes
      --per-file       frequencies count the files of a database that contain the string
      --min-count N    a string (or file, with --per-file) counts toward a frequency only
                       where it holds the string at least N times (N >= 1; default 1); costs
                       4 (N + 1) bytes per string (or file), and for N >= 2 a second
                       registration per suffix in the counting

Sequences:
      --dna            DNA: lower case folds to upper case, and every byte other than A, C,
                       G and T (N, IUPAC codes) ends the string it is in (the pieces of a
                       string still count as one string)
      --both-strands   each string counts with its reverse complement (A-T, C-G): a string's
                       frequency is the number of strings (files) that hold it on either
                       strand; a string and its reverse complement are written once, as the
                       smaller of the two in byte order. Takes A, C, G and T only (use --dna)
      --ignore-case    ASCII letters fold to lower case: strings are written in lower case
                       (with --dna: in upper case, as DNA has them)

Output:
  -c, --counts         after each string, a tab and its frequency in each database,
                       tab-separated
      --sample-counts  after each string, " | " and name:count for each sample (file) that
                       contains it, count being its occurrences there; this costs time in
                       proportion to the occurrences of every string written
      --compact        one line per run of strings that are prefixes of one another with the
                       same occurrences: the longest string, a tab and the length of the
                       shortest (then the columns of -c and --sample-counts); the run stands
                       for the strings of every length from the shortest to the longest, in
                       that order; with --maximal each run is one string, and the shortest
                       is its own length
      --count          instead of the answer, its size: lines "strings N", "lines N" and
                       "bytes N" (tab-separated), as the answer would be written with the
                       options given; nothing of the answer is written
      --expand [FILE ...]
                       instead of mining, write the plain answer of compact answers (FILE, plain
                       or compressed, or standard input), byte for byte and in order
      --header         a first line naming the columns, tab-separated: "string", "shortest"
                       with --compact, and with -c each database as given (its file, its
                       files or its list file)
  -o, --output FILE    write to FILE instead of standard output ("-o -": standard output);
                       FILE.gz (or .bgz) is written as BGZF (gzip in indexable blocks),
                       FILE.zst as zstd, FILE.xz as xz, FILE.bz2 as bzip2, compressed on all
                       threads
      --compress FORMAT
                       compress the output as gzip, zstd, xz or bzip2 whatever its name
                       (also standard output), or not at all (none)
      --compress-level N
                       gzip 0-12 (default 6), zstd 1-19 (3), xz 0-9 (6), bzip2 1-9 (9)

Run:
      --format FORMAT  auto (default: FASTA when a file's first non-empty byte is '>', FASTQ
                       when it is '@', else raw), raw, fasta or fastq
  -t, --threads N      threads to use, 1 to 4096 (default: STRMINE_THREADS, else all cores)
      --memory SIZE    the memory the run may take (default: three quarters of the memory
                       available when it starts); SIZE in bytes, or with K, M, G or T (powers
                       of 1024: 8G and 8GiB are 8 x 1024^3 bytes). A run whose arrays would
                       need more is made in suffix partitions, one after another, with the
                       same output
      --slice I/N      only slice I of N (1 <= I <= N): the run's partitions in N groups, in
                       order, for running one question as N jobs on any machines; the outputs
                       of slices 1 to N, concatenated in order, are the whole output. A slice
                       needs only the databases. Not with --count
      --partition-suffixes N
                       at most N suffixes in one partition (default 0: as --memory allows);
                       for tuning and testing
      --progress       report the stages on standard error even when it is not a terminal
      --quiet          no progress report (default: shown when standard error is a terminal
                       and the output does not go to a terminal)
  -h, --help           this text
      --version        the version

Exit status: 0 done; 2 usage error; 3 the output could not be written; 141 the reader of the
output closed it early; 255 a database or a list file could not be loaded.

Examples:
  strmine -f 1 inf -f 0 0 A.fa B.fa            strings of A that are absent from B
  strmine -m -f 1 inf -f 1 inf -f 1 inf A B C  maximal strings that occur in each of A, B, C
  strmine -g 10 -s 0.05 -c A.fa B.fa           support in A at least 10 times that in B and
                                               at least 0.05 in A or B, with the frequencies
  strmine --per-file -f 100 inf -f 0 0 @cases.txt @controls.txt
                                               in at least 100 case files and no control file
  strmine --per-file -f 10 190 --min-length 31 @samples.txt
                                               31 bytes or longer, in 5% to 95% of 200 samples

The five-argument form writes the strings contained in at least MIN strings of DB1 and at most
MAX strings of DB2; TYPE is 1 for raw text or 2 for FASTA. Arguments with an option among them
are the options form, unless they read as TYPE DB1 DB2 MIN MAX. Run strmine without arguments
for its usage text.
)";
}
