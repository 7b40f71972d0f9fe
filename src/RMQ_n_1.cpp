#include "RMQ_n_1.h"

#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "HugePages.h"
#include "ParallelFor.h"

const char RMQ_n_1::LSBTable256[256] = {
    0, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, 4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0,
    5, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, 4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0,
    6, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, 4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0,
    5, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, 4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0,
    7, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, 4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0,
    5, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, 4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0,
    6, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, 4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0,
    5, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, 4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};

namespace {

// Blocks per work item of the construction: 8K positions.
constexpr DTidx kChunkBlocks = 256;

}  // namespace

RMQ_n_1::RMQ_n_1(DT* a, DTidx n, int threads)
    : a(a), c(nullptr), Prec(nullptr), n(n), bs(32), nb(((n - 1) >> 5) + 1), RMQ_ST(nullptr) {
  c = new DTidx[nb];
  try {
    Prec = new DTidx[n];
    advise_huge_pages(Prec, sizeof(DTidx) * n);
  } catch (const std::bad_alloc&) {
    delete[] c;
    throw;
  }

  // Blocks are independent, so chunks of them are built in parallel.
  const size_t chunks = (nb + kChunkBlocks - 1) / kChunkBlocks;
  parallel_for(
      chunks,
      [&](size_t ch, int) {
        const DTidx first = static_cast<DTidx>(ch) * kChunkBlocks;
        const DTidx last = nb - first < kChunkBlocks ? nb : first + kChunkBlocks;
        build_blocks(first, last);
      },
      threads);

  try {
    RMQ_ST = new RMQ_nlogn_1(a, c, nb, threads);
  } catch (const std::bad_alloc&) {
    delete[] c;
    delete[] Prec;
    throw;
  }
}

void RMQ_n_1::build_blocks(DTidx first, DTidx last) {
  for (DTidx b = first; b < last; b++) {
    const DTidx z = b << 5;
    const DTidx len = n - z < 32 ? n - z : 32;
#if defined(__SSE2__)
    // The candidates of position z+t are those of z+t-1 and z+t-1 itself, less the positions
    // of the block whose values exceed a[z+t]: one comparison of a[z+t] with all 32 values of
    // the block, whose results are packed into a mask. Bits at or above offset t come from
    // positions not yet candidates, so comparisons beyond the block's end do not matter.
    const DT* v = a + z;
    DT pad[32] = {0};
    if (len < 32) {
      for (DTidx t = 0; t < len; t++) pad[t] = v[t];
      v = pad;
    }
    __m128i q[8];
    for (int k = 0; k < 8; k++) q[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * k));
    DTidx w = 0;
    Prec[z] = 0;
    for (DTidx t = 1; t < len; t++) {
      const __m128i x = _mm_set1_epi32(v[t]);
      const __m128i lo =
          _mm_packs_epi16(_mm_packs_epi32(_mm_cmpgt_epi32(q[0], x), _mm_cmpgt_epi32(q[1], x)),
                          _mm_packs_epi32(_mm_cmpgt_epi32(q[2], x), _mm_cmpgt_epi32(q[3], x)));
      const __m128i hi =
          _mm_packs_epi16(_mm_packs_epi32(_mm_cmpgt_epi32(q[4], x), _mm_cmpgt_epi32(q[5], x)),
                          _mm_packs_epi32(_mm_cmpgt_epi32(q[6], x), _mm_cmpgt_epi32(q[7], x)));
      const DTidx greater = static_cast<DTidx>(_mm_movemask_epi8(lo)) |
                            static_cast<DTidx>(_mm_movemask_epi8(hi)) << 16;
      w = (w | 1u << (t - 1)) & ~greater;
      Prec[z + t] = w;
    }
#else
    // Candidate bits with a stack of the current block's positions whose values no later
    // position so far undercuts; equal values stay on the stack.
    DTidx gstack[32];
    DTidx gstacksize = 0;
    for (DTidx i = z; i < z + len; i++) {
      DT v = a[i];
      while (gstacksize > 0 && v < a[gstack[gstacksize - 1]]) gstacksize--;
      if (gstacksize > 0) {
        DTidx g = gstack[gstacksize - 1];
        Prec[i] = Prec[g] | (1u << (g & 31));
      } else {
        Prec[i] = 0;
      }
      gstack[gstacksize++] = i;
    }
    const DTidx w = Prec[z + len - 1];
#endif
    // The block's leftmost minimum is the in-block query over the whole block.
    c[b] = w == 0 ? z + len - 1 : z + lsbtable(w);
  }
}

RMQ_n_1::~RMQ_n_1() {
  delete RMQ_ST;
  delete[] c;
  delete[] Prec;
}

DTidx RMQ_n_1::query(DTidx i, DTidx j) {
  DTidx block_i = i >> 5, block_j = j >> 5;
  DTidx i_start = block_i << 5;
  DTidx i_pos = i - i_start;

  if (block_i == block_j) {
    DTidx w = clearbits(Prec[j], i_pos);
    return w == 0 ? j : i_start + lsbtable(w);
  }

  // i's block is not the last one, so it is complete.
  DTidx j_start = block_j << 5;
  DTidx i_end = i_start + 31;
  DTidx w = clearbits(Prec[i_end], i_pos);
  DTidx min_i = w == 0 ? i_end : i_start + lsbtable(w);
  DTidx min_j = Prec[j] == 0 ? j : j_start + lsbtable(Prec[j]);
  DTidx min = a[min_i] < a[min_j] ? min_i : min_j;

  if (block_j > block_i + 1) {
    DTidx m = c[RMQ_ST->query(block_i + 1, block_j - 1)];
    if (a[m] < a[min]) min = m;
  }
  return min;
}
