// The database text of two string databases and its generalized suffix array: the loader seen
// through the two-database object of the five-argument form, for tests, fuzzing and benchmarks.
#ifndef STRMINE_SAFOR2DBNAIVE_H
#define STRMINE_SAFOR2DBNAIVE_H

#include <cstdio>

#include "DatabaseLoader.h"
#include "constructSA.h"

class SAfor2DBnaive {
 public:
  int* SA;           // suffix array, length + 1 entries
  unsigned char* t;  // database text: strings each followed by 1, then the terminator 0
  int anz1;          // strings of database 1
  int anz2;          // strings of database 2
  int anz;           // anz1 + anz2
  int length;        // text bytes before the terminator
  int middle;        // first text position of database 2

  // Loads both databases with the suffix sorter; SA is null on failure, after the loader's
  // messages on standard output.
  SAfor2DBnaive(char* filename1, char* filename2, int format);
  // Loads both databases with any suffix-array constructor (no overshoot), reading on up to
  // `threads` threads; SA is null on failure.
  SAfor2DBnaive(char* filename1, char* filename2, int format, ConstructSA* constr, int threads = 1);
  virtual ~SAfor2DBnaive();

  // Number of the string that holds text position i (its separator included).
  virtual int index(int i);

 private:
  int* bound;  // anz + 1 entries: -1, then the position of every separator

  int* construct(ConstructSA* constr, char* filename1, char* filename2, int format, int overshoot,
                 int threads);
  int readln(char* s, int n, FILE* iop);

  friend class SAfor2DBnaiveTest;
};

#endif
