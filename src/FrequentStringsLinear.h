// The frequent-string miner of the five-argument form over the generalized suffix array of two
// databases.
#ifndef STRMINE_FREQUENTSTRINGSLINEAR_H
#define STRMINE_FREQUENTSTRINGSLINEAR_H

class FrequentStringsLinear {
 public:
  // One complete run on up to `threads` threads: writes every string contained in at least
  // min strings of database 1 and at most max strings of database 2, one per line, to
  // standard output.
  void frequent(char* filename1, char* filename2, int format, int min, int max, int threads);
};

#endif
