// The heap of a threaded run.
#ifndef STRMINE_MALLOCARENAS_H
#define STRMINE_MALLOCARENAS_H

// With glibc, every thread that allocates gets a malloc arena of its own, each reserving up to
// 64 MiB of address space: at six threads a run needed about twice the address space of one
// thread, and failed under `ulimit -v` where one thread passed. The run's large arrays are
// mapped directly and its small allocations are served from the per-thread caches, so one
// arena costs no measurable time. Keeps MALLOC_ARENA_MAX when the user has set it; does
// nothing with another C library. Called once, before any thread starts.
void limit_malloc_arenas();

#endif
