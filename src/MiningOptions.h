// What one mining run is asked: the public options record (strmine.h) with the rules of the
// command form that asked it. Filled by a front end, checked once by check_options.
#ifndef STRMINE_MININGOPTIONS_H
#define STRMINE_MININGOPTIONS_H

#include <strmine/strmine.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using strmine::check_options;
using strmine::DatabaseSpec;
using strmine::FrequencyRange;
using strmine::InputFile;
using strmine::InputFormat;
using strmine::kUnbounded;

// The command form whose rules a run follows. FiveArgument: both files are opened and
// examined before anything is checked, and the form's TYPE may name no format at all.
enum class LoadForm { FiveArgument, Options };

struct MiningOptions : strmine::Options {
  LoadForm form = LoadForm::Options;
  bool format_unknown = false;  // the five-argument form's TYPE was neither 1 nor 2
  // The 64-bit suffix array (libdivsufsort's 64-bit sorter, then the walk in 64-bit ranks) on
  // a text of any size; by default only a text past the deep-shallow sorter's reach takes it.
  // For tests: it gives the same output as the 32-bit path. Partitions then hold 64-bit
  // positions too.
  bool wide_suffix_array = false;

  MiningOptions() = default;
  explicit MiningOptions(const strmine::Options& o) : strmine::Options(o) {}
};

// The five-argument form as options: database 1 at least min strings, database 2 at most max,
// raw text for TYPE 1, FASTA for 2 (any other TYPE is refused once both files are open).
MiningOptions five_argument_options(int type, const std::string& file1, const std::string& file2,
                                    int min, int max);

#endif
