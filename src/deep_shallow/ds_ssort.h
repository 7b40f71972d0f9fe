// Public entry points of the deep-shallow suffix sorter.
#ifndef STRMINE_DEEP_SHALLOW_DS_SSORT_H
#define STRMINE_DEEP_SHALLOW_DS_SSORT_H

#include "deep_shallow/common.h"

// Sets the sorter's settings (anchor distance, blind-sort ratio, defaults for the rest) and
// validates them. Returns the overshoot, the number of writable bytes a caller must reserve
// after the text, or 0 when the settings are illegal (a message is on standard error then).
int init_ds_ssort(int adist, int bs_ratio);

// Fills p[0..n-1] with the suffix array of x[0..n-1]. The buffer at x must hold n + overshoot
// bytes; the bytes past n are overwritten with zeros.
void ds_ssort(UChar* x, Int32* p, Int32 n);

#endif
