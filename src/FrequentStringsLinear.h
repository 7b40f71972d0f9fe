// The frequent-string miner over the generalized suffix array of two databases.
#ifndef STRMINE_FREQUENTSTRINGSLINEAR_H
#define STRMINE_FREQUENTSTRINGSLINEAR_H

#include "MiningRun.h"  // frequent_stage_observer

// An LCP interval on the traversal stack.
class Node {
 public:
  int l;   // rank of the interval's first suffix
  int h;   // depth (common prefix length); -1 for the root
  int s1;  // suffixes of database 1 strings in the interval
  int s2;  // suffixes of database 2 strings in the interval
  int c1;  // repeated occurrences of database 1 strings registered inside
  int c2;  // repeated occurrences of database 2 strings registered inside
  Node() : l(0), h(0), s1(0), s2(0), c1(0), c2(0) {}
  Node(int l, int h, int s1, int s2, int c1, int c2) : l(l), h(h), s1(s1), s2(s2), c1(c1), c2(c2) {}
};

class FrequentStringsLinear {
 public:
  // One complete run: writes every string contained in at least min strings of database 1
  // and at most max strings of database 2, one per line, to standard output.
  void frequent(char* filename1, char* filename2, int format, int min, int max);
  // Writes the string of length l that begins the suffix of rank p, cut before a separator or
  // the terminator, and a newline.
  void print(int* SA, unsigned char* t, int p, int l);
};

#endif
