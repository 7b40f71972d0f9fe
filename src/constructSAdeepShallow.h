// Suffix-array constructor backed by the deep-shallow suffix sorter.
#ifndef STRMINE_CONSTRUCTSADEEPSHALLOW_H
#define STRMINE_CONSTRUCTSADEEPSHALLOW_H

#include "constructSA.h"

class ConstructSAdeepShallow : public ConstructSA {
 public:
  // Sorts on up to `threads` threads; with depth_limit > 0 the suffixes are sorted on their
  // first depth_limit bytes only (see DsSettings::Depth_limit).
  explicit ConstructSAdeepShallow(int threads, int depth_limit = 0)
      : threads_(threads), depth_limit_(depth_limit) {}

  // text must be followed by the sorter's overshoot (the value init_ds_ssort returned) of
  // writable bytes, which are overwritten with zeros. Returns null when memory runs out, for
  // the suffix array or inside the sorter (which then writes the reason to standard error).
  int* construct(unsigned char* text, int length, int** inverse) override;

 private:
  int threads_;
  int depth_limit_;
};

#endif
