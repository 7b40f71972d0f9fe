// One line of a run's output with frequencies (and sample counts, the samples named by their
// numbers), read back into its parts. The string may hold any byte but the newline, tabs and
// " |" included, so the line is read from the right, where its form is fixed:
//   string [TAB shortest] TAB f1 ... TAB fm [" |" (" " sample ":" count)...]
// In the compact form a line stands for the prefixes of its string from `shortest` bytes up to
// the whole string, which share their frequencies and counts.
#ifndef STRMINE_PYTHON_OUTPUTRECORD_H
#define STRMINE_PYTHON_OUTPUTRECORD_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// What the lines hold.
struct OutputForm {
  size_t databases = 0;
  bool samples = false;  // sample counts, samples numbered below sample_total
  size_t sample_total = 0;
  bool compact = false;  // the shortest length after the string
};

struct OutputRecord {
  const char* string = nullptr;  // into the line
  size_t length = 0;
  size_t shortest = 0;  // the shortest prefix the line stands for (length unless compact)
  std::vector<int64_t> frequencies;                 // one per database
  std::vector<std::pair<size_t, int64_t>> samples;  // (sample number, occurrences)
};

// Reads the line [b, e) (without its newline). False when it is not of that form.
bool parse_output_record(const char* b, const char* e, const OutputForm& form, OutputRecord* r);

#endif
