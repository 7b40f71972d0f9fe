/*
 * Sorting puts equal carries side by side and in reading order.
 */
#include "RepeatCounts.h"

#include <algorithm>

void RepeatCounts::seal() {
  std::sort(carries_.begin(), carries_.end());
}
