// The number of the string that holds a text position, from a bitmap of the separators.
#ifndef STRMINE_STRINGNUMBERS_H
#define STRMINE_STRINGNUMBERS_H

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "TextPos.h"

// One bit per text position, set at the separators (byte 1), in groups of 96 positions that
// carry the count of separators before the group; a group is 16 aligned bytes, so a lookup
// reads one cache line (0.17 bytes per text byte). Built on the threads it is given. The
// strings are numbered in 32 bits: a text holds fewer than 2^31 strings (the loader checks).
class StringNumbers {
 public:
  StringNumbers(const unsigned char* t, TextPos length, int threads);
  // The same for strings of several separators each: unit_start holds the first position of
  // each string and then length; only a string's last separator is set.
  StringNumbers(const std::vector<TextPos>& unit_start, TextPos length);

  // P: a position type (a 32-bit one divides faster).
  template <class P>
  void prefetch(P p) const {
    __builtin_prefetch(&groups_[static_cast<std::make_unsigned_t<P>>(p) / kGroup]);
  }

  // The number of separators before position p, for 0 <= p < length: the number of the
  // string that holds p (a separator belongs to the string it ends).
  template <class P>
  int operator()(P p) const {
    const auto u = static_cast<std::make_unsigned_t<P>>(p);
    const Group& grp = groups_[u / kGroup];
    const int off = static_cast<int>(u % kGroup);
    uint32_t sum = 0;
    for (int w = 0; w < 3; ++w) {
      // The bits of word w below off: all of them, some, or none.
      const int below = off - 32 * w < 0 ? 0 : (off - 32 * w > 32 ? 32 : off - 32 * w);
      const uint32_t mask = static_cast<uint32_t>((uint64_t{1} << below) - 1);
      sum += byte_popcounts(grp.bits[w] & mask);
    }
    return static_cast<int>(grp.base + ((sum * 0x01010101u) >> 24));
  }

 private:
  // Number of set bits of each byte of x, in that byte.
  static uint32_t byte_popcounts(uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    return (x + (x >> 4)) & 0x0F0F0F0Fu;
  }

  static const int kGroup = 96;
  struct alignas(16) Group {
    uint32_t base;     // separators before the group
    uint32_t bits[3];  // bit p % 32 of word p / 32: position p of the group is a separator
  };
  std::unique_ptr<Group[]> groups_;
};

#endif
