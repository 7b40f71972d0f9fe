#include "LCPlinear.h"

#include <cstddef>
#include <iostream>
#include <new>

namespace {

// Kasai-style LCP computation in which the result array first holds, at each rank, the rank of
// the suffix one position further on (found by bucketing the suffixes by their preceding byte,
// an LF step in reverse). Walking the text positions in order then follows these successor
// ranks; each entry is read once and then overwritten by its LCP value.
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

  // Within the bucket of byte c the one-byte suffix comes first, then the suffixes c·S in the
  // order of S. The placeholder 0 at the last position's rank is never followed.
  int k = 0;
  LCP[count[text[length - 1]]++] = 0;
  for (int r = 0; r < length; r++) {
    int p = SA[r];
    if (p == 0) {
      k = r;
    } else {
      LCP[count[text[p - 1]]++] = r;
    }
  }

  // The common prefix at position i+1 is at least that at i minus one, so h only restarts
  // from h-1. The comparison also stops at the end of the text, so it never reads past
  // text[length-1] whatever bytes the text holds.
  int h = 0;
  for (int i = 0; i < length; i++) {
    int nextk = LCP[k];
    if (k == 0) {
      LCP[0] = -1;
    } else {
      int q = SA[k - 1];
      int lim = length - (q > i ? q : i);
      const unsigned char* p1 = text + q;
      const unsigned char* p0 = text + i;
      if (kStopAtSeparator) {
        while (h < lim && p1[h] == p0[h] && p0[h] != 1) h++;
      } else {
        while (h < lim && p1[h] == p0[h]) h++;
      }
      LCP[k] = h;
    }
    if (h > 0) h--;
    k = nextk;
  }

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
