#include "constructSAdeepShallow.h"

#include <cstdlib>

int* ConstructSAdeepShallow::construct(unsigned char* text, int length, int** inverse) {
  int* Pos = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(length)));
  if (!Pos) return nullptr;
  // The sorter has written the reason of a failure to standard error; the caller reports it.
  if (ds_ssort(text, Pos, length, settings_) != DS_OK) {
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
