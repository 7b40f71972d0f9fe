// What one mining run is asked: its databases, the predicates a reported string must pass and
// the form of the output. Filled by the command line, checked once by check_options.
#ifndef STRMINE_MININGOPTIONS_H
#define STRMINE_MININGOPTIONS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class InputFormat { Auto, Raw, Fasta, Fastq };

// One input file of a database. A file is one sample: with per-file counting, a string's
// frequency in a database is the number of its files that contain it.
struct InputFile {
  InputFile() = default;
  InputFile(std::string p, std::string n, std::string l = std::string(), int ln = 0)
      : path(std::move(p)), name(std::move(n)), list(std::move(l)), line(ln) {}

  std::string path;
  std::string name;  // sample name: the path unless a list file gives one
  std::string list;  // the list file that names it (empty: given on the command line)
  int line = 0;      // its line in that list file
};

struct DatabaseSpec {
  std::vector<InputFile> files;  // at least one; strings in file order
  std::string name{};            // as given: its file, its files, or its list file
};

const int64_t kUnbounded = INT64_MAX;  // "inf"

struct FrequencyRange {
  int64_t min = 0;
  int64_t max = kUnbounded;
};

struct MiningOptions {
  std::vector<DatabaseSpec> databases;  // at least two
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

  bool counts = false;         // a tab and the frequency in each database after each string
  bool sample_counts = false;  // " | " and name:count for each sample holding the string
  std::string output;          // empty: standard output
  // Compression of the output: by the output file's name (.gz or .bgz, .zst, .xz, .bz2) unless
  // compress names one (gzip, zstd, xz, bzip2, none); compress_level -1: the format's default.
  std::string compress;
  int compress_level = -1;
  bool header = false;  // a first line naming the columns
  bool compact = false;  // one line per run of strings with the same occurrences
  bool count = false;    // the answer's size instead of the answer
  // Instead of mining: the databases are compact answers, written out expanded.
  bool expand = false;

  int threads = 0;    // 0: STRMINE_THREADS or all hardware threads
  int progress = -1;  // -1: when standard error is a terminal; 0: never; 1: always
};

// Checks the combination of options that the parser cannot check one by one. Returns an empty
// string when they are fine, else the reason (one line, no newline).
std::string check_options(const MiningOptions& opt);

#endif
