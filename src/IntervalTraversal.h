// The bottom-up traversal of the LCP intervals: works out how many units (strings or files)
// of each database contain the strings of every interval, and writes those that pass. The
// repeats of a unit are counted as the walk goes: each suffix's previous occurrence in its
// unit is registered at the interval on the stack where the two meet.
#ifndef STRMINE_INTERVALTRAVERSAL_H
#define STRMINE_INTERVALTRAVERSAL_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "MiningOptions.h"
#include "OutputWriter.h"
#include "TextPos.h"

class NarrowLCP;

// The size of an answer that is counted instead of written (TraversalRules::count_only):
// its strings, its lines (fewer than its strings in the compact form) and its bytes.
struct AnswerSize {
  std::atomic<long long> strings{0}, lines{0}, bytes{0};
};

class SeparatorIndex;
struct PrefixCounts;

struct TraversalInput {
  const unsigned char* t = nullptr;  // the database text
  // The n suffixes in rank order: 32-bit entries (SA), or 64-bit ones (SA64) for a text past
  // the 32-bit sorter's reach; one of them is set.
  const int32_t* SA = nullptr;
  const int64_t* SA64 = nullptr;
  TextPos n = 0;
  const NarrowLCP* LCP = nullptr;   // n + 1 entries
  std::vector<TextPos> db_start;    // databases + 1 entries
  std::vector<long long> db_units;  // units (strings, or files) of each database, for supports
  // Units: the strings, unless unit_start is given: the first text positions of the units in
  // order (the files), with the text length at the end. units: their number.
  const std::vector<TextPos>* unit_start = nullptr;
  // Strings of several pieces (separators) each, when not null: the first text position of
  // each string, with the text length at the end (the units are still the strings).
  const std::vector<TextPos>* string_start = nullptr;
  long long units = 0;
  // For sample counts: first text position of each file (text length at the end) and names.
  const std::vector<TextPos>* sample_start = nullptr;
  const std::vector<std::string>* sample_name = nullptr;
  int threads = 1;             // threads the traversal may use
  AnswerSize* size = nullptr;  // where a counted answer's size is added (count_only)
  // Where strings end, for intervals deeper than a short scan (null: scanned, however deep).
  const SeparatorIndex* separators = nullptr;
  // Tuning of the parallel traversal: fewest steps (ranks) per worker, and the output bytes a
  // chunk keeps before it waits for its turn (0: chosen by the text's size). Tests make them
  // small to reach every path on small texts.
  int grain = 1 << 16;
  size_t buffer = 0;
  // The deepest intervals whose frequencies the parallel traversal takes from a table of short
  // strings (-1: as deep as a table of a size chosen by the text's size allows).
  int shallow_depth = -1;
  // A walk of one partition of the suffix array: SA and LCP hold the entries of the ranks
  // held_first .. held_end - 1 only (held_end 0: every rank is held).
  TextPos held_first = 0, held_end = 0;
  // A walk that starts past the first rank (a slice of the whole): the rank before its first
  // step, whose suffix the walk does not know (-1: none), and the left context it is given.
  TextPos unheld_rank = -1;
  int unheld_lc = -1;
  // A walk of one partition: the frequencies of the intervals deeper than the short-string
  // table that reach across its first rank (spanning) and across the first rank of the one
  // before it (spanning_before), whose counts the walk does not see whole (null: none).
  const PrefixCounts* spanning = nullptr;
  const PrefixCounts* spanning_before = nullptr;
};

// The suffix array of the input in its element type (int32_t or int64_t).
template <class Index>
const Index* suffixes(const TraversalInput& in);
template <>
inline const int32_t* suffixes<int32_t>(const TraversalInput& in) {
  return in.SA;
}
template <>
inline const int64_t* suffixes<int64_t>(const TraversalInput& in) {
  return in.SA64;
}

// What a string must pass and how it is written.
struct TraversalRules {
  std::vector<FrequencyRange> ranges;  // one per database (0..inf where not given)
  double support = -1, growth = -1, entropy = -1;
  bool maximal = false;
  int64_t min_length = 1, max_length = kUnbounded;
  bool counts = false, sample_counts = false;
  // The text holds every string with its reverse complement: a string is written only in its
  // canonical form, and a reverse palindrome's occurrences count once per position.
  bool both_strands = false;
  // One line per run of strings that are prefixes of one another and share their occurrences:
  // the longest, a tab and the length of the shortest (no change with maximal).
  bool compact = false;
  // Nothing is written: the size of the answer is added to TraversalInput::size.
  bool count_only = false;
  // A unit counts toward a string's frequency only where the string occurs in it at least
  // this often.
  int64_t min_count = 1;

  // With both strands, a reverse palindrome's occurrences on the two strands are the same
  // positions, each in the text twice: where a unit must hold a string more than once, a
  // palindrome must occur there twice as often in the text, so its frequencies are counted
  // apart from those of the other strings.
  bool palindromes_apart() const { return both_strands && min_count > 1; }
};

// Runs the traversal and writes every string that passes to out, in the order of the
// traversal: deeper intervals before the intervals that contain them, intervals that close at
// an earlier rank first, the strings of one interval shortest first. Runs on up to in.threads
// workers; the output does not depend on their number. Throws std::bad_alloc when memory runs
// out, and what out throws when a write fails, once every worker has stopped.
void traverse_intervals(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out);

class PartitionSource;
// The same traversal over a suffix array made partition by partition (in.SA and in.LCP are
// not read); writes the same bytes.
void traverse_partitions(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                         PartitionSource& source);

#endif
