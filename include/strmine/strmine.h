// strmine as a library: mines, from any number of databases of strings, every string whose
// frequency in each database (the number of its strings, or files, that contain it) passes
// the predicates given, exactly, on one generalized suffix array.
//
//   strmine::Options opt;
//   opt.databases = {strmine::database({"cases.fa"}), strmine::database({"controls.fa"})};
//   opt.ranges = {{1, strmine::kUnbounded}, {0, 0}};
//   MySink sink;                       // receives the output lines
//   std::vector<strmine::Error> errors;
//   int status = strmine::run(opt, sink, &errors);
//
// A run keeps no state between calls: runs may follow one another in one process, and runs
// on their own options and sinks may run at the same time in different threads (the progress
// report on standard error is the process's: ask for it in one run at a time). No function
// here ends the process; failures come back as a status and error records.
#ifndef STRMINE_STRMINE_H
#define STRMINE_STRMINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace strmine {

// ---- The options of a run ----

enum class InputFormat { Auto, Raw, Fasta, Fastq };

// One input file of a database. A file is one sample: with per_file, a string's frequency in a
// database is the number of its files that contain it.
struct InputFile {
  InputFile() = default;
  InputFile(std::string p, std::string n, std::string l = std::string(), int ln = 0)
      : path(std::move(p)), name(std::move(n)), list(std::move(l)), line(ln) {}

  std::string path;
  std::string name;  // sample name (in sample counts): the path unless a list file gives one
  std::string list;  // the list file that names it (empty: given directly)
  int line = 0;      // its line in that list file
};

// A database: its files, in order, or a list file that names them.
struct DatabaseSpec {
  DatabaseSpec() = default;
  explicit DatabaseSpec(std::vector<InputFile> f, std::string n = "", std::string l = "")
      : files(std::move(f)), name(std::move(n)), list(std::move(l)) {}

  std::vector<InputFile> files;  // at least one, unless list is given
  std::string name;  // its name in the header line: as given (its file, its files, its list)
  // A list file of samples, one "name path" pair per line (relative paths are taken from the
  // list's directory; blank lines and lines beginning with '#' are ignored). Its files are
  // added after those in files when the run loads the databases.
  std::string list;
};

// A database of the files at these paths, each named by its path (the database by all of
// them, separated by commas).
inline DatabaseSpec database(const std::vector<std::string>& paths) {
  DatabaseSpec db;
  for (const std::string& p : paths) {
    db.files.push_back(InputFile{p, p});
    db.name += (db.name.empty() ? "" : ",") + p;
  }
  return db;
}

const int64_t kUnbounded = INT64_MAX;  // "inf"

// A frequency range, both bounds inclusive.
struct FrequencyRange {
  int64_t min = 0;
  int64_t max = kUnbounded;
};

// Everything a run is asked; the fields hold the defaults of the command line's options form.
struct Options {
  std::vector<DatabaseSpec> databases;  // at least one
  InputFormat format = InputFormat::Auto;

  // One range per database, or none (then every database is 0..inf).
  std::vector<FrequencyRange> ranges;
  double support = -1;  // < 0: not given
  double growth = -1;   // < 0: not given (exactly two databases)
  double entropy = -1;  // < 0: not given
  bool maximal = false;
  int64_t min_length = 1;
  int64_t max_length = kUnbounded;
  bool per_file = false;  // frequencies count files instead of strings
  // A string (or file) counts toward a frequency only where it holds the string this often.
  int64_t min_count = 1;
  // Sequences. dna: lower case folds to upper case, and every byte other than A, C, G and T
  // ends the string it is in (the pieces of a string count as one string). both_strands: each
  // string counts with its reverse complement, and a string and its reverse complement are
  // written once, the smaller in byte order (A, C, G, T only, else a Content error).
  // ignore_case: ASCII letters fold to lower case (with dna, to upper case, as dna folds them).
  bool dna = false;
  bool both_strands = false;
  bool ignore_case = false;

  bool counts = false;         // a tab and the frequency in each database after each string
  bool sample_counts = false;  // " | " and name:count for each sample holding the string
  // The program's output file; run() ignores it and writes to its sink.
  std::string output;
  // Compression of the output: by the output file's name (.gz or .bgz, .zst, .xz, .bz2) unless
  // compress names one (gzip, zstd, xz, bzip2, none); compress_level -1: the format's default.
  // run() compresses only when compress names a compression (the sink then gets compressed
  // bytes, not lines).
  std::string compress;
  int compress_level = -1;
  bool header = false;   // a first line naming the columns
  bool compact = false;  // one line per run of strings with the same occurrences
  bool count = false;    // the answer's size instead of the answer
  // Instead of mining: the databases are compact answers, written out expanded.
  bool expand = false;

  // Scale. memory: the bytes the run may take (0: a share of the machine's available memory);
  // a run whose arrays would not fit in it is made in suffix partitions, one after another.
  // slice_index of slice_count (from 1): only that one of slice_count groups of consecutive
  // partitions, whose output is its part of the whole output (the parts of slices 1 to
  // slice_count, concatenated in order, are the whole output); 0 and 0: the whole run.
  // partition_suffixes: the most suffixes in one partition (0: as memory allows), for tuning
  // and tests.
  int64_t memory = 0;
  int slice_index = 0;
  int slice_count = 0;
  int64_t partition_suffixes = 0;

  int threads = 0;    // 0: all hardware threads
  int progress = -1;  // progress report on standard error: 1 on; 0 off; -1: as the command line
                      // decides (run() treats it as off)
};

// Checks the combination of options. Returns an empty string when they are fine, else the
// reason (one line, no newline). run() checks them too.
std::string check_options(const Options& opt);

// ---- The output ----

// Receives the output of a run: its lines, each ending in '\n', in order, in chunks of whole
// lines. Calls never overlap, but they may come from different threads of the run. (The lines
// are the program's: with counts, "STRING<TAB>F1<TAB>F2..."; a hook for the strings and their
// counts as values would be a further virtual with a default, so that sinks written against
// this one keep working.)
class Sink {
 public:
  virtual ~Sink() = default;

  // Takes the next chunk of lines. Returning false stops the run early: it returns kStopped.
  // An exception thrown here stops the run too, and leaves run() once the run's threads have
  // stopped.
  virtual bool write(const char* data, size_t size) = 0;

  // About how many bytes the run collects before it hands them over (a chunk ends at the last
  // whole line, and holds more for one long line); 0: lines as soon as the run has them (each
  // line alone when the run writes on one thread).
  virtual size_t chunk_bytes() const { return size_t{1} << 20; }

  // Asked between the run's stages (after loading, sorting and the LCP array): true
  // stops the run there, as a write returning false does. Lets a reader that has gone stop a
  // run that has not written yet.
  virtual bool stopped() const { return false; }
};

// A sink that keeps the whole output in memory.
class StringSink : public Sink {
 public:
  bool write(const char* data, size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

// ---- The result ----

// Statuses of run(); they are the exit statuses of the command-line program.
enum Status : int {
  kOk = 0,
  kUsageError = 2,   // the options were refused (check_options)
  kOutputError = 3,  // the output could not be written
  kStopped = 141,    // the sink stopped the run (the program: its reader closed the output)
  kLoadError = 255,  // a database or a list file could not be loaded, or memory ran out
};

// What failed.
enum class ErrorKind {
  Options,      // the options were refused
  Open,         // a file could not be opened (or found)
  Read,         // a file could not be read (a directory, a read error)
  Content,      // bad content: corrupt compressed data, a malformed record
  Byte,         // a string holds a byte of value 0 or 1
  TooLarge,     // the databases hold more strings than are supported
  SamePipe,     // two databases name the same pipe
  List,         // a list file is unreadable or malformed, or repeats a sample name
  Format,       // the format is unknown (the five-argument form's type)
  OutOfMemory,  // memory ran out (detail: what for)
  Output,       // the output could not be written
  Stopped,      // the sink stopped the run
  Sorter,       // the suffix sorter refused its settings (its reason is on standard error)
};

// One failure of a run.
struct Error {
  ErrorKind kind = ErrorKind::Options;
  std::string message;  // one line without newline, as the program words it after "strmine: "
  std::string path;     // the file concerned, when there is one
  long long line = 0;   // the line of that file, when known (from 1)
  std::string detail;   // the reason alone (strerror, "truncated gzip data", ...), when known
  long long bytes = 0;  // TooLarge, OutOfMemory: the size concerned, when known
  std::string other;    // SamePipe: the first path
  std::string list;     // Open: the list file that named the file, if one did (line: its line)
};

// Runs the options: loads the databases, builds the suffix array and writes every string that
// passes to out. Returns a Status; on failure errors (when given) receive what failed, in the
// order found. Nothing is written to standard output; standard error gets the progress report
// when options.progress is 1, and the suffix sorter's or LCP builder's own reason when memory
// runs out there.
int run(const Options& options, Sink& out, std::vector<Error>* errors = nullptr);

// The library's version, such as "1.2.0".
const char* version();

}  // namespace strmine

#endif
