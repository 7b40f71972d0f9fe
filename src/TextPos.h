// Positions in the database text, ranks of its suffixes and lengths of its strings: wide
// enough for any text that memory holds.
#ifndef STRMINE_TEXTPOS_H
#define STRMINE_TEXTPOS_H

#include <cstdint>

using TextPos = int64_t;

#endif
