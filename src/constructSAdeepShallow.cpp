#include "constructSAdeepShallow.h"

#include <cstdlib>

#include "deep_shallow/ds_ssort.h"

int* ConstructSAdeepShallow::construct(unsigned char* text, int length, int** inverse) {
  int* Pos = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(length)));
  if (!Pos) return nullptr;
  // The sorter has written the reason to standard error; the caller reports the failure.
  set_ds_ssort_threads(threads_);
  if (!ds_ssort_checked(text, Pos, length)) {
    free(Pos);
    return nullptr;
  }
  if (!inverse) return Pos;
  int* prm = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(length)));
  if (!prm) {
    *inverse = nullptr;
    return Pos;
  }
  for (int i = 0; i < length; ++i) prm[Pos[i]] = i;
  *inverse = prm;
  return Pos;
}
