// What a string's frequencies must pass to be written: a range per database, and optionally a
// least support, a growth rate and an entropy bound.
#ifndef STRMINE_STRINGPREDICATES_H
#define STRMINE_STRINGPREDICATES_H

#include <vector>

#include "MiningOptions.h"

class StringPredicates {
 public:
  // ranges: one per database. support, growth, entropy: negative when not asked. units: the
  // units (strings, or files) of each database, which supports are fractions of.
  StringPredicates(const std::vector<FrequencyRange>& ranges, double support, double growth,
                   double entropy, const std::vector<long long>& units);

  int databases() const { return static_cast<int>(lo_.size()); }

  // freq: one frequency per database.
  bool passes(const long long* freq) const {
    const int m = databases();
    for (int d = 0; d < m; ++d) {
      if (freq[d] < lo_[static_cast<size_t>(d)] || freq[d] > hi_[static_cast<size_t>(d)])
        return false;
    }
    return plain_ || passes_ratios(freq);
  }

  // Whether a string that occurs once, in database d, passes: its frequencies are 1 in d and 0
  // elsewhere.
  bool once_in_passes(int d) const { return once_in_[static_cast<size_t>(d)]; }

 private:
  bool passes_ratios(const long long* freq) const;
  double support(const long long* freq, int d) const;

  std::vector<long long> lo_, hi_;
  double support_, growth_, entropy_;
  bool plain_;  // ranges only
  std::vector<long long> units_;
  std::vector<bool> once_in_;
};

#endif
