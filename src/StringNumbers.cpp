/*
 * Marks the last position of each unit as a bit and stores in every group the number of marks
 * before it, so that base plus the marks earlier in the group tells how many units end before a
 * position. One constructor finds the separators in the text on several threads; the other takes
 * the unit starts and runs on one.
 */
#include "StringNumbers.h"

#include <vector>

#include "ParallelFor.h"

StringNumbers::StringNumbers(const unsigned char* t, TextPos length, int threads)
    : groups_(new Group[static_cast<size_t>(length) / kGroup + 1]()) {
  const size_t groups = static_cast<size_t>(length) / kGroup + 1;
  // Each block of groups sets its bits and counts its separators; the counts before each block
  // then give the bases.
  const size_t blocks = static_cast<size_t>(workers_for(groups / 4096 + 1, threads)) * 4;
  // Block b's count goes to slot b + 1, so the running sum leaves in slot b what precedes the
  // block: counts 3, 0, 5 become 0, 3, 3, 8.
  std::vector<uint32_t> block_count(blocks + 1, 0);
  auto fill = [&](size_t b, bool bases) {
    const size_t g0 = block_begin(groups, blocks, b), g1 = block_begin(groups, blocks, b + 1);
    uint32_t before = bases ? block_count[b] : 0;
    for (size_t g = g0; g < g1; ++g) {
      Group& grp = groups_[g];
      if (bases) {
        grp.base = before;
        before += static_cast<uint32_t>(__builtin_popcount(grp.bits[0]) +
                                        __builtin_popcount(grp.bits[1]) +
                                        __builtin_popcount(grp.bits[2]));
        continue;
      }
      const TextPos begin = static_cast<TextPos>(g) * kGroup;
      const TextPos end = length < begin + kGroup ? length : begin + kGroup;
      for (TextPos p = begin; p < end; ++p) {
        if (t[p] == 1) {
          const int off = static_cast<int>(p - begin);
          grp.bits[off / 32] |= 1u << (off % 32);
          ++before;
        }
      }
    }
    if (!bases) block_count[b + 1] = before;
  };
  parallel_for(
      blocks, [&](size_t b, int) { fill(b, false); }, threads);
  for (size_t b = 0; b < blocks; ++b) block_count[b + 1] += block_count[b];
  // The bases need the sums of all earlier blocks, hence a second pass once the bits are set.
  parallel_for(
      blocks, [&](size_t b, int) { fill(b, true); }, threads);
}

StringNumbers::StringNumbers(const std::vector<TextPos>& unit_start, TextPos length)
    : groups_(new Group[static_cast<size_t>(length) / kGroup + 1]()) {
  for (size_t u = 1; u < unit_start.size(); ++u) {
    // The position before a unit's start is the last of the unit before: starts 0, 10, 25 set bits
    // 9 and 24.
    const uint64_t p = static_cast<uint64_t>(unit_start[u] - 1);
    const int off = static_cast<int>(p % kGroup);
    groups_[p / kGroup].bits[off / 32] |= 1u << (off % 32);
  }
  uint32_t before = 0;
  for (size_t g = 0; g <= static_cast<size_t>(length) / kGroup; ++g) {
    Group& grp = groups_[g];
    grp.base = before;
    before +=
        static_cast<uint32_t>(__builtin_popcount(grp.bits[0]) + __builtin_popcount(grp.bits[1]) +
                              __builtin_popcount(grp.bits[2]));
  }
}
