// One line of a run's output with frequencies (and sample counts, the samples named by their
// numbers), read back into its parts. The string may hold any byte but the newline, tabs and
// " |" included, so the line is read from the right, where its form is fixed:
//   string TAB f1 ... TAB fm [" |" (" " sample ":" count)...]
#ifndef STRMINE_PYTHON_OUTPUTRECORD_H
#define STRMINE_PYTHON_OUTPUTRECORD_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct OutputRecord {
  const char* string = nullptr;  // into the line
  size_t length = 0;
  std::vector<int64_t> frequencies;                 // one per database
  std::vector<std::pair<size_t, int64_t>> samples;  // (sample number, occurrences)
};

// Reads the line [b, e) (without its newline) of a run over `databases` databases, with sample
// counts when `samples` is set (sample numbers below `sample_total`). False when the line is
// not of that form.
bool parse_output_record(const char* b, const char* e, size_t databases, bool samples,
                         size_t sample_total, OutputRecord* r);

#endif
