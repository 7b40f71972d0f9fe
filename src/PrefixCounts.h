// The frequencies of the prefixes of one string, counted by a search of the text. A walk of
// suffix partitions takes from them the frequencies of the intervals that reach across a
// partition's first rank and are deeper than the short-string table (a bucket of suffixes cut
// into sub-buckets): all such intervals of one boundary are prefixes of the string there.
#ifndef STRMINE_PREFIXCOUNTS_H
#define STRMINE_PREFIXCOUNTS_H

#include <stdexcept>
#include <vector>

#include "IntervalTraversal.h"

struct PrefixCounts {
  // The first rank of a partition: the counts are of the intervals that hold it and the rank
  // before it.
  TextPos rank = 0;
  int first = 0, last = -1;     // the depths counted
  int databases = 0;            // frequencies per depth: databases, twice when counted twice
  std::vector<long long> freq;  // by depth, then database

  // The frequencies of the prefix of h bytes (first <= h <= last), and when counted, those
  // of 2 * min_count occurrences next, into out[databases / 2 ..).
  void frequencies(long long h, long long* out) const {
    if (h < first || h > last) throw std::logic_error("interval across a partition uncounted");
    const long long* f = freq.data() + (h - first) * databases;
    for (int d = 0; d < databases; ++d) out[d] = f[d];
  }
};

// The frequencies of s[0 .. h) for h = first .. last over the units of in (as the short-string
// table counts them: the units of each database that hold the string at least min_count
// times; twice: also those that hold it at least 2 * min_count times), by one search of the
// text on up to `threads` threads. s holds no byte 0 or 1 in its first last bytes.
PrefixCounts count_prefixes(const TraversalInput& in, long long min_count, bool twice,
                            const unsigned char* s, int first, int last, int threads);

#endif
