// Exchangeable suffix-array constructor.
#ifndef STRMINE_CONSTRUCTSA_H
#define STRMINE_CONSTRUCTSA_H

class ConstructSA {
 public:
  virtual ~ConstructSA() {}
  // Returns the suffix array of text[0 .. length-1] (length suffixes, malloc'ed, owned by the
  // caller), or null when it cannot be built. When inverse is not null, the inverse array is
  // stored there as well (null when it cannot be allocated).
  virtual int* construct(unsigned char* text, int length, int** inverse) = 0;
};

#endif
