// Where the string that holds a text position ends, without scanning to it.
#ifndef STRMINE_SEPARATORINDEX_H
#define STRMINE_SEPARATORINDEX_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "TextPos.h"

// The positions of the text's separators (byte 1), found in one pass the first time they are
// asked for (4 bytes per string, 8 on a text of 2^32 bytes or more), so that an LCP interval
// as deep as a long repeat learns where its string ends by a binary search instead of a scan
// through the repeat. Safe to ask from several threads.
class SeparatorIndex {
 public:
  SeparatorIndex(const unsigned char* t, TextPos length) : t_(t), length_(length) {}

  // The first separator at or after position p (0 <= p <= length), or length if none is.
  TextPos next(TextPos p) const;

 private:
  void build() const;
  template <class End>
  static void collect(const unsigned char* t, TextPos length, std::vector<End>* ends);

  const unsigned char* t_;
  TextPos length_;
  mutable std::once_flag built_;
  mutable std::vector<uint32_t> ends_;      // the text is shorter than 2^32 bytes
  mutable std::vector<int64_t> wide_ends_;  // else
};

#endif
