// The interval walk on several threads, in chunks of steps whose output is written in order.
#ifndef STRMINE_PARALLELWALK_H
#define STRMINE_PARALLELWALK_H

#include <cstdint>
#include <utility>
#include <vector>

#include "IntervalTraversal.h"
#include "OutputWriter.h"
#include "StringNumbers.h"
#include "UninitializedAllocator.h"

// The walk of traverse_intervals on the given number of workers (at least 2), the units being
// the strings numbered by strings (or, when it is null, the files); writes the same bytes as
// the walk on one thread. Throws std::bad_alloc when memory runs out, and what out throws when
// a write fails, once every worker has stopped.
void walk_in_chunks(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                    int workers, const StringNumbers* strings);

// The suffixes of one partition (consecutive ranks begin .. end - 1) with the rank before
// them: SA and LCP hold the ranks first .. first + size - 1, first = begin - 1 (0 for the
// first partition), the LCP values in rank order (the first one that of rank first); a run
// that ends before the last rank holds one more (the rank after it, whose suffix is not read,
// and its LCP value). The walk of the partition takes the steps max(begin, 1) .. steps_end - 1.
// first_unknown: the rank before begin belongs to no partition of the run (its entry is not
// read).
// The positions are in SA32 when the source's positions_32() (SA is then empty), else in SA;
// the LCP values in LCP32 when every one fits in 32 bits (LCP is then empty), else in LCP.
// (Their elements are left uninitialized as they grow: each partition writes its own, on
// threads.)
struct HeldRanks {
  template <class T>
  using Array = std::vector<T, Uninitialized<T>>;
  Array<int64_t> SA, LCP;
  Array<int32_t> SA32;
  Array<uint32_t> LCP32;
  TextPos first = 0, begin = 0, end = 0, steps_end = 0;
  bool first_unknown = false;
};

// The partitions of a suffix array, made one at a time in order.
class PartitionSource {
 public:
  virtual ~PartitionSource() = default;
  virtual int count() const = 0;
  // The partitions' suffixes share their first prefix() bytes' keys: the common prefix of two
  // suffixes of different partitions is shorter.
  virtual int prefix() const = 0;
  // Whether the partitions hold their positions in 32 bits (every rank and position fits).
  virtual bool positions_32() const { return false; }
  // The entries of a table of the short strings of up to prefix() - 1 bytes (ShallowCounts);
  // 0 when the text holds no strings but empty ones.
  virtual size_t table_entries() const = 0;
  // Partition i (0 .. count() - 1), asked for in order; throws std::bad_alloc when memory
  // runs out.
  virtual void make(int i, HeldRanks* held) = 0;
  // A run of the partitions of some ranks only (a slice of the whole): the intervals open
  // after the step at its first rank (that step's leaf and closed intervals are the run's
  // before it), each as its depth and left context (-1: distinct; with maximal false all
  // are -1), shallowest first; empty when the run starts at rank 0.
  virtual std::vector<std::pair<TextPos, int>> open_before(bool maximal) = 0;
};

// The walk of walk_in_chunks (on one worker or more) over a suffix array that is never whole:
// partition by partition, each freed before the next is made. Writes the same bytes.
void walk_partitions(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                     int workers, const StringNumbers* strings, PartitionSource& source);

#endif
