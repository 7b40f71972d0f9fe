// The LCP array of a suffix array that is sorted on a bounded prefix of its suffixes only,
// with every value capped at that bound.
#ifndef STRMINE_CAPPEDLCP_H
#define STRMINE_CAPPEDLCP_H

// SA: length suffixes of text[0 .. length-1] in the order of their first cap bytes (cap >= 1;
// suffixes equal on cap bytes in any order, a proper prefix before its extensions);
// text[length-1] is a byte 0. Returns length + 1 entries in the layout of
// LCPlinear::constructDB: -1, then for every rank k >= 1 the common prefix length of the
// suffixes of ranks k-1 and k, stopped before any byte 1 and capped at cap, then -1.
//
// In such an order the LCP intervals of every depth below cap, each with its ranks, are those
// of the fully sorted suffix array, whose capped values these are wherever the two orders
// hold the same suffixes. The values are found by comparing neighbours directly, at most cap
// bytes each, on up to `threads` threads: the linear construction's bound (the common prefix at
// position i + 1 is at least that at i less one) holds only for a full sort, and fails after
// two suffixes that agree on all cap bytes. Throws std::bad_alloc when the array cannot be
// allocated; the caller releases it with delete[].
int* capped_lcp_db(const int* SA, const unsigned char* text, int length, int cap, int threads);

// The same values, for cap <= 255, one byte each, into LCP[1 .. length-1] (the caller's array
// of length + 1 bytes, whose two ends it sets itself).
void capped_lcp_db_bytes(const int* SA, const unsigned char* text, int length, int cap, int threads,
                         unsigned char* LCP);

#endif
