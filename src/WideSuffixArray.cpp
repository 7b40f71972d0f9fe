#include "WideSuffixArray.h"

#include <divsufsort64.h>

#include <cstdlib>

int64_t* wide_suffix_array(const unsigned char* text, TextPos n) {
  int64_t* SA = static_cast<int64_t*>(malloc(sizeof(int64_t) * static_cast<size_t>(n)));
  if (!SA) return nullptr;
  // Fails (-2) only when its own scratch (the bucket tables) cannot be had.
  if (divsufsort64(text, SA, n) != 0) {
    free(SA);
    return nullptr;
  }
  return SA;
}
