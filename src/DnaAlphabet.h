// The DNA alphabet: the bases A, C, G and T, their complements, and the case folding of the
// database text.
#ifndef STRMINE_DNAALPHABET_H
#define STRMINE_DNAALPHABET_H

#include <cstddef>
#include <vector>

#include "TextPos.h"

// The complement of each byte: A and T, C and G (in either case) swap, the separator 1 stays;
// 0 for every byte without a complement.
struct ComplementTable {
  constexpr ComplementTable() : of() {
    const char* pairs[] = {"AT", "CG", "at", "cg"};
    for (const char* p : pairs) {
      of[static_cast<unsigned char>(p[0])] = static_cast<unsigned char>(p[1]);
      of[static_cast<unsigned char>(p[1])] = static_cast<unsigned char>(p[0]);
    }
    of[1] = 1;
  }
  unsigned char of[256];
};
extern const ComplementTable kComplement;  // constant-initialized

// Folds the ASCII letters of p[0, n) to lower case.
void fold_to_lower(unsigned char* p, size_t n);

// Turns the strings of t[begin, end), each ended by the separator 1, into DNA in place: lower
// case is folded to upper case, and every byte other than A, C, G and T ends the piece of the
// string it is in. A string becomes its pieces of bases, each followed by a separator (an empty
// string, or one without bases, keeps one separator), so that its last separator still ends
// it. Appends the first position of each string to *string_start (when not null). Returns the
// new end.
size_t split_at_non_bases(unsigned char* t, size_t begin, size_t end,
                          std::vector<TextPos>* string_start);

#endif
