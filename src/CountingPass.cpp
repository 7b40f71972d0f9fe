#include "CountingPass.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "ParallelFor.h"

namespace {

// Database of text position p.
inline int db_of(const std::vector<int>& db_start, int p) {
  int d = 0;
  const int last = static_cast<int>(db_start.size()) - 2;
  while (d < last && p >= db_start[d + 1]) ++d;
  return d;
}

// A unit is a string: its number is the number of separators before the position.
struct StringUnit {
  const StringNumbers* s;
  const unsigned char* t;
  int text;  // bytes before the terminator
  void prefetch(int p) const { s->prefetch(p); }
  int operator()(int p) const { return (*s)(p); }
  // The first position >= p at which a unit starts (text when none does).
  int next_start(int p) const {
    if (p <= 0) return 0;
    if (p >= text) return text;
    const void* sep = memchr(t + p - 1, 1, static_cast<size_t>(text - (p - 1)));
    return sep ? static_cast<int>(static_cast<const unsigned char*>(sep) - t) + 1 : text;
  }
};

// A unit is a file: found by its first position.
struct FileUnit {
  const std::vector<int>* start;
  void prefetch(int) const {}
  int operator()(int p) const {
    return static_cast<int>(std::upper_bound(start->begin(), start->end(), p) - start->begin()) - 1;
  }
  int next_start(int p) const { return *std::lower_bound(start->begin(), start->end(), p); }
};

// A unit is a string of several pieces: its number from the bitmap of the strings' last
// separators, its start from the list.
struct PieceUnit {
  const StringNumbers* s;
  const std::vector<int>* start;
  void prefetch(int p) const { s->prefetch(p); }
  int operator()(int p) const { return (*s)(p); }
  int next_start(int p) const { return *std::lower_bound(start->begin(), start->end(), p); }
};

// Walks the ranks rank(0) < rank(1) < ... < rank(count - 1) with last[] as the previous rank of
// each unit (0: none), calls pair(prev, r, p) for each rank r with a previous one (p = SA[r])
// and first(u, r) for each without. A pipeline, so that the memory reads of coming ranks
// overlap: the unit lookup of item j + 20 is prefetched; item j + 12 is looked up and its
// entry of last prefetched; item j + 4 takes its turn in last (in rank order, as the
// registration needs) and the LCP block where its query starts is prefetched; item j is
// registered.
template <class Unit, class Rank, class Pair, class First>
void walk(const int* SA, const int* LCP, int n, Unit unit, Rank rank, size_t count, int* last,
          Pair pair, First first) {
  const long kGroup = 8, kLast = 8, kQuery = 4;
  const long kRing = 32;  // more than kQuery + kLast
  int units[kRing];       // unit numbers of items j .. j + kQuery + kLast
  int lasts[kRing];       // previous rank of the same unit, for items j .. j + kQuery
  const long cnt = static_cast<long>(count);
  for (long j = -(kQuery + kLast + kGroup); j < cnt; ++j) {
    const long a = j + kQuery + kLast + kGroup;
    if (a >= 0 && a < cnt) unit.prefetch(SA[rank(a)]);
    const long b = j + kQuery + kLast;
    if (b >= 0 && b < cnt) {
      const int u = unit(SA[rank(b)]);
      units[b % kRing] = u;
      __builtin_prefetch(&last[u]);
    }
    const long c = j + kQuery;
    if (c >= 0 && c < cnt) {
      const int u = units[c % kRing];
      const int r = rank(c);
      const int l = last[u];
      lasts[c % kRing] = l;
      last[u] = r;
      if (l != 0) {
        // The query reads the minimum of its first 32-entry block of LCP: 128 bytes.
        const int f = (l + 1) & ~31;
        __builtin_prefetch(LCP + f);
        __builtin_prefetch(LCP + std::min(f + 16, n));
        __builtin_prefetch(LCP + std::min(f + 31, n));
      }
    }
    if (j >= 0) {
      const int r = rank(j);
      const int l = lasts[j % kRing];
      if (l != 0) {
        pair(l, r, SA[r]);
      } else {
        first(units[j % kRing], r);
      }
    }
  }
}

// Per worker: the carries of each database's counts.
struct WorkerCarries {
  std::vector<std::vector<unsigned>> of_db;
};

template <class Unit>
void count_with(const CountingInput& in, Unit unit, std::vector<RepeatCounts>& repeats) {
  const int n = in.n;
  const size_t m = in.db_start.size() - 1;
  const int workers = workers_for(static_cast<size_t>(n / std::max(in.grain, 1)) + 1, in.threads);
  std::vector<WorkerCarries> carries(static_cast<size_t>(workers));
  for (WorkerCarries& w : carries) w.of_db.resize(m);
  RMQ_n_1* rmq = in.rmq;
  const std::vector<int>& db_start = in.db_start;
  auto query = [rmq](int l, int r) {
    return rmq->query(static_cast<DTidx>(l) + 1, static_cast<DTidx>(r));
  };

  const size_t units = static_cast<size_t>(in.units) + 1;
  // Rank blocks, one per worker, each with a last array of its own and a list of the first
  // rank of each unit in it (12 bytes per unit and worker at most), while those stay below half
  // a byte per text byte; pairs within a block register inside it, so the blocks never touch
  // the same counts. The first rank of each unit in a block is then paired with the unit's
  // last rank in the blocks before it.
  const bool rank_blocks =
      in.split == 0 ? workers == 1 || 12.0 * static_cast<double>(units) * workers <= 0.5 * n
                    : in.split == 1;
  if (rank_blocks) {
    std::vector<std::unique_ptr<int[]>> lasts(static_cast<size_t>(workers));
    // (unit, rank) of each unit's first rank in the block; after the stitch (previous rank,
    // rank), the previous rank 0 when there is none.
    std::vector<std::vector<std::pair<int, int>>> firsts(static_cast<size_t>(workers));
    parallel_for(
        static_cast<size_t>(workers),
        [&](size_t b, int w) {
          lasts[b].reset(new int[units]());
          const int r0 = 1 + static_cast<int>(block_begin(static_cast<size_t>(n - 1), workers, b));
          const int r1 =
              1 + static_cast<int>(block_begin(static_cast<size_t>(n - 1), workers, b + 1));
          std::vector<std::vector<unsigned>>& cw = carries[static_cast<size_t>(w)].of_db;
          std::vector<std::pair<int, int>>& fb = firsts[b];
          if (b > 0) fb.reserve(std::min(units, static_cast<size_t>(r1 - r0)));
          walk(
              in.SA, in.LCP, n, unit, [r0](long j) { return r0 + static_cast<int>(j); },
              static_cast<size_t>(r1 - r0), lasts[b].get(),
              [&](int l, int r, int p) {
                const size_t d = static_cast<size_t>(db_of(db_start, p));
                repeats[d].add(query(l, r), cw[d]);
              },
              [&](int u, int r) {
                if (b > 0) fb.emplace_back(u, r);
              });
        },
        workers);
    // Stitch the blocks in order: global holds each unit's last rank in the blocks so far.
    // A unit is first in a block at most once, so its entry can be read and moved on at once.
    std::unique_ptr<int[]> global = std::move(lasts[0]);
    for (size_t b = 1; b < static_cast<size_t>(workers); ++b) {
      const int* lb = lasts[b].get();
      for (std::pair<int, int>& f : firsts[b]) {
        const size_t u = static_cast<size_t>(f.first);
        f.first = global[u];
        global[u] = lb[u];
      }
      lasts[b].reset();
    }
    global.reset();
    parallel_for(
        static_cast<size_t>(workers),
        [&](size_t b, int w) {
          std::vector<std::vector<unsigned>>& cw = carries[static_cast<size_t>(w)].of_db;
          for (const std::pair<int, int>& f : firsts[b]) {
            if (f.first == 0) continue;
            const size_t d = static_cast<size_t>(db_of(db_start, in.SA[f.second]));
            repeats[d].add_shared(query(f.first, f.second), cw[d]);
          }
        },
        workers);
  } else {
    // Many units: each worker owns the units of one stretch of the text (cut at unit starts),
    // walks all ranks and takes those whose suffix starts in its stretch. Registrations land
    // anywhere, so they are atomic.
    std::unique_ptr<int[]> last(new int[units]());
    const int text = in.db_start.back();
    std::vector<int> cut(static_cast<size_t>(workers) + 1, text);
    cut[0] = 0;
    for (int w = 1; w < workers; ++w) {
      const int p = static_cast<int>(block_begin(static_cast<size_t>(text), workers, w));
      cut[static_cast<size_t>(w)] = std::max(unit.next_start(p), cut[static_cast<size_t>(w) - 1]);
    }
    parallel_for(
        static_cast<size_t>(workers),
        [&](size_t b, int w) {
          const int lo = cut[b], hi = cut[b + 1];
          std::vector<std::vector<unsigned>>& cw = carries[static_cast<size_t>(w)].of_db;
          const int kChunk = 1 << 14;
          std::unique_ptr<int[]> mine(new int[kChunk]);
          for (int r0 = 1; r0 < n; r0 += kChunk) {
            const int r1 = std::min(n, r0 + kChunk);
            size_t k = 0;
            for (int r = r0; r < r1; ++r) {
              const unsigned off = static_cast<unsigned>(in.SA[r] - lo);
              mine[k] = r;
              k += off < static_cast<unsigned>(hi - lo);
            }
            const int* ranks = mine.get();
            walk(
                in.SA, in.LCP, n, unit, [ranks](long j) { return ranks[j]; }, k, last.get(),
                [&](int l, int r, int p) {
                  const size_t d = static_cast<size_t>(db_of(db_start, p));
                  repeats[d].add_shared(query(l, r), cw[d]);
                },
                [](int, int) {});
          }
        },
        workers);
  }
  for (WorkerCarries& w : carries) {
    for (size_t d = 0; d < m; ++d) repeats[d].merge(w.of_db[d]);
  }
  for (RepeatCounts& c : repeats) c.seal();
}

}  // namespace

void count_repeats(const CountingInput& in, std::vector<RepeatCounts>& repeats) {
  const size_t m = in.db_start.size() - 1;
  repeats.clear();
  repeats.reserve(m);
  for (size_t d = 0; d < m; ++d) repeats.emplace_back(static_cast<size_t>(in.n) + 1);
  if (in.n <= 1) {
    for (RepeatCounts& c : repeats) c.seal();
    return;
  }
  if (in.unit_start && in.strings) {
    count_with(in, PieceUnit{in.strings, in.unit_start}, repeats);
  } else if (in.unit_start) {
    count_with(in, FileUnit{in.unit_start}, repeats);
  } else {
    count_with(in, StringUnit{in.strings, in.t, in.db_start.back()}, repeats);
  }
}
