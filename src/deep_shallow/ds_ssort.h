// Public entry points of the deep-shallow suffix sorter.
#ifndef STRMINE_DEEP_SHALLOW_DS_SSORT_H
#define STRMINE_DEEP_SHALLOW_DS_SSORT_H

#include "deep_shallow/common.h"

// Sets the sorter's settings (anchor distance, blind-sort ratio, defaults for the rest) and
// validates them. Returns the overshoot, the number of writable bytes a caller must reserve
// after the text, or 0 when the settings are illegal (a message is on standard error then).
int init_ds_ssort(int adist, int bs_ratio);

// Sets the number of threads the sorts that follow run on, the caller's included (1 until it
// is set).
void set_ds_ssort_threads(int threads);

// Fills p[0..n-1] with the suffix array of x[0..n-1], on the threads that set_ds_ssort_threads
// set. The buffer at x must hold n + overshoot bytes; the bytes past n are overwritten with
// zeros. When memory runs out it writes the reason to standard error and ends the process
// with status 255.
void ds_ssort(UChar* x, Int32* p, Int32 n);

// As ds_ssort, but when memory runs out it returns false (after writing the reason to
// standard error, having released what it allocated) instead of ending the process; p then
// holds no suffix array.
bool ds_ssort_checked(UChar* x, Int32* p, Int32 n);

#endif
