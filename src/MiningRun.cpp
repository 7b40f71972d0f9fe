#include "MiningRun.h"

#include <cstdio>

int run_mining(const MiningOptions&) {
  fprintf(stderr, "strmine: the options form is not available yet\n");
  return kExitLoadFailure;
}
