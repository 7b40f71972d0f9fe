// The suffix array of a text past the 32-bit sorter's reach, in 64-bit entries (libdivsufsort's
// 64-bit sorter).
#ifndef STRMINE_WIDESUFFIXARRAY_H
#define STRMINE_WIDESUFFIXARRAY_H

#include <cstdint>

#include "TextPos.h"

// The suffix array of text[0 .. n - 1] (n >= 1 suffixes; the text's last byte is its
// terminator 0, which occurs nowhere else, so the order is that of the deep-shallow sorter),
// malloc'ed (8 bytes per suffix, owned by the caller), or null when memory runs out. On one
// thread.
int64_t* wide_suffix_array(const unsigned char* text, TextPos n);

#endif
