// The common prefix of two suffixes of a text, eight bytes at a time.
#ifndef STRMINE_COMMONPREFIX_H
#define STRMINE_COMMONPREFIX_H

#include <cstdint>
#include <cstring>

// Length of the common prefix of a and b, known to be at least h, found within the first lim
// bytes of each; with kStopAtSeparator it also ends before the first byte of value 1. Compares
// eight bytes at a time where it can: the first differing byte is the lowest set byte of their
// xor, and the first byte 1 the lowest byte flagged by the zero-byte test of the word xor
// 0x01 repeated (a flag above a zero byte may be spurious, the lowest one never is). Int: the
// type of the lengths (int, or a wider one for long texts).
template <bool kStopAtSeparator, class Int>
inline Int common_prefix(const unsigned char* a, const unsigned char* b, Int h, Int lim) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  while (h + 8 <= lim) {
    uint64_t wa, wb;
    std::memcpy(&wa, a + h, 8);
    std::memcpy(&wb, b + h, 8);
    uint64_t stop = wa ^ wb;
    if (kStopAtSeparator) {
      const uint64_t s = wa ^ ones;
      stop |= (s - ones) & ~s & highs;
    }
    if (stop != 0) return h + static_cast<Int>(__builtin_ctzll(stop) >> 3);
    h += 8;
  }
#endif
  if (kStopAtSeparator) {
    while (h < lim && a[h] == b[h] && a[h] != 1) h++;
  } else {
    while (h < lim && a[h] == b[h]) h++;
  }
  return h;
}

#endif
