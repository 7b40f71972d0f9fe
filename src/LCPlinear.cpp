#include "LCPlinear.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "CommonPrefix.h"
#include "HugePages.h"
#include "ParallelFor.h"

namespace {

// Number of walks of the LCP pass that one worker runs interleaved (see build_lcp).
constexpr int kWalks = 16;
// Rank blocks and groups of walks per worker, so that uneven ones (or a worker that the system
// holds back) still balance over the workers.
constexpr int kGroupsPerWorker = 8;
// Ranks per block of the successor pass at the least: below this, a block's count table and
// its prefix sums cost more than the block.
constexpr int kMinRankBlock = 4096;
// Distance in ranks at which the successor pass prefetches the byte before a suffix.
constexpr int kAhead = 32;

// Kasai-style LCP computation in which the result array first holds, at each rank, the rank of
// the suffix one position further on (found by bucketing the suffixes by their preceding byte,
// an LF step in reverse). Walking the text positions in order then follows these successor
// ranks; each entry is read once and then overwritten by its LCP value.
//
// Following successor ranks is a chain of dependent random reads, so one walk would wait for
// main memory at every position. The text is therefore cut into segments, each walked from its
// own start rank (recorded in the successor pass) with h starting at 0; a worker advances
// kWalks walks in turn so that their memory reads overlap, and the workers take groups of
// walks from a shared counter. A walk reads and writes only the entries at the ranks of its own
// positions, so the walks touch disjoint entries.
//
// The successor pass is split by rank blocks: a first pass counts, per block, the bytes before
// its suffixes; prefix sums over the blocks give each block its first slot in every bucket, and
// a second pass fills them. With one worker both are one pass, as the bucket starts suffice.
template <bool kStopAtSeparator>
int* build_lcp(const int* SA, const unsigned char* text, int length, int max_threads) {
  // Workers get kMinRankBlock positions at the least; small texts take the one-worker path.
  const int threads = workers_for(static_cast<size_t>(length / kMinRankBlock), max_threads);
  const int blocks = threads == 1 ? 1
                                  : workers_for(static_cast<size_t>(length / kMinRankBlock),
                                                kGroupsPerWorker * threads);

  // Segments of 2^shift positions; the last one may be shorter.
  const int target = kWalks * (threads == 1 ? 1 : kGroupsPerWorker * threads);
  int shift = 0;
  while (((length - 1) >> shift) >= target) shift++;
  const int seglen = 1 << shift, mask = seglen - 1;
  const int walks = ((length - 1) >> shift) + 1;

  // The result array, and the small tables: the rank of each segment's first position and one
  // count table per rank block (none with one block).
  const size_t entries = static_cast<size_t>(length) + (kStopAtSeparator ? 1 : 0);
  int* LCP;
  std::vector<int> start, table;
  try {
    start.resize(walks);
    if (blocks > 1) table.resize(static_cast<size_t>(blocks) * 256);
    LCP = new int[entries];
  } catch (const std::bad_alloc&) {
    std::cerr << "Not enough memory for allocating lcp... exit" << std::endl;
    return nullptr;
  }
  advise_huge_pages(LCP, sizeof(int) * entries);

  // The byte before each suffix is a random read of the text: it is prefetched kAhead ranks
  // ahead.
  auto prefetch_before = [text](int p) { __builtin_prefetch(text + (p > 0 ? p - 1 : 0)); };

  // count[c]: number of text bytes c. With several blocks, the first pass of the successor
  // ranks counts per block the bytes before the suffixes, which are all text bytes but the
  // last: their sums give count without a pass of its own.
  int count[256] = {0};
  if (blocks == 1) {
    for (int p = 0; p < length; p++) count[text[p]]++;
  } else {
    parallel_for(
        blocks,
        [&](size_t b, int) {
          int cnt[256] = {0};
          const int end = static_cast<int>(block_begin(length, blocks, b + 1));
          for (int r = static_cast<int>(block_begin(length, blocks, b)); r < end; r++) {
            prefetch_before(r + kAhead < end ? SA[r + kAhead] : 0);
            int p = SA[r];
            if (p != 0) cnt[text[p - 1]]++;
          }
          std::memcpy(&table[b * 256], cnt, sizeof cnt);
        },
        threads);
    for (int b = 0; b < blocks; b++)
      for (int c = 0; c < 256; c++) count[c] += table[static_cast<size_t>(b) * 256 + c];
    count[text[length - 1]]++;
  }
  // Now count[c] becomes the lowest rank of the suffixes that start with byte c.
  for (int c = 0, sum = 0; c < 256; c++) {
    int n = count[c];
    count[c] = sum;
    sum += n;
  }

  // Within the bucket of byte c the one-byte suffix comes first, then the suffixes c·S in the
  // order of S. The placeholder 0 at the last position's rank is never followed.
  LCP[count[text[length - 1]]++] = 0;
  if (blocks == 1) {
    for (int r = 0; r < length; r++) {
      prefetch_before(r + kAhead < length ? SA[r + kAhead] : 0);
      int p = SA[r];
      if ((p & mask) == 0) start[p >> shift] = r;
      if (p != 0) LCP[count[text[p - 1]]++] = r;
    }
  } else {
    // Block b's first slot in the bucket of c: the bucket's first free slot plus the suffixes
    // of the blocks before b that byte c precedes.
    for (int c = 0; c < 256; c++) {
      for (int b = 0, s = count[c]; b < blocks; b++) {
        int n = table[static_cast<size_t>(b) * 256 + c];
        table[static_cast<size_t>(b) * 256 + c] = s;
        s += n;
      }
    }
    parallel_for(
        blocks,
        [&](size_t b, int) {
          int next[256];
          std::memcpy(next, &table[b * 256], sizeof next);
          const int end = static_cast<int>(block_begin(length, blocks, b + 1));
          for (int r = static_cast<int>(block_begin(length, blocks, b)); r < end; r++) {
            prefetch_before(r + kAhead < end ? SA[r + kAhead] : 0);
            int p = SA[r];
            if ((p & mask) == 0) start[p >> shift] = r;
            if (p != 0) LCP[next[text[p - 1]]++] = r;
          }
        },
        threads);
  }

  // Walks first .. last-1 of one group. The common prefix at i+1 is at least that at i minus
  // one, so h only restarts from h-1. The comparison also stops at the end of the text, so it
  // never reads past text[length-1] whatever bytes the text holds. Each step prefetches the
  // entries its walk reads at the next step, a round of the group later.
  auto run_group = [&](int first, int last) {
    int k[kWalks];  // rank of the position each walk is at
    int h[kWalks];  // its known common prefix length
    const int n = last - first;
    for (int w = 0; w < n; w++) k[w] = start[first + w], h[w] = 0;
    auto step = [&](int w, int i) {
      const int kw = k[w];
      const int nextk = LCP[kw];
      __builtin_prefetch(LCP + nextk);
      __builtin_prefetch(SA + (nextk > 0 ? nextk - 1 : 0));
      int hw = h[w];
      if (kw == 0) {
        LCP[0] = -1;
      } else {
        const int q = SA[kw - 1];
        hw = common_prefix<kStopAtSeparator>(text + q, text + i, hw, length - (q > i ? q : i));
        LCP[kw] = hw;
      }
      h[w] = hw > 0 ? hw - 1 : 0;
      k[w] = nextk;
    };
    // Only the text's last segment can be shorter; it is the group's last walk.
    const int shortlen = last == walks ? length - (walks - 1) * seglen : seglen;
    const int base = first * seglen;
    int t = 0;
    for (; t < shortlen; t++)
      for (int w = 0; w < n; w++) step(w, base + w * seglen + t);
    for (; t < seglen; t++)
      for (int w = 0; w < n - 1; w++) step(w, base + w * seglen + t);
  };
  // Segments have a power-of-two length, so there are between half and all of the target
  // number of walks: groups of up to kWalks walks are sized to give each worker about
  // kGroupsPerWorker of them.
  int per_group = threads == 1 ? kWalks : walks / (kGroupsPerWorker * threads);
  per_group = per_group < 1 ? 1 : per_group > kWalks ? kWalks : per_group;
  const int groups = (walks + per_group - 1) / per_group;
  parallel_for(
      groups,
      [&](size_t g, int) {
        const int first = static_cast<int>(g) * per_group;
        run_group(first, walks - first > per_group ? first + per_group : walks);
      },
      threads);

  if (kStopAtSeparator) LCP[length] = -1;
  return LCP;
}

}  // namespace

int* LCPlinear::constructDB() {
  return build_lcp<true>(SA, text, length, threads);
}

int* LCPlinear::construct() {
  return build_lcp<false>(SA, text, length, threads);
}
