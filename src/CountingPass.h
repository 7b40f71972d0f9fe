// The counting pass: registers, at LCP positions, the repeated occurrences of one counting
// unit (a string, or a file when frequencies count files).
#ifndef STRMINE_COUNTINGPASS_H
#define STRMINE_COUNTINGPASS_H

#include <vector>

#include "RMQ_n_1.h"
#include "RepeatCounts.h"
#include "StringNumbers.h"

struct CountingInput {
  const unsigned char* t = nullptr;  // the database text
  const int* SA = nullptr;           // n suffixes; rank 0 is the terminator's
  int n = 0;
  const int* LCP = nullptr;  // n + 1 entries
  RMQ_n_1* rmq = nullptr;    // over LCP
  // Databases: database d holds the text positions db_start[d] .. db_start[d + 1] - 1.
  std::vector<int> db_start;
  // Units: strings (by the separator bitmap) unless unit_start is given, whose entries are the
  // first text positions of the units in order (the files), with the text length at the end.
  // Both given: strings of several pieces, unit_start their starts and strings the bitmap of
  // their last separators.
  const StringNumbers* strings = nullptr;
  const std::vector<int>* unit_start = nullptr;
  int units = 0;
  int threads = 1;  // threads the pass may use
  // Tuning: fewest ranks per worker, and the split (0: chosen by size; 1: rank blocks;
  // 2: text stretches). Tests set them to reach every path on small texts.
  int grain = 1 << 15;
  int split = 0;
};

// For every pair of suffixes of one unit that are neighbours among that unit's suffixes in
// rank order, adds 1 in the repeats of the unit's database at a position of the smallest LCP
// value between their ranks. repeats holds one sealed RepeatCounts of n + 1 positions per
// database on return. Runs on up to in.threads workers; the counts do not depend on their
// number. Throws std::bad_alloc when memory runs out.
void count_repeats(const CountingInput& in, std::vector<RepeatCounts>& repeats);

#endif
