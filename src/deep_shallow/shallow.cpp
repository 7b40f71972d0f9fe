// Shallow sort: multikey quicksort of a small bucket up to the shallow limit.
#include "deep_shallow/internal.h"

UChar* Shallow_text_limit;

// Exchanges a[i] and b[i] for i = 0 .. n-1.
void vecswap2(Int32* a, Int32* b, int n) {
  while (n-- > 0) {
    Int32 t = *a;
    *a++ = *b;
    *b++ = t;
  }
}
