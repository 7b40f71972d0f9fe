/*
 * Answers where the next separator lies by binary search in a sorted list, which the first call to
 * next() fills with one memchr pass. Whether the 32-bit or the 64-bit list is used depends on
 * length_ alone, so build() and next() choose the same one.
 */
#include "SeparatorIndex.h"

#include <algorithm>
#include <cstring>

namespace {

template <class End>
TextPos next_in(const std::vector<End>& ends, TextPos p, TextPos length) {
  const auto it = std::lower_bound(ends.begin(), ends.end(), static_cast<End>(p));
  return it == ends.end() ? length : static_cast<TextPos>(*it);
}

}  // namespace

TextPos SeparatorIndex::next(TextPos p) const {
  // Threads that arrive during the build wait here, and its writes are visible to them afterwards.
  std::call_once(built_, [this] { build(); });
  return length_ <= static_cast<TextPos>(UINT32_MAX) ? next_in(ends_, p, length_)
                                                     : next_in(wide_ends_, p, length_);
}

template <class End>
void SeparatorIndex::collect(const unsigned char* t, TextPos length, std::vector<End>* out) {
  std::vector<End> ends;
  const unsigned char* p = t;
  const unsigned char* const end = t + length;
  while (p < end) {
    const void* sep = memchr(p, 1, static_cast<size_t>(end - p));
    if (!sep) break;
    p = static_cast<const unsigned char*>(sep);
    ends.push_back(static_cast<End>(p - t));
    ++p;
  }
  out->swap(ends);
}

void SeparatorIndex::build() const {
  if (length_ <= static_cast<TextPos>(UINT32_MAX)) {
    collect(t_, length_, &ends_);
  } else {
    collect(t_, length_, &wide_ends_);
  }
}
