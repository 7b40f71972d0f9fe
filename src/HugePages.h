// Asking the kernel to back a large fresh array with huge pages.
#ifndef STRMINE_HUGEPAGES_H
#define STRMINE_HUGEPAGES_H

#include <cstddef>

// Advises transparent huge pages for the whole 2 MB pages inside [p, p + bytes), before they
// are first written: one page fault then maps 2 MB instead of 4 KB, which matters for the
// arrays of hundreds of MB that are filled once. Only a hint: where the system has no such
// advice, or declines it, nothing changes.
void advise_huge_pages(void* p, size_t bytes);

#endif
