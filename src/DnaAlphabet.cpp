#include "DnaAlphabet.h"

constexpr ComplementTable kComplement;

namespace {

// Each byte as the DNA text takes it: its base in upper case, 1 for the separator, 0 for any
// other byte.
struct BaseTable {
  constexpr BaseTable() : of() {
    for (const char* p = "ACGT"; *p; ++p) {
      of[static_cast<unsigned char>(*p)] = static_cast<unsigned char>(*p);
      of[static_cast<unsigned char>(*p + ('a' - 'A'))] = static_cast<unsigned char>(*p);
    }
    of[1] = 1;
  }
  unsigned char of[256];
};

constexpr BaseTable kBases;

}  // namespace

void fold_to_lower(unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    p[i] = static_cast<unsigned char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
  }
}

size_t split_at_non_bases(unsigned char* t, size_t begin, size_t end,
                          std::vector<TextPos>* string_start) {
  size_t w = begin;
  size_t start = begin;  // where the current string begins in the output
  bool open = false;     // a piece is being written
  if (string_start && begin < end) string_start->push_back(static_cast<TextPos>(begin));
  for (size_t r = begin; r < end; ++r) {
    const unsigned char b = kBases.of[t[r]];
    if (b > 1) {
      t[w++] = b;
      open = true;
    } else if (b == 1) {
      // The string's end: close its last piece, or keep one separator for a string without
      // bases.
      if (open || w == start) t[w++] = 1;
      open = false;
      start = w;
      if (string_start && r + 1 < end) string_start->push_back(static_cast<TextPos>(w));
    } else if (open) {
      t[w++] = 1;
      open = false;
    }
  }
  return w;
}
