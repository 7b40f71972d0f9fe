#include "constructSAdeepShallow.h"

#include <cstdio>
#include <cstdlib>

#include "ParallelFor.h"
#include "SAfor2DBnaive.h"
#include "deep_shallow/ds_ssort.h"

int* ConstructSAdeepShallow::construct(unsigned char* text, int length, int** inverse) {
  int* Pos = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(length)));
  if (!Pos) return nullptr;
  // The mining program's settings (those of init_ds_ssort(500, 2000)) on the run's threads.
  // The sorter has written the reason of a failure to standard error; the caller reports it.
  DsSettings settings;
  settings.threads = thread_count();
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

// The tool's database object: configures the sorter, loads both databases through it, and
// ends the process on any failure.
SAfor2DBnaive::SAfor2DBnaive(char* filename1, char* filename2, int format)
    : SA(nullptr), t(nullptr), anz1(0), anz2(0), anz(0), length(0), middle(0), bound(nullptr) {
  int overshoot = init_ds_ssort(500, 2000);
  if (overshoot != 0) {
    ConstructSAdeepShallow constr;
    SA = construct(&constr, filename1, filename2, format, overshoot);
  }
  if (!SA) {
    printf("FATAL ERROR IN SUFFIX ARRAY CONSTRUCTION\n");
    exit(-1);
  }
}
