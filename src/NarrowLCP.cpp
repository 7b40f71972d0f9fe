#include "NarrowLCP.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "CommonPrefix.h"
#include "HugePages.h"
#include "ParallelFor.h"

namespace {

// Blocks of text positions: the predecessor of each position of a block (four bytes each) is
// held at a time, an eighth of the suffix array's size on large texts.
constexpr int kBlocks = 8;
// Positions per piece of a block's work: the pieces balance over the workers (a multiple of
// the groups of positions).
constexpr size_t kPiece = size_t{1} << 12;

}  // namespace

NarrowLCP::NarrowLCP(const int* SA, const unsigned char* t, int n, int threads, int width,
                     int blocks, int cap)
    : SA_(SA), n_(n) {
  const size_t count = static_cast<size_t>(n);
  if (cap > 0) {
    build_capped(t, cap, threads);
    return;
  }
  if (blocks <= 0) blocks = n >= (1 << 20) ? kBlocks : 1;
  // Blocks of whole pieces, so that no two pieces share a group of positions.
  const size_t block = ((count + blocks - 1) / blocks + kPiece - 1) / kPiece * kPiece;
  std::unique_ptr<int[]> phi;
  unsigned char* data = nullptr;
  try {
    phi.reset(new int[block]);
    base_.assign((count >> kGroupShift) + 2, 0);
    const size_t pieces_per_block = (block + kPiece - 1) / kPiece;
    std::vector<uint32_t> piece_aside(pieces_per_block + 1);
    std::vector<std::vector<int32_t>> piece_values(pieces_per_block);
    for (int b = 0; b < blocks; ++b) {
      const int lo = static_cast<int>(std::min(count, b * block));
      const int hi = static_cast<int>(std::min(count, (b + 1) * block));
      if (lo >= hi) break;
      // The predecessor in rank order of each position of the block (-1 for the first rank).
      const size_t rank_pieces = (count + kPiece - 1) / kPiece;
      parallel_for(
          rank_pieces,
          [&](size_t i, int) {
            const int r1 = static_cast<int>(std::min(count, (i + 1) * kPiece));
            for (int r = static_cast<int>(i * kPiece); r < r1; ++r) {
              const unsigned off = static_cast<unsigned>(SA[r] - lo);
              if (off < static_cast<unsigned>(hi - lo)) phi[off] = r > 0 ? SA[r - 1] : -1;
            }
          },
          threads);
      // The values in text order, in place of the predecessors: the common prefix at p + 1 is
      // at least that at p minus one. Each piece starts from 0.
      const size_t pieces = (static_cast<size_t>(hi - lo) + kPiece - 1) / kPiece;
      parallel_for(
          pieces,
          [&](size_t i, int) {
            const int p0 = lo + static_cast<int>(i * kPiece);
            const int p1 = std::min(hi, p0 + static_cast<int>(kPiece));
            int h = 0;
            for (int p = p0; p < p1; ++p) {
              if (p + 16 < p1) {
                const int q16 = phi[p + 16 - lo];
                if (q16 >= 0) __builtin_prefetch(t + q16);
              }
              const int q = phi[p - lo];
              if (q < 0) {
                phi[p - lo] = 0;
                h = 0;
                continue;
              }
              h = common_prefix<true>(t + q, t + p, h, n - (q > p ? q : p));
              phi[p - lo] = h;
              if (h > 0) --h;
            }
          },
          threads);
      if (b == 0) {
        // The width: two bytes when the values of the first block kept aside at one byte
        // would take more than the second byte.
        size_t large = 0;
        for (int p = lo; p < hi; ++p) large += phi[p - lo] >= 255;
        two_ = width == 2 || (width == 0 && 4 * large > static_cast<size_t>(hi - lo));
        mark_ = two_ ? 65535 : 255;
        data = static_cast<unsigned char*>(malloc(count * (two_ ? 2 : 1)));
        if (!data) throw std::bad_alloc();
        advise_huge_pages(data, count * (two_ ? 2 : 1));
      }
      // Narrowed into the entries, the large values in order.
      parallel_for(
          pieces,
          [&](size_t i, int) {
            const int p0 = lo + static_cast<int>(i * kPiece);
            const int p1 = std::min(hi, p0 + static_cast<int>(kPiece));
            std::vector<int32_t>& values = piece_values[i];
            values.clear();
            for (int p = p0; p < p1; ++p) {
              const int v = phi[p - lo];
              unsigned s = static_cast<unsigned>(v);
              if (s >= mark_) {
                values.push_back(v);
                s = mark_;
              }
              if (two_) {
                reinterpret_cast<uint16_t*>(data)[p] = static_cast<uint16_t>(s);
              } else {
                data[p] = static_cast<unsigned char>(s);
              }
              if (s == mark_) ++base_[(static_cast<size_t>(p) >> kGroupShift) + 1];
            }
          },
          threads);
      for (size_t i = 0; i < pieces; ++i) {
        aside_.insert(aside_.end(), piece_values[i].begin(), piece_values[i].end());
        std::vector<int32_t>().swap(piece_values[i]);
      }
    }
  } catch (const std::bad_alloc&) {
    free(data);
    aside_.clear();
    return;
  }
  for (size_t g = 1; g < base_.size(); ++g) base_[g] += base_[g - 1];
  aside_.shrink_to_fit();
  data_ = data;
}

void NarrowLCP::build_capped(const unsigned char* t, int cap, int threads) {
  const size_t count = static_cast<size_t>(n_);
  two_ = cap >= 255;
  mark_ = two_ ? 65535 : 255;
  if (cap >= 65535) cap = 65534;  // a sort that deep is a full sort in practice; see below
  unsigned char* data = static_cast<unsigned char*>(malloc(count * (two_ ? 2 : 1)));
  if (!data) return;
  try {
    base_.assign((count >> kGroupShift) + 2, 0);
  } catch (const std::bad_alloc&) {
    free(data);
    return;
  }
  advise_huge_pages(data, count * (two_ ? 2 : 1));
  const int* SA = SA_;
  const int n = n_;
  const size_t pieces = (count + kPiece - 1) / kPiece;
  parallel_for(
      pieces,
      [&](size_t i, int) {
        const int k1 = static_cast<int>(std::min(count, (i + 1) * kPiece));
        for (int k = static_cast<int>(i * kPiece); k < k1; ++k) {
          if (k + 16 < k1) __builtin_prefetch(t + SA[k + 16]);
          int v = 0;
          if (k > 0) {
            const int p = SA[k - 1], q = SA[k];
            // Neither suffix is compared past the text's end: the one that starts later ends
            // first.
            const int room = n - (p > q ? p : q);
            v = common_prefix<true>(t + p, t + q, 0, room < cap ? room : cap);
          }
          if (two_) {
            reinterpret_cast<uint16_t*>(data)[SA[k]] = static_cast<uint16_t>(v);
          } else {
            data[SA[k]] = static_cast<unsigned char>(v);
          }
        }
      },
      threads);
  data_ = data;
}

NarrowLCP::NarrowLCP(const int* values, int first, int count, int n)
    : n_(n), ranked_(values), first_(first) {
  (void)count;
}

NarrowLCP::~NarrowLCP() {
  free(data_);
}

size_t NarrowLCP::aside_before(int p) const {
  const size_t g = static_cast<size_t>(p) >> kGroupShift;
  size_t c = base_[g];
  for (int i = static_cast<int>(g << kGroupShift); i < p; ++i) c += stored(i) == mark_;
  return c;
}
