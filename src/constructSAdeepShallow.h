// Suffix-array constructor backed by the deep-shallow suffix sorter.
#ifndef STRMINE_CONSTRUCTSADEEPSHALLOW_H
#define STRMINE_CONSTRUCTSADEEPSHALLOW_H

#include "constructSA.h"
#include "deep_shallow/ds_ssort.h"

class ConstructSAdeepShallow : public ConstructSA {
 public:
  // The most suffixes (text bytes, the terminator's included) the sorter takes.
  static constexpr long long kMaxSuffixes = DS_MAX_TEXT_SIZE;

  // Sorts with the sorter's settings (as init_ds_ssort made them) on their threads.
  explicit ConstructSAdeepShallow(const DsSettings& settings) : settings_(settings) {}
  // Sorts with the mining program's settings on up to `threads` threads; with depth_limit > 0
  // the suffixes are sorted on their first depth_limit bytes only (DsSettings::Depth_limit).
  explicit ConstructSAdeepShallow(int threads, int depth_limit = 0) {
    settings_.threads = threads;
    settings_.Depth_limit = depth_limit;
  }

  // text must be followed by the overshoot of the settings (the value init_ds_ssort returned)
  // of writable bytes, which are overwritten with zeros. Returns null when memory runs out, for
  // the suffix array or inside the sorter (which then writes the reason to standard error).
  int* construct(unsigned char* text, int length, int** inverse) override;

 private:
  DsSettings settings_;
};

#endif
