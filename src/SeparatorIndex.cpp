#include "SeparatorIndex.h"

#include <algorithm>
#include <cstring>

int SeparatorIndex::next(int p) const {
  std::call_once(built_, [this] { build(); });
  const auto it = std::lower_bound(ends_.begin(), ends_.end(), p);
  return it == ends_.end() ? length_ : *it;
}

void SeparatorIndex::build() const {
  std::vector<int> ends;
  const unsigned char* p = t_;
  const unsigned char* const end = t_ + length_;
  while (p < end) {
    const void* sep = memchr(p, 1, static_cast<size_t>(end - p));
    if (!sep) break;
    p = static_cast<const unsigned char*>(sep);
    ends.push_back(static_cast<int>(p - t_));
    ++p;
  }
  ends_.swap(ends);
}
