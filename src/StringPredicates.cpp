/*
 * Tests a string's per-database frequencies against the optional ratio limits, once the header's
 * inline range check has passed. The constructor stores the limits and runs the whole check on a
 * single occurrence in each database, so that later queries only read a table. A negative limit
 * turns its test off, and the first failing test rejects the string.
 */
#include "StringPredicates.h"

#include <cmath>

StringPredicates::StringPredicates(const std::vector<FrequencyRange>& ranges, double support,
                                   double growth, double entropy,
                                   const std::vector<long long>& units)
    : support_(support),
      growth_(growth),
      entropy_(entropy),
      plain_(support < 0 && growth < 0 && entropy < 0),
      units_(units) {
  for (const FrequencyRange& r : ranges) {
    lo_.push_back(r.min);
    hi_.push_back(r.max);
  }
  units_.resize(ranges.size(), 0);
  const int m = databases();
  std::vector<long long> freq(static_cast<size_t>(m));
  // Must follow the filling of lo_, hi_ and units_, which passes() reads.
  for (int d = 0; d < m; ++d) {
    for (int e = 0; e < m; ++e) freq[static_cast<size_t>(e)] = e == d ? 1 : 0;
    once_in_.push_back(passes(freq.data()));
  }
}

double StringPredicates::support(const long long* freq, int d) const {
  const long long units = units_[static_cast<size_t>(d)];
  return units > 0 ? static_cast<double>(freq[d]) / static_cast<double>(units) : 0.0;
}

bool StringPredicates::passes_ratios(const long long* freq) const {
  const int m = databases();
  // Decimal fractions such as 0.3 are not exact in binary: a relative tolerance keeps a
  // support of exactly RHO from failing by rounding.
  const double kTol = 1e-9;
  if (support_ >= 0) {
    bool any = false;
    for (int d = 0; d < m && !any; ++d) any = support(freq, d) >= support_ * (1 - kTol);
    if (!any) return false;
  }
  if (growth_ >= 0) {
    const double s1 = support(freq, 0), s2 = support(freq, 1);
    // With s2 zero the ratio has no value, and the string is kept.
    if (s2 > 0 && s1 < growth_ * s2 * (1 - kTol)) return false;
  }
  if (entropy_ >= 0) {
    double sum = 0;
    for (int d = 0; d < m; ++d) sum += support(freq, d);
    double h = 0;
    for (int d = 0; d < m; ++d) {
      const double p = support(freq, d) / sum;
      if (p > 0) h -= p * std::log(p);
    }
    // Scales to 0..1: supports 0.5 and 0.5 give ln 2 / ln 2 = 1.
    h /= std::log(static_cast<double>(m));
    // The tolerance is absolute here, so it still works for a bound of 0.
    if (h > entropy_ + kTol) return false;
  }
  return true;
}
