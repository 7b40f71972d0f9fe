/*
 * Counts, for every string of up to depth_ bytes, the units of each database that hold it often
 * enough. The constructor gives the bytes present dense codes, fixes the depth that fits
 * max_entries, and then lets each worker walk one stretch from unit_stretches() with tables of its
 * own, which are added up at the end. Cutting at unit starts is what makes that sum exact: no unit
 * is split between two workers, so none is counted twice.
 */
#include "ShallowCounts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "ParallelFor.h"

std::array<bool, 256> bytes_present(const unsigned char* t, TextPos length, int threads) {
  const int workers = workers_for(static_cast<size_t>(length >> 16) + 1, threads);
  std::vector<std::array<bool, 256>> seen(static_cast<size_t>(workers));
  for (auto& s : seen) s.fill(false);
  parallel_for(
      static_cast<size_t>(workers),
      [&](size_t b, int) {
        const size_t lo = block_begin(static_cast<size_t>(length), workers, b);
        const size_t hi = block_begin(static_cast<size_t>(length), workers, b + 1);
        // Each block writes only its own array, so the threads share no results until the merge
        // below.
        for (size_t p = lo; p < hi; ++p) seen[b][t[p]] = true;
      },
      workers);
  std::array<bool, 256> present{};
  for (const auto& s : seen)
    for (size_t c = 0; c < 256; ++c) present[c] = present[c] || s[c];
  return present;
}

std::vector<TextPos> unit_stretches(const unsigned char* t, TextPos length,
                                    const std::vector<TextPos>* unit_start, int threads) {
  // The first position >= p at which a unit starts.
  const auto unit_after = [&](TextPos p) -> TextPos {
    if (p <= 0) return 0;
    if (p >= length) return length;
    if (unit_start) return *std::lower_bound(unit_start->begin(), unit_start->end(), p);
    // The search starts one byte early, so a p that is already a unit start is kept: with a
    // separator at 9, p = 10 gives 10.
    const void* sep = memchr(t + p - 1, 1, static_cast<size_t>(length - (p - 1)));
    return sep ? static_cast<TextPos>(static_cast<const unsigned char*>(sep) - t) + 1 : length;
  };
  const int parts = workers_for(static_cast<size_t>(length >> 16) + 1, threads);
  std::vector<TextPos> cut(static_cast<size_t>(parts) + 1, length);
  cut[0] = 0;
  for (int w = 1; w < parts; ++w) {
    const TextPos p = static_cast<TextPos>(block_begin(static_cast<size_t>(length), parts, w));
    cut[static_cast<size_t>(w)] = std::max(unit_after(p), cut[static_cast<size_t>(w) - 1]);
  }
  return cut;
}

ShallowCounts::ShallowCounts(const unsigned char* t, TextPos length,
                             const std::vector<TextPos>& db_start,
                             const std::vector<TextPos>* unit_start, long long min_count,
                             bool twice, int depth, size_t max_entries, int threads) {
  databases_ = static_cast<int>(db_start.size()) - 1;
  // With min_count 1 only a unit's first occurrence is noted, so no second threshold is counted.
  twice = twice && min_count > 1;
  tables_ = twice ? 2 * databases_ : databases_;
  // The text's bytes, each given a code.
  const std::array<bool, 256> present = bytes_present(t, length, threads);
  size_t sigma = 0;
  // Bytes 0 and 1 get no code, as no counted string holds them.
  for (int c = 2; c < 256; ++c) {
    if (present[static_cast<size_t>(c)]) code_[c] = static_cast<uint32_t>(sigma++);
  }
  sigma_ = std::max<size_t>(sigma, 1);
  // The deepest depth that fits.
  offset_.assign(1, 0);
  size_t total = 0, level = 1;
  depth_ = 0;
  while (depth_ < depth && sigma > 0) {
    // Dividing keeps level * sigma_ from overflowing. With 4 byte values and max_entries 100, the
    // levels 4, 16 and 64 fill 84 entries and 256 no longer fits, so depth_ is 3 and the strings
    // of lengths 1 to 3 start at 0, 4 and 20.
    if (level > max_entries / sigma_) break;
    level *= sigma_;
    if (total + level > max_entries) break;
    offset_.push_back(total);
    total += level;
    ++depth_;
  }
  offset_.push_back(total);
  entries_ = total;
  if (depth_ == 0) return;

  // Each worker counts the units of one stretch of the text, cut at unit starts, in tables of
  // its own: for each string, the unit it was last seen in (numbered from 1 in the stretch),
  // and how often there.
  const std::vector<TextPos> cut = unit_stretches(t, length, unit_start, threads);
  const int parts = static_cast<int>(cut.size()) - 1;
  const size_t m = static_cast<size_t>(databases_);
  const size_t tables = static_cast<size_t>(tables_);
  std::vector<std::unique_ptr<uint32_t[]>> part_counts(static_cast<size_t>(parts));
  const bool repeated = min_count > 1;
  const int levels = depth_;
  parallel_for(
      static_cast<size_t>(parts),
      [&](size_t b, int) {
        std::unique_ptr<uint32_t[]> counts(new uint32_t[tables * total]());
        std::unique_ptr<uint32_t[]> last(new uint32_t[total]());  // unit + 1, 0: none
        std::unique_ptr<uint32_t[]> times(repeated ? new uint32_t[total]() : nullptr);
        const TextPos lo = cut[b], hi = cut[b + 1];
        size_t file =
            unit_start
                ? static_cast<size_t>(std::upper_bound(unit_start->begin(), unit_start->end(), lo) -
                                      unit_start->begin()) -
                      1
                : 0;
        TextPos next_file = unit_start ? (*unit_start)[file + 1] : 0;
        uint32_t unit = 1;
        size_t db = 0;
        while (db + 1 < m && lo >= db_start[db + 1]) ++db;
        uint32_t* dbc = counts.get() + db * total;
        const size_t* offset = offset_.data();
        for (TextPos p = lo; p < hi; ++p) {
          if (unit_start) {
            while (p >= next_file) {
              ++file;
              next_file = (*unit_start)[file + 1];
              ++unit;
              while (db + 1 < m && p >= db_start[db + 1]) ++db;
              dbc = counts.get() + db * total;
            }
          }
          if (t[p] <= 1) {
            // With unit_start given, a separator may only part the pieces of one unit, so the unit
            // number stays.
            if (!unit_start) {
              // A string ends: the next one starts after the separator.
              ++unit;
              while (db + 1 < m && p + 1 >= db_start[db + 1]) ++db;
              dbc = counts.get() + db * total;
            }
            continue;
          }
          size_t code = 0;
          for (int h = 1; h <= levels; ++h) {
            const unsigned char c = t[p + h - 1];
            // No string runs across a separator, and stopping here also keeps the read from
            // passing the terminator.
            if (c <= 1) break;
            // The code is a number in base sigma_: with four bytes coded 0 to 3, the codes 1, 0
            // make 4, and the entry is 4 + 4 = 8.
            code = code * sigma_ + code_[c];
            const size_t e = offset[h] + code;
            if (!repeated) {
              if (last[e] != unit) {
                last[e] = unit;
                ++dbc[e];
              }
            } else {
              if (last[e] != unit) {
                // A stale unit number resets the tally on first sight, which spares clearing the
                // tables at each unit.
                last[e] = unit;
                times[e] = 0;
              }
              const unsigned long long seen = ++times[e];
              // Testing for equality counts a unit once: with min_count 3, its third occurrence
              // adds one here, the sixth adds one to the second set of tables if twice is set, and
              // the others add nothing.
              if (seen == static_cast<unsigned long long>(min_count)) ++dbc[e];
              if (twice && seen == 2 * static_cast<unsigned long long>(min_count))
                ++dbc[m * total + e];
            }
          }
        }
        part_counts[b] = std::move(counts);
      },
      parts);
  counts_.assign(tables * total, 0);
  for (const auto& c : part_counts)
    for (size_t e = 0; e < tables * total; ++e) counts_[e] += c[e];
}
