/*
 * Walks the intervals of an index over databases, either whole or as partitions from a
 * PartitionSource. Both entry points copy their input, fill in a separator index if it has none,
 * and prepare string numbers when the units are strings. The whole walk then goes to several
 * workers or stays on one thread.
 */
#include "IntervalTraversal.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "IntervalWalk.h"
#include "ParallelFor.h"
#include "ParallelWalk.h"
#include "SeparatorIndex.h"

namespace {

// The whole walk on one thread.
template <class Index>
void walk_alone(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                const StringNumbers* strings) {
  // Three boundaries in db_start enclose two databases, which take the walk instantiated for 2;
  // other counts take the one for 0.
  if (in.db_start.size() == 3) {
    interval_walk::SequentialWalk<2, Index>(in, rules, out, strings).run();
  } else {
    interval_walk::SequentialWalk<0, Index>(in, rules, out, strings).run();
  }
}

// The string numbers of the units when they are strings (null when they are files).
std::unique_ptr<StringNumbers> string_numbers(const TraversalInput& in) {
  std::unique_ptr<StringNumbers> strings;
  if (in.string_start) {
    strings.reset(new StringNumbers(*in.string_start, in.db_start.back()));
  } else if (!in.unit_start) {
    strings.reset(new StringNumbers(in.t, in.db_start.back(), in.threads));
  }
  return strings;
}

}  // namespace

void traverse_intervals(const TraversalInput& given, const TraversalRules& rules,
                        OutputWriter& out) {
  const SeparatorIndex separators(given.t, given.db_start.back());
  TraversalInput in = given;
  // The copy may point at the local index, so the walk must finish before this function returns.
  if (!in.separators) in.separators = &separators;
  // Clamping to 1 keeps the division below defined; n = 1000 with grain 300 gives 3 pieces.
  const int grain = std::max(in.grain, 1);
  const int workers = workers_for(static_cast<size_t>(in.n / grain), in.threads);
  const std::unique_ptr<StringNumbers> strings = string_numbers(in);
  if (workers > 1) {
    walk_in_chunks(in, rules, out, workers, strings.get());
  } else if (in.SA64) {
    walk_alone<int64_t>(in, rules, out, strings.get());
  } else {
    walk_alone<int32_t>(in, rules, out, strings.get());
  }
}

void traverse_partitions(const TraversalInput& given, const TraversalRules& rules,
                         OutputWriter& out, PartitionSource& source) {
  const SeparatorIndex separators(given.t, given.db_start.back());
  TraversalInput in = given;
  if (!in.separators) in.separators = &separators;
  const std::unique_ptr<StringNumbers> strings = string_numbers(in);
  // A thread count of 0 or less becomes one worker.
  walk_partitions(in, rules, out, std::max(in.threads, 1), strings.get(), source);
}
