// Suffix sorting by induced sorting (SA-IS): the sorter's fallback for texts on which sorting
// by comparison would scan long repeats again and again. Linear time whatever the text.
//
// Each position is S-type (its suffix is smaller than the next one) or L-type (greater); the
// text is followed by a virtual sentinel, smaller than every byte, so the last position is
// L-type. An LMS position is an S-type position after an L-type one. Sorting the LMS
// substrings (from one LMS position to the next, both included) by one induction pass, naming
// them, and sorting the string of names (recursively when names repeat) gives the order of
// the LMS suffixes; a second induction pass from them gives the suffix array. The order is
// the sorter's: bytes as unsigned values, a suffix that is a prefix of another first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "deep_shallow/internal.h"

namespace deep_shallow {

namespace {

// S/L types, one bit per position.
class TypeBits {
 public:
  explicit TypeBits(Int32 n) : bits_((size_t(n) + 63) / 64, 0) {}
  bool s_type(Int32 i) const { return (bits_[size_t(i) >> 6] >> (i & 63)) & 1; }
  void set_s(Int32 i) { bits_[size_t(i) >> 6] |= uint64_t(1) << (i & 63); }
  bool lms(Int32 i) const { return i > 0 && s_type(i) && !s_type(i - 1); }

 private:
  std::vector<uint64_t> bits_;
};

// The first (ends false) or one past the last (ends true) slot of each symbol's bucket.
template <typename Sym>
void bucket_bounds(const Sym* s, Int32 n, Int32 k, std::vector<Int32>& b, bool ends) {
  b.assign(size_t(k), 0);
  for (Int32 i = 0; i < n; i++) b[size_t(s[i])]++;
  Int32 sum = 0;
  for (Int32 c = 0; c < k; c++) {
    sum += b[size_t(c)];
    b[size_t(c)] = ends ? sum : sum - b[size_t(c)];
  }
}

// From the LMS positions in place at their buckets' ends, the L-type suffixes (left to right)
// and then the S-type ones (right to left).
template <typename Sym>
void induce(const Sym* s, Int32* sa, Int32 n, Int32 k, const TypeBits& t, std::vector<Int32>& b) {
  bucket_bounds(s, n, k, b, false);
  // The sentinel's suffix comes first; the one before it, n - 1, is L-type.
  sa[b[size_t(s[n - 1])]++] = n - 1;
  for (Int32 i = 0; i < n; i++) {
    const Int32 j = sa[i] - 1;
    if (sa[i] > 0 && !t.s_type(j)) sa[b[size_t(s[j])]++] = j;
  }
  bucket_bounds(s, n, k, b, true);
  for (Int32 i = n - 1; i >= 0; i--) {
    const Int32 j = sa[i] - 1;
    if (sa[i] > 0 && t.s_type(j)) sa[--b[size_t(s[j])]] = j;
  }
}

// Suffix array of s[0..n-1] (symbols 0 .. k-1) into sa[0..n-1]. Throws std::bad_alloc.
template <typename Sym>
void sais(const Sym* s, Int32* sa, Int32 n, Int32 k) {
  if (n == 1) {
    sa[0] = 0;
    return;
  }
  TypeBits t(n);
  for (Int32 i = n - 2; i >= 0; i--)
    if (s[i] < s[i + 1] || (s[i] == s[i + 1] && t.s_type(i + 1))) t.set_s(i);
  std::vector<Int32> b;

  // Sort the LMS substrings.
  for (Int32 i = 0; i < n; i++) sa[i] = -1;
  bucket_bounds(s, n, k, b, true);
  for (Int32 i = 1; i < n; i++)
    if (t.lms(i)) sa[--b[size_t(s[i])]] = i;
  induce(s, sa, n, k, t, b);

  // Gather them in sorted order at the front and name them: equal substrings, equal names.
  Int32 n1 = 0;
  for (Int32 i = 0; i < n; i++)
    if (t.lms(sa[i])) sa[n1++] = sa[i];
  for (Int32 i = n1; i < n; i++) sa[i] = -1;
  Int32 names = 0, prev = -1;
  for (Int32 i = 0; i < n1; i++) {
    const Int32 pos = sa[i];
    bool differ = prev < 0;
    for (Int32 d = 0; !differ; d++) {
      // The sentinel is unique: a substring that reaches it equals no other.
      if (pos + d == n || prev + d == n || s[pos + d] != s[prev + d] ||
          t.s_type(pos + d) != t.s_type(prev + d)) {
        differ = true;
      } else if (d > 0 && (t.lms(pos + d) || t.lms(prev + d))) {
        break;
      }
    }
    if (differ) {
      names++;
      prev = pos;
    }
    sa[n1 + pos / 2] = names - 1;  // LMS positions are at least 2 apart
  }
  // The names in text order, at the end of sa: the reduced string.
  for (Int32 i = n - 1, j = n - 1; i >= n1; i--)
    if (sa[i] >= 0) sa[j--] = sa[i];
  Int32* const s1 = sa + n - n1;
  Int32* const sa1 = sa;
  if (names < n1) {
    sais<Int32>(s1, sa1, n1, names);
  } else {
    for (Int32 i = 0; i < n1; i++) sa1[s1[i]] = i;
  }

  // The LMS suffixes in sorted order, then everything induced from them.
  for (Int32 i = 1, j = 0; i < n; i++)
    if (t.lms(i)) s1[j++] = i;
  for (Int32 i = 0; i < n1; i++) sa1[i] = s1[sa1[i]];
  for (Int32 i = n1; i < n; i++) sa[i] = -1;
  bucket_bounds(s, n, k, b, true);
  for (Int32 i = n1 - 1; i >= 0; i--) {
    const Int32 j = sa[i];
    sa[i] = -1;
    sa[--b[size_t(s[j])]] = j;
  }
  induce(s, sa, n, k, t, b);
}

}  // namespace

bool induced_sort(const UChar* text, Int32* sa, Int32 n) {
  if (n <= 0) return true;
  try {
    sais<UChar>(text, sa, n, 256);
    return true;
  } catch (const std::bad_alloc&) {
    fputs("Out of memory! (induced_sort)\n", stderr);
    return false;
  }
}

}  // namespace deep_shallow
