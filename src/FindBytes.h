// A search for the occurrences of a short string in a long text, one after another.
#ifndef STRMINE_FINDBYTES_H
#define STRMINE_FINDBYTES_H

#include <algorithm>
#include <cstddef>
#include <cstring>

// The first occurrence of pattern (len >= 1 bytes) that starts in [from, end - len], or null.
// The text is searched in windows that grow from a few hundred bytes, so that each search
// costs about what lies before the occurrence it finds, however far the text goes on (dense
// occurrences, as in a run of one byte, are each found in a short window).
inline const unsigned char* find_bytes(const unsigned char* from, const unsigned char* end,
                                       const void* pattern, size_t len) {
  // Occurrences often come in runs (a run of one byte): the first place is tried first.
  if (end - from >= static_cast<std::ptrdiff_t>(len) && memcmp(from, pattern, len) == 0)
    return from;
  size_t window = 256;
  while (end - from >= static_cast<std::ptrdiff_t>(len)) {
    const size_t span = std::min<size_t>(static_cast<size_t>(end - from), window + len - 1);
    const void* hit = memmem(from, span, pattern, len);
    if (hit) return static_cast<const unsigned char*>(hit);
    from += span - len + 1;
    window = std::min<size_t>(2 * window, size_t{1} << 16);
  }
  return nullptr;
}

#endif
