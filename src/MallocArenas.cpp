/*
 * Limits glibc to one malloc arena unless the environment decides.
 */
#include "MallocArenas.h"

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void limit_malloc_arenas() {
#ifdef __GLIBC__
  if (!getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 1);
#endif
}
