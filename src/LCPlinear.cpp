#include "LCPlinear.h"

#include <cstddef>
#include <iostream>
#include <new>

namespace {

// Number of walks of the LCP pass that run interleaved (see build_lcp).
constexpr int kWalks = 16;

// Kasai-style LCP computation in which the result array first holds, at each rank, the rank of
// the suffix one position further on (found by bucketing the suffixes by their preceding byte,
// an LF step in reverse). Walking the text positions in order then follows these successor
// ranks; each entry is read once and then overwritten by its LCP value.
//
// Following successor ranks is a chain of dependent random reads, so one walk would wait for
// main memory at every position. The text is therefore cut into up to kWalks segments, each
// walked from its own start rank (recorded in the successor pass) with h starting at 0, and the
// walks advance in turn, so that their memory reads overlap. The walks touch disjoint ranks.
template <bool kStopAtSeparator>
int* build_lcp(const int* SA, const unsigned char* text, int length) {
  int* LCP;
  try {
    LCP = new int[static_cast<size_t>(length) + (kStopAtSeparator ? 1 : 0)];
  } catch (const std::bad_alloc&) {
    std::cerr << "Not enough memory for allocating lcp... exit" << std::endl;
    return nullptr;
  }

  // count[c]: lowest rank of the suffixes that start with byte c.
  int count[256] = {0};
  for (int p = 0; p < length; p++) count[text[p]]++;
  for (int c = 0, sum = 0; c < 256; c++) {
    int n = count[c];
    count[c] = sum;
    sum += n;
  }

  // Segments of 2^shift positions; the last one may be shorter.
  int shift = 0;
  while (((length - 1) >> shift) >= kWalks) shift++;
  const int seglen = 1 << shift, mask = seglen - 1;
  const int walks = ((length - 1) >> shift) + 1;
  const int lastlen = length - (walks - 1) * seglen;
  int k[kWalks];  // rank of the position each walk is at
  int h[kWalks];  // its known common prefix length

  // Within the bucket of byte c the one-byte suffix comes first, then the suffixes c·S in the
  // order of S. The placeholder 0 at the last position's rank is never followed.
  LCP[count[text[length - 1]]++] = 0;
  for (int r = 0; r < length; r++) {
    int p = SA[r];
    if ((p & mask) == 0) k[p >> shift] = r;
    if (p != 0) LCP[count[text[p - 1]]++] = r;
  }

  // One step of walk w at text position i. The common prefix at i+1 is at least that at i
  // minus one, so h only restarts from h-1. The comparison also stops at the end of the text,
  // so it never reads past text[length-1] whatever bytes the text holds.
  auto step = [&](int w, int i) {
    int kw = k[w], hw = h[w];
    int nextk = LCP[kw];
    __builtin_prefetch(LCP + nextk);
    __builtin_prefetch(SA + (nextk > 0 ? nextk - 1 : 0));
    if (kw == 0) {
      LCP[0] = -1;
    } else {
      int q = SA[kw - 1];
      int lim = length - (q > i ? q : i);
      const unsigned char* p1 = text + q;
      const unsigned char* p0 = text + i;
      if (kStopAtSeparator) {
        while (hw < lim && p1[hw] == p0[hw] && p0[hw] != 1) hw++;
      } else {
        while (hw < lim && p1[hw] == p0[hw]) hw++;
      }
      LCP[kw] = hw;
    }
    h[w] = hw > 0 ? hw - 1 : 0;
    k[w] = nextk;
  };
  for (int w = 0; w < walks; w++) h[w] = 0;
  int t = 0;
  for (; t < lastlen; t++)
    for (int w = 0; w < walks; w++) step(w, w * seglen + t);
  for (; t < seglen; t++)
    for (int w = 0; w < walks - 1; w++) step(w, w * seglen + t);

  if (kStopAtSeparator) LCP[length] = -1;
  return LCP;
}

}  // namespace

int* LCPlinear::constructDB() {
  return build_lcp<true>(SA, text, length);
}

int* LCPlinear::construct() {
  return build_lcp<false>(SA, text, length);
}
