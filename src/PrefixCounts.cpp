/*
 * Counts, for each prefix length of one string from first to last, the units of each database that
 * hold that prefix often enough. Each worker searches its own stretch of the text for the shortest
 * prefix and extends every hit as far as it matches. When the hits move on to another unit,
 * close_unit turns the finished unit's tallies into frequencies. The workers' arrays are summed at
 * the end.
 */
#include "PrefixCounts.h"

#include <algorithm>
#include <cstring>

#include "FindBytes.h"
#include "ParallelFor.h"
#include "ShallowCounts.h"

PrefixCounts count_prefixes(const TraversalInput& in, long long min_count, bool twice,
                            const unsigned char* s, int first, int last, int threads) {
  PrefixCounts c;
  c.first = first;
  c.last = last;
  const size_t databases = in.db_start.size() - 1;
  // With min_count at 1 or less the doubled counts are dropped, and databases then tells the
  // reader of freq that only one set is there.
  twice = twice && min_count > 1;
  c.databases = static_cast<int>(twice ? 2 * databases : databases);
  if (last < first || first < 1) return c;
  const size_t m = static_cast<size_t>(c.databases);
  const size_t depths = static_cast<size_t>(last - first + 1);
  const unsigned char* t = in.t;
  const TextPos length = in.db_start.back();
  const std::vector<TextPos>* units = in.unit_start ? in.unit_start : in.string_start;
  // Stretches of the text cut at unit starts, one per worker.
  const std::vector<TextPos> cut = unit_stretches(t, length, units, threads);
  const int parts = static_cast<int>(cut.size()) - 1;
  const long long need = std::max<long long>(min_count, 1);
  std::vector<std::vector<long long>> part(static_cast<size_t>(parts));
  parallel_for(
      static_cast<size_t>(parts),
      [&](size_t b, int) {
        std::vector<long long>& f = part[b];
        f.assign(depths * m, 0);
        // The occurrences of the current unit by the length of their match (first .. last).
        std::vector<long long> matched(depths, 0);
        bool any = false;
        TextPos unit_end = 0;
        size_t db = 0;
        const auto close_unit = [&] {
          if (!any) return;
          long long at_least = 0;
          // Going from the longest match down makes at_least the number of hits of length first +
          // h or more. With first = 3, tallies {2, 0, 1} and need = 2, the sums are 1, 1 and 3, so
          // only depth 3 counts this unit.
          for (size_t h = depths; h-- > 0;) {
            at_least += matched[h];
            matched[h] = 0;
            if (at_least >= need) ++f[h * m + db];
            if (twice && at_least >= 2 * need) ++f[h * m + databases + db];
          }
          any = false;
        };
        const TextPos lo = cut[b], hi = cut[b + 1];
        const unsigned char* from = t + lo;
        // A hit may start at hi - 1 at the latest but run past hi, so the range is longer by first
        // - 1 bytes. Hits from hi on belong to the next worker.
        const unsigned char* end = t + std::min<TextPos>(hi + first - 1, length);
        while (from < end) {
          const unsigned char* hit = find_bytes(from, end, s, static_cast<size_t>(first));
          if (!hit) break;
          const TextPos p = hit - t;
          if (p >= unit_end) {
            close_unit();
            if (units) {
              unit_end = *std::upper_bound(units->begin(), units->end(), p);
            } else {
              // The string ends at the separator after the occurrence.
              const void* sep = memchr(t + p, 1, static_cast<size_t>(length - p));
              unit_end = sep ? static_cast<TextPos>(static_cast<const unsigned char*>(sep) - t) + 1
                             : length;
            }
            db = static_cast<size_t>(std::upper_bound(in.db_start.begin(), in.db_start.end(), p) -
                                     in.db_start.begin()) -
                 1;
          }
          int h = first;
          while (h < last && t[p + h] == s[h]) ++h;
          ++matched[static_cast<size_t>(h - first)];
          any = true;
          // One byte further, not one match, so that overlapping occurrences count too: "aa"
          // occurs three times in "aaaa".
          from = t + p + 1;
        }
        close_unit();
      },
      parts);
  c.freq.assign(depths * m, 0);
  for (const auto& f : part)
    for (size_t e = 0; e < f.size(); ++e) c.freq[e] += f[e];
  return c;
}
