// Where the string that holds a text position ends, without scanning to it.
#ifndef STRMINE_SEPARATORINDEX_H
#define STRMINE_SEPARATORINDEX_H

#include <mutex>
#include <vector>

// The positions of the text's separators (byte 1), found in one pass the first time they are
// asked for (4 bytes per string), so that an LCP interval as deep as a long repeat learns where
// its string ends by a binary search instead of a scan through the repeat. Safe to ask from
// several threads.
class SeparatorIndex {
 public:
  SeparatorIndex(const unsigned char* t, int length) : t_(t), length_(length) {}

  // The first separator at or after position p (0 <= p <= length), or length if none is.
  int next(int p) const;

 private:
  void build() const;

  const unsigned char* t_;
  int length_;
  mutable std::once_flag built_;
  mutable std::vector<int> ends_;
};

#endif
