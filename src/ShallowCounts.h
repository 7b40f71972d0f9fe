// The frequencies of every short string over the text's bytes, counted from the text: for each
// string of 1 to depth() bytes, the number of units (strings, or files) of each database that
// hold it at least min_count times (and, when asked, at least twice as often: the frequencies of
// reverse palindromes on both strands). The parallel walk takes the frequencies of its shallow
// intervals from here, which lets its chunks leave the repeats that reach across them
// unregistered.
#ifndef STRMINE_SHALLOWCOUNTS_H
#define STRMINE_SHALLOWCOUNTS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TextPos.h"

// Which byte values the text's first length bytes hold, found on up to `threads` threads.
std::array<bool, 256> bytes_present(const unsigned char* t, TextPos length, int threads);

// The text cut into stretches at unit starts, one for each worker of up to `threads`: the
// first position of each, then length. unit_start: the first positions of the units (length
// last), or null when the units are the strings between separators (byte 1).
std::vector<TextPos> unit_stretches(const unsigned char* t, TextPos length,
                                    const std::vector<TextPos>* unit_start, int threads);

class ShallowCounts {
 public:
  // t: the text, separators (byte 1) between the strings and the terminator (0) at length;
  // db_start: databases + 1 entries; unit_start: the first positions of the units (the files,
  // or strings of several pieces; length at the end), or null when the units are the strings
  // between separators. twice: the units that hold each string at least 2 * min_count times
  // are counted too. depth: the longest strings counted, at most the deepest that keeps the
  // table within max_entries (0: no table). Counts on up to `threads` threads. Throws
  // std::bad_alloc when memory runs out.
  ShallowCounts(const unsigned char* t, TextPos length, const std::vector<TextPos>& db_start,
                const std::vector<TextPos>* unit_start, long long min_count, bool twice, int depth,
                size_t max_entries, int threads);

  int depth() const { return depth_; }
  size_t entries() const { return entries_; }

  // The frequencies of s[0 .. h), for 1 <= h <= depth(): one per database, into freq; when
  // counted, those of 2 * min_count occurrences next, into freq[databases ..).
  void frequencies(const unsigned char* s, int h, long long* freq) const {
    const size_t e = index(s, h);
    for (int d = 0; d < tables_; ++d) freq[d] = counts_[static_cast<size_t>(d) * entries_ + e];
  }

 private:
  size_t index(const unsigned char* s, int h) const {
    size_t code = 0;
    for (int i = 0; i < h; ++i) code = code * sigma_ + code_[s[i]];
    return offset_[static_cast<size_t>(h)] + code;
  }

  int databases_ = 0;
  int tables_ = 0;  // databases, twice when the units of 2 * min_count occurrences are counted
  int depth_ = 0;
  size_t sigma_ = 1;
  size_t entries_ = 0;
  uint32_t code_[256] = {};
  std::vector<size_t> offset_;    // first entry of the strings of each length
  std::vector<uint32_t> counts_;  // tables x entries
};

#endif
