// Both strands of DNA: the reverse complement of the database text's strings, and the
// canonical form of a string and its reverse complement.
#ifndef STRMINE_STRANDS_H
#define STRMINE_STRANDS_H

#include <cstddef>

#include "TextPos.h"

// The first of p[0, n) that has no complement (a byte other than A, C, G, T in either case and
// the separator), or n.
size_t first_without_complement(const unsigned char* p, size_t n);

// t[begin, end) holds count strings in order, string i from start[i] on (each string one or
// more pieces, each ended by the separator 1, the last ending the string); the buffer has room
// up to begin + 2 * (end - begin). Follows every string by its reverse complement (its pieces'
// reverse complements in reverse order, each ended by a separator), in place, and moves start[i]
// to where string i is then.
void add_reverse_complements(unsigned char* t, size_t begin, size_t end, TextPos* start,
                             size_t count);

// Whether s[0, len) is not greater in byte order than its reverse complement: the form in which
// a string and its reverse complement are written. Both are bases.
bool canonical(const unsigned char* s, size_t len);

// Whether s[0, len) is its own reverse complement.
bool reverse_palindrome(const unsigned char* s, size_t len);

#endif
