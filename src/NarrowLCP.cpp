#include "NarrowLCP.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "HugePages.h"
#include "LCPlinear.h"
#include "ParallelFor.h"

namespace {

// Narrows wide[0 .. entries) in place into entries of type T, in rank order: entry k is written
// after int k has been read, and the ints still to be read (k' > k) lie at bytes 4k' >= k *
// sizeof(T) + sizeof(T). Values of mark or more (and -1) go to aside, in rank order.
template <class T>
void narrow(int* wide, size_t entries, unsigned mark, int32_t* aside) {
  T* out = reinterpret_cast<T*>(wide);
  for (size_t k = 0; k < entries; ++k) {
    const int v = wide[k];
    if (static_cast<unsigned>(v) >= mark) {
      *aside++ = v;
      out[k] = static_cast<T>(mark);
    } else {
      out[k] = static_cast<T>(v);
    }
  }
}

}  // namespace

NarrowLCP::NarrowLCP(const int* SA, const unsigned char* t, int n, int threads, int width_asked) {
  const size_t entries = static_cast<size_t>(n) + 1;
  int* wide = static_cast<int*>(malloc(entries * sizeof(int)));
  if (!wide) return;
  advise_huge_pages(wide, entries * sizeof(int));
  if (!LCPlinear(const_cast<int*>(SA), const_cast<unsigned char*>(t), n, threads)
           .constructDB(wide)) {
    free(wide);
    return;
  }
  try {
    // The values kept aside at each width, counted per block first: the width is then chosen
    // and the array of values kept aside made once.
    const size_t blocks = (entries >> kBlockShift) + 1;
    std::vector<uint32_t> one(blocks + 1, 0), two(blocks + 1, 0);
    parallel_for(
        blocks,
        [&](size_t b, int) {
          const size_t lo = b << kBlockShift;
          const size_t hi = std::min(entries, (b + 1) << kBlockShift);
          uint32_t c1 = 0, c2 = 0;
          for (size_t k = lo; k < hi; ++k) {
            const unsigned v = static_cast<unsigned>(wide[k]);
            c1 += v >= 255;
            c2 += v >= 65535;
          }
          one[b + 1] = c1;
          two[b + 1] = c2;
        },
        threads);
    for (size_t b = 0; b < blocks; ++b) {
      one[b + 1] += one[b];
      two[b + 1] += two[b];
    }
    const double bytes1 = static_cast<double>(entries) + 4.0 * one[blocks];
    const double bytes2 = 2.0 * static_cast<double>(entries) + 4.0 * two[blocks];
    two_ = width_asked == 2 || (width_asked == 0 && bytes2 < bytes1);
    mark_ = two_ ? 65535 : 255;
    block_aside_.swap(two_ ? two : one);
    aside_.resize(block_aside_[blocks]);
  } catch (const std::bad_alloc&) {
    free(wide);
    return;
  }
  if (two_) {
    narrow<uint16_t>(wide, entries, mark_, aside_.data());
  } else {
    narrow<unsigned char>(wide, entries, mark_, aside_.data());
  }
  void* shrunk = realloc(wide, entries * (two_ ? 2 : 1));
  data_ = static_cast<unsigned char*>(shrunk ? shrunk : wide);
  entries_ = static_cast<int>(entries);
}

NarrowLCP::~NarrowLCP() {
  free(data_);
}

size_t NarrowLCP::aside_before(int k) const {
  const size_t b = static_cast<size_t>(k) >> kBlockShift;
  size_t c = block_aside_[b];
  for (int i = static_cast<int>(b << kBlockShift); i < k; ++i) c += stored(i) == mark_;
  return c;
}
