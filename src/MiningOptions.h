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

  MiningOptions() = default;
  explicit MiningOptions(const strmine::Options& o) : strmine::Options(o) {}
};

// The five-argument form as options: database 1 at least min strings, database 2 at most max,
// raw text for TYPE 1, FASTA for 2 (any other TYPE is refused once both files are open).
MiningOptions five_argument_options(int type, const std::string& file1, const std::string& file2,
                                    int min, int max);

#endif
