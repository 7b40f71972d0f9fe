// Shared by the subset sorter's test and fuzz check: texts in the sorter's buffer and naive
// references for the order and the LCP values of a subset of the suffixes.
#ifndef STRMINE_TESTS_SUBSET_SORT_UTIL_H
#define STRMINE_TESTS_SUBSET_SORT_UTIL_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The text t (no byte 0 in it) with the terminator 0 and 64 more zeros: the sorter's buffer.
inline std::vector<unsigned char> subset_buffer(const std::vector<unsigned char>& t) {
  std::vector<unsigned char> buf(t);
  buf.resize(t.size() + 65, 0);
  return buf;
}

// The common prefix of the suffixes at a and b of a buffer, not stopped at separators.
inline uint64_t raw_common_prefix(const unsigned char* t, uint64_t a, uint64_t b) {
  if (a == b) return UINT64_MAX;
  uint64_t k = 0;
  while (t[a + k] == t[b + k]) k++;  // the terminator is unique: a difference comes
  return k;
}

// The common prefix of the suffixes at a != b, stopped before the first byte 1, at most cap.
inline uint64_t naive_lcp(const unsigned char* t, uint64_t a, uint64_t b, uint64_t cap) {
  uint64_t k = 0;
  while (k < cap && t[a + k] == t[b + k] && t[a + k] != 1) k++;
  return k;
}

// Whether the first `depth` bytes of the suffix at a are smaller than those at b (byte order,
// the terminator smallest).
inline bool naive_less(const unsigned char* t, uint64_t a, uint64_t b, uint64_t depth) {
  for (uint64_t k = 0; k < depth; k++) {
    if (t[a + k] != t[b + k]) return t[a + k] < t[b + k];
    if (t[a + k] == 0) return false;
  }
  return false;
}

// With records: whether the suffix at a comes before the one at b (a != b) on their first
// `depth` bytes, where two suffixes equal up to and including a separator come in text order.
inline bool naive_record_less(const unsigned char* t, uint64_t a, uint64_t b, uint64_t depth) {
  for (uint64_t k = 0; k < depth; k++) {
    if (t[a + k] != t[b + k]) return t[a + k] < t[b + k];
    if (t[a + k] == 1) return a < b;
    if (t[a + k] == 0) return false;
  }
  return false;
}

// Checks a sorted subset (p, lcp) of the buffer t against the given positions: the same
// positions, in the order of their first `depth` bytes (0: whole suffixes; with records, ties
// up to a separator in text order), with the naive LCP values (capped at depth). Returns "" or
// what is wrong.
template <class Pos, class Lcp>
std::string check_sorted_subset(const unsigned char* t, std::vector<uint64_t> given,
                                const std::vector<Pos>& p, const Lcp* lcp, uint64_t depth,
                                bool records = false) {
  const uint64_t cap = depth > 0 ? depth : UINT64_MAX;
  std::vector<uint64_t> got(p.begin(), p.end());
  std::sort(got.begin(), got.end());
  std::sort(given.begin(), given.end());
  if (got != given) return "the positions changed";
  for (size_t i = 1; i < p.size(); i++) {
    if (records ? naive_record_less(t, p[i], p[i - 1], cap) : naive_less(t, p[i], p[i - 1], cap)) {
      return "rank " + std::to_string(i) + ": suffix " + std::to_string(p[i]) +
             " is smaller than " + std::to_string(p[i - 1]);
    }
  }
  if (lcp) {
    if (!p.empty() && lcp[0] != 0) return "lcp[0] is " + std::to_string(lcp[0]);
    for (size_t i = 1; i < p.size(); i++) {
      const uint64_t want = naive_lcp(t, p[i - 1], p[i], cap);
      if (lcp[i] != want) {
        return "lcp[" + std::to_string(i) + "] of " + std::to_string(p[i - 1]) + " and " +
               std::to_string(p[i]) + " is " + std::to_string(lcp[i]) + ", expected " +
               std::to_string(want);
      }
    }
  }
  return "";
}

#endif
