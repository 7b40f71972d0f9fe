#include "constructSAdeepShallow.h"

#include <cstdlib>

#include "deep_shallow/ds_ssort.h"

int* ConstructSAdeepShallow::construct(unsigned char* text, int length, int** inverse) {
  int* Pos = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(length)));
  if (!Pos) return nullptr;
  // The mining program's settings (those of init_ds_ssort(500, 2000)) on the stage's threads.
  // The sorter has written the reason of a failure to standard error; the caller reports it.
  DsSettings settings;
  settings.threads = threads_;
  settings.Depth_limit = depth_limit_;
  if (ds_ssort(text, Pos, length, settings) != DS_OK) {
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
