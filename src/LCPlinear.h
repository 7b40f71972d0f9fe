// LCP array of a suffix array in linear time, without an inverse suffix array.
#ifndef STRMINE_LCPLINEAR_H
#define STRMINE_LCPLINEAR_H

class LCPlinear {
 public:
  // SA: the suffix array of text[0 .. l-1] (l >= 1 suffixes, unsigned byte order, a proper
  // prefix first). Neither array is copied or written; both must outlive the calls.
  // The arrays are built on up to `threads` threads.
  LCPlinear(int* SA, unsigned char* t, int l, int threads)
      : SA(SA), text(t), length(l), threads(threads) {}

  // l + 1 entries: -1, then for every rank k >= 1 the common prefix length of the suffixes of
  // ranks k-1 and k, where a common prefix stops before any byte of value 1 (the separator of
  // the database text), then -1. Null, after a message on standard error, when the array
  // cannot be allocated. The caller releases the array with delete[].
  int* constructDB();

  // l entries: -1, then the plain common prefix lengths. Null when it cannot be allocated.
  int* construct();

 private:
  int* SA;
  unsigned char* text;
  int length;
  int threads;
};

#endif
