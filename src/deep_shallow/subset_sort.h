// Sorting a subset of a text's suffixes (for example those of one partition of the suffix
// array, the suffixes whose leading bytes fall in a range of keys), with the LCP values of
// neighbours in the sorted order.
//
// The method: an MSD radix sort on 8-byte big-endian words of the text. A group of suffixes
// that share their first d bytes is ordered on the word at d (cached per suffix for the
// group; large groups by byte radix steps, small ones by comparison), runs of equal words go
// on to d + 8, and the LCP of two neighbours falls out of the depth at which they split. The
// words that all members of a group share (homologous suffixes of near-copies share hundreds
// of bytes) are skipped in one pass over each member's bytes, not a round of keys per word.
// The groups are handed to the threads from a shared queue; large groups are split among them
// as well. Groups of two compare word by word.
//
// Long repeats: a group still tied 1024 bytes past the known prefix is
// left to a second stage, prefix doubling over the subset: a member x of a group at depth h
// is ordered by the rank of x + s, for the largest shift s <= h at which every member's shifted
// suffix is in the subset too (found from the subset's positions after x: with a subset of the
// suffixes that start with a range of keys, one lies close below h; with a sparse one, such as
// the starts of lines, it may lie far below), and without one by words of the text, compared
// past those all members share up to where the subset's next position would serve as a shift
// (at most doubling the depth). The LCP values are then computed in one pass over the subset
// in text order, the LCP of a suffix dropping by at most the distance to the previous one
// (with a depth limit: by comparison up to the limit). So with every suffix, or those that
// start with a range of keys, exact copies cost about m log^2 m in the subset size m rather
// than the square of their length. The second stage's rounds run right to left in the text (a
// group's shifted suffixes lie to its right, so copies are often settled at once), on threads
// as owners of stretches of that order while that settles enough (what a pass leaves, when it
// is little, on one thread), then from a snapshot of the round before; the tables and the LCP
// pass run on threads. With `records`, suffixes equal up to and including a separator are
// finished there, in text order, as soon as a group's common prefix holds one: copies of
// lines never reach the second stage unless they are long.
//
// Memory: 8 bytes per suffix for the cached words, besides the caller's arrays; when the
// second stage runs, also n/8 + n/32 bytes (a bit vector of the subset over the text and its
// counts), sizeof(Pos) per suffix (the ranks), and the lists of tied groups: 40 bytes per
// group (those deferred, then those still tied after a round and the ones being refined, two
// lists at a time), and in a round from a snapshot 2 sizeof(Pos) per member whose rank
// changes. On exact copies, where every pair of suffixes is such a group, that is the most.
#ifndef STRMINE_DEEP_SHALLOW_SUBSET_SORT_H
#define STRMINE_DEEP_SHALLOW_SUBSET_SORT_H

#include <cstddef>
#include <cstdint>

namespace deep_shallow {

struct SubsetSortSettings {
  int threads = 1;       // threads to use
  int64_t depth = 0;     // > 0: order the suffixes on their first `depth` bytes only (equal
                         // there: any order), and cap every LCP value at depth
  int64_t known = 0;     // every suffix given shares at least its first `known` bytes
  bool records = false;  // order suffixes equal up to and including a separator by position
                         // instead (the order of what lies in the text's strings)
  int64_t serial_rest = int64_t(1) << 15;  // deferred members left by a pass on threads below
                                           // which one thread finishes the round (a pass has
                                           // fixed costs of a few ms)
};

// Sorts the `count` suffixes of t that start at the positions in p (each < n) into plain byte
// order of the suffixes. t holds n bytes and the terminator t[n] == 0, which is smaller than
// every other byte and appears nowhere else; t is readable (zero) up to t[n + 64]. The text's
// strings are separated by byte 1. When lcp is not null it receives count values: lcp[0] = 0
// and lcp[i] = the common prefix length of the suffixes at p[i - 1] and p[i], stopped before
// the first byte 1 (a separator ends the common prefix: "ab\1x" and "ab\1y" have 2). Returns
// false when memory runs out (nothing thrown); p and lcp are then in no particular state.
//
// Instantiated for Pos and Lcp each uint32_t or uint64_t.
template <class Pos, class Lcp>
bool sort_suffix_subset(const unsigned char* t, uint64_t n, Pos* p, size_t count, Lcp* lcp,
                        const SubsetSortSettings& settings);

}  // namespace deep_shallow

#endif
