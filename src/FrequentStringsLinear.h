// The five-argument form: the frequent-string miner over the generalized suffix array of two
// databases, run as a preset of the options (five_argument_options) and worded in its own
// dialect.
#ifndef STRMINE_FREQUENTSTRINGSLINEAR_H
#define STRMINE_FREQUENTSTRINGSLINEAR_H

class FrequentStringsLinear {
 public:
  // One complete run on up to `threads` threads: writes every string contained in at least
  // min strings of database 1 and at most max strings of database 2, one per line, to
  // standard output, and its failures in the form's words. Returns the exit status.
  int frequent(char* filename1, char* filename2, int format, int min, int max, int threads);
};

#endif
