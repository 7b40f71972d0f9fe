// The expansion of a compact answer (--compact) into the plain answer: each line "S<TAB>K REST"
// stands for the lines S[0..len) REST, len = K .. |S|, in this order, which is the order of the
// plain answer.
#ifndef STRMINE_COMPACTEXPANDER_H
#define STRMINE_COMPACTEXPANDER_H

#include <cstddef>
#include <string>
#include <vector>

#include "InputReader.h"
#include "MiningOptions.h"
#include "OutputWriter.h"

class CompactExpander {
 public:
  explicit CompactExpander(OutputWriter& out) : out_(out) {}

  // Expands the compact answer read from in (named name in messages) to the output. A first
  // line "string<TAB>shortest..." is the header of --header: it is written without its
  // "shortest" column (once for all inputs), and gives the number of columns after the length,
  // so that strings that hold a tab are found from the right. Without it the string ends at the
  // first tab. False, with the reason in error, when the input cannot be read or holds a line
  // that is not a compact line.
  bool expand(InputReader& in, const std::string& name, std::string* error);

 private:
  bool line(const char* s, size_t len, std::string* why);

  OutputWriter& out_;
  long long line_number_ = 0;
  int columns_ = -1;  // tab-separated columns after the length; -1: unknown (first tab)
  bool header_written_ = false;
};

// Expands the compact answers in the files of answers, in order, to out and finishes out.
// Returns the exit status; when an answer cannot be read or is not a compact answer, *failure
// gets the reason (one line, without "strmine: "). A failed write throws OutputFailure.
int expand_compact_answers(const std::vector<DatabaseSpec>& answers, int threads, OutputWriter& out,
                           std::string* failure);

#endif
