// The interval walk on several threads, in chunks of steps whose output is written in order.
#ifndef STRMINE_PARALLELWALK_H
#define STRMINE_PARALLELWALK_H

#include "IntervalTraversal.h"
#include "OutputWriter.h"
#include "StringNumbers.h"

// The walk of traverse_intervals on the given number of workers (at least 2), the units being
// the strings numbered by strings (or, when it is null, the files); writes the same bytes as
// the walk on one thread. Throws std::bad_alloc when memory runs out, and what out throws when
// a write fails, once every worker has stopped.
void walk_in_chunks(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out,
                    int workers, const StringNumbers* strings);

#endif
