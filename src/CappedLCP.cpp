#include "CappedLCP.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "HugePages.h"
#include "ParallelFor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Ranks per block of the parallel pass.
constexpr int kBlock = 1 << 16;
// Distance in ranks at which the text of a suffix is fetched ahead.
constexpr int kAhead = 16;

// Number of leading bytes, at most lim, in which a and b agree and none of which is 1. Reads
// no byte at or past lim in either: blocks of 16 only while a whole one fits.
inline int capped_common_prefix(const unsigned char* a, const unsigned char* b, int lim) {
  int h = 0;
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi8(1);
  for (; h + 16 <= lim; h += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + h));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + h));
    // Bytes that agree and are not the separator.
    const __m128i go = _mm_andnot_si128(_mm_cmpeq_epi8(x, ones), _mm_cmpeq_epi8(x, y));
    const unsigned stop = ~static_cast<unsigned>(_mm_movemask_epi8(go)) & 0xFFFFu;
    if (stop != 0) return h + __builtin_ctz(stop);
  }
#endif
  while (h < lim && a[h] == b[h] && a[h] != 1) h++;
  return h;
}

// Fills LCP[1 .. length-1] (see capped_lcp_db) with values of type T.
template <class T>
void fill_capped(const int* SA, const unsigned char* text, int length, int cap, int threads,
                 T* LCP) {
  const int blocks = (length + kBlock - 1) / kBlock;
  parallel_for(
      static_cast<size_t>(blocks),
      [&](size_t blk, int) {
        const int from = static_cast<int>(blk) * kBlock;
        const int to = length - from > kBlock ? from + kBlock : length;
        for (int k = from > 0 ? from : 1; k < to; k++) {
          if (k + kAhead < to) __builtin_prefetch(text + SA[k + kAhead]);
          const int p = SA[k - 1], q = SA[k];
          // Neither suffix is compared past the text's end: the one that starts later ends first.
          const int room = length - (p > q ? p : q);
          LCP[k] =
              static_cast<T>(capped_common_prefix(text + p, text + q, room < cap ? room : cap));
        }
      },
      threads);
}

}  // namespace

int* capped_lcp_db(const int* SA, const unsigned char* text, int length, int cap, int threads) {
  const size_t entries = static_cast<size_t>(length) + 1;
  std::unique_ptr<int[]> LCP(new int[entries]);
  advise_huge_pages(LCP.get(), sizeof(int) * entries);
  fill_capped(SA, text, length, cap, threads, LCP.get());
  LCP[0] = -1;
  LCP[length] = -1;
  return LCP.release();
}

void capped_lcp_db_bytes(const int* SA, const unsigned char* text, int length, int cap, int threads,
                         unsigned char* LCP) {
  fill_capped(SA, text, length, cap, threads, LCP);
}
