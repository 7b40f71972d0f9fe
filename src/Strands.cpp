#include "Strands.h"

#include <cstring>

#include "DnaAlphabet.h"

size_t first_without_complement(const unsigned char* p, size_t n) {
  // Whole blocks first, without a branch per byte.
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    unsigned char none = 0;
    for (size_t j = 0; j < 64; ++j) none |= kComplement.of[p[i + j]] == 0;
    if (none) break;
  }
  for (; i < n; ++i) {
    if (kComplement.of[p[i]] == 0) return i;
  }
  return n;
}

void add_reverse_complements(unsigned char* t, size_t begin, size_t end, TextPos* start,
                             size_t count) {
  // From the last string down: string i moves to twice its offset, which is never below where
  // it is, so the strings before it are not yet overwritten.
  size_t string_end = end;
  for (size_t i = count; i-- > 0;) {
    const size_t from = static_cast<size_t>(start[i]);
    const size_t len = string_end - from;
    const size_t to = begin + 2 * (from - begin);
    memmove(t + to, t + from, len);
    // The reverse complement of the bytes before the string's last separator, then that
    // separator.
    unsigned char* rc = t + to + len;
    const unsigned char* s = t + to;
    for (size_t k = 0; k + 1 < len; ++k) rc[k] = kComplement.of[s[len - 2 - k]];
    rc[len - 1] = 1;
    start[i] = static_cast<TextPos>(to);
    string_end = from;
  }
}

bool canonical(const unsigned char* s, size_t len) {
  for (size_t i = 0, j = len; i < len; ++i) {
    const unsigned char a = s[i], b = kComplement.of[s[--j]];
    if (a != b) return a < b;
  }
  return true;
}

bool reverse_palindrome(const unsigned char* s, size_t len) {
  for (size_t i = 0, j = len; i < j; ++i) {
    if (s[i] != kComplement.of[s[--j]]) return false;
  }
  return true;
}
