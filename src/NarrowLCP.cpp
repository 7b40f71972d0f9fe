#include "NarrowLCP.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "CommonPrefix.h"
#include "HugePages.h"
#include "ParallelFor.h"

namespace {

// Blocks of text positions: the predecessor of each position of a block (one suffix array
// entry each) is held at a time, an eighth of the suffix array's size on large texts.
constexpr int kBlocks = 8;
// Positions per piece of a block's work: the pieces balance over the workers (a multiple of
// the groups of positions).
constexpr size_t kPiece = size_t{1} << 12;

}  // namespace

NarrowLCP::NarrowLCP(const int32_t* SA, const unsigned char* t, TextPos n, int threads, int width,
                     int blocks, int cap)
    : SA_(SA), n_(n) {
  make(SA, t, threads, width, blocks, cap);
}

NarrowLCP::NarrowLCP(const int64_t* SA, const unsigned char* t, TextPos n, int threads, int width,
                     int blocks, int cap)
    : SA64_(SA), n_(n) {
  make(SA, t, threads, width, blocks, cap);
}

template <class Index>
void NarrowLCP::make(const Index* SA, const unsigned char* t, int threads, int width, int blocks,
                     int cap) {
  if (cap > 0) {
    build_capped(SA, t, cap, threads);
  } else {
    build(SA, t, threads, width, blocks);
  }
}

template <class Index>
void NarrowLCP::build(const Index* SA, const unsigned char* t, int threads, int width, int blocks) {
  using Unsigned = std::make_unsigned_t<Index>;
  const size_t count = static_cast<size_t>(n_);
  const Index n = static_cast<Index>(n_);
  if (blocks <= 0) blocks = count >= (size_t{1} << 20) ? kBlocks : 1;
  // Blocks of whole pieces, so that no two pieces share a group of positions.
  const size_t block = ((count + blocks - 1) / blocks + kPiece - 1) / kPiece * kPiece;
  std::unique_ptr<Index[]> phi;
  unsigned char* data = nullptr;
  try {
    phi.reset(new Index[block]);
    base_.assign((count >> kGroupShift) + 2, 0);
    const size_t pieces_per_block = (block + kPiece - 1) / kPiece;
    std::vector<std::vector<uint32_t>> piece_values(pieces_per_block);
    std::vector<std::vector<std::pair<TextPos, TextPos>>> piece_huge(pieces_per_block);
    Index carry = 0;  // a lower bound of the common prefix at the next block's first position
    for (int b = 0; b < blocks; ++b) {
      const Index lo = static_cast<Index>(std::min(count, b * block));
      const Index hi = static_cast<Index>(std::min(count, (b + 1) * block));
      if (lo >= hi) break;
      // The predecessor in rank order of each position of the block (-1 for the first rank).
      const size_t rank_pieces = (count + kPiece - 1) / kPiece;
      parallel_for(
          rank_pieces,
          [&](size_t i, int) {
            const Index r1 = static_cast<Index>(std::min(count, (i + 1) * kPiece));
            for (Index r = static_cast<Index>(i * kPiece); r < r1; ++r) {
              const Unsigned off = static_cast<Unsigned>(SA[r] - lo);
              if (off < static_cast<Unsigned>(hi - lo)) phi[off] = r > 0 ? SA[r - 1] : -1;
            }
          },
          threads);
      // The values in text order, in place of the predecessors: the common prefix at p + 1 is
      // at least that at p minus one. Each run of positions starts from what it knows: from 0,
      // or for the block's first run from where the last block ended. A run that starts from 0
      // may compare through a repeat as long as the text, so there are few runs (a couple per
      // thread): on a text of long repeats, starting anew at every piece of the block would
      // cost its length for each piece.
      const size_t pieces = (static_cast<size_t>(hi - lo) + kPiece - 1) / kPiece;
      const size_t runs = std::min(pieces, static_cast<size_t>(threads > 1 ? 2 * threads : 1));
      const Index from_last = carry;
      Index last = 0;
      parallel_for(
          runs,
          [&](size_t i, int) {
            const Index p0 = lo + static_cast<Index>(pieces * i / runs * kPiece);
            const Index p1 =
                std::min(hi, lo + static_cast<Index>(pieces * (i + 1) / runs * kPiece));
            Index h = i == 0 ? from_last : 0;
            for (Index p = p0; p < p1; ++p) {
              if (p + 16 < p1) {
                const Index q16 = phi[p + 16 - lo];
                if (q16 >= 0) __builtin_prefetch(t + q16);
              }
              const Index q = phi[p - lo];
              if (q < 0) {
                phi[p - lo] = 0;
                h = 0;
                continue;
              }
              h = common_prefix<true>(t + q, t + p, h, static_cast<Index>(n - (q > p ? q : p)));
              phi[p - lo] = h;
              if (h > 0) --h;
            }
            if (i + 1 == runs) last = h;
          },
          threads);
      carry = last;
      if (b == 0) {
        // The width: two bytes when the values of the first block kept aside at one byte
        // would take more than the second byte.
        size_t large = 0;
        for (Index p = lo; p < hi; ++p) large += phi[p - lo] >= 255;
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
            const Index p0 = lo + static_cast<Index>(i * kPiece);
            const Index p1 = std::min(hi, static_cast<Index>(p0 + static_cast<Index>(kPiece)));
            std::vector<uint32_t>& values = piece_values[i];
            values.clear();
            for (Index p = p0; p < p1; ++p) {
              const Index v = phi[p - lo];
              unsigned s = static_cast<unsigned>(v);
              if (static_cast<Unsigned>(v) >= mark_) {
                if (static_cast<uint64_t>(v) >= kHuge) {
                  values.push_back(kHuge);
                  piece_huge[i].emplace_back(p, v);
                } else {
                  values.push_back(static_cast<uint32_t>(v));
                }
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
        std::vector<uint32_t>().swap(piece_values[i]);
        huge_.insert(huge_.end(), piece_huge[i].begin(), piece_huge[i].end());
        piece_huge[i].clear();
      }
    }
    if (aside_.size() > UINT32_MAX) {
      // More values aside than 32-bit counts hold.
      wide_base_.assign(base_.begin(), base_.end());
      std::vector<uint32_t>().swap(base_);
      for (size_t g = 1; g < wide_base_.size(); ++g) wide_base_[g] += wide_base_[g - 1];
    }
  } catch (const std::bad_alloc&) {
    free(data);
    aside_.clear();
    huge_.clear();
    return;
  }
  for (size_t g = 1; g < base_.size(); ++g) base_[g] += base_[g - 1];
  aside_.shrink_to_fit();
  huge_.shrink_to_fit();
  data_ = data;
}

template <class Index>
void NarrowLCP::build_capped(const Index* SA, const unsigned char* t, int cap, int threads) {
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
  const Index n = static_cast<Index>(n_);
  const size_t pieces = (count + kPiece - 1) / kPiece;
  parallel_for(
      pieces,
      [&](size_t i, int) {
        const Index k1 = static_cast<Index>(std::min(count, (i + 1) * kPiece));
        for (Index k = static_cast<Index>(i * kPiece); k < k1; ++k) {
          if (k + 16 < k1) __builtin_prefetch(t + SA[k + 16]);
          Index v = 0;
          if (k > 0) {
            const Index p = SA[k - 1], q = SA[k];
            // Neither suffix is compared past the text's end: the one that starts later ends
            // first.
            const Index room = n - (p > q ? p : q);
            v = common_prefix<true>(t + p, t + q, Index{0}, room < cap ? room : Index{cap});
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

NarrowLCP::NarrowLCP(const int64_t* values, TextPos first, TextPos n)
    : n_(n), ranked_(values), first_(first) {}

NarrowLCP::NarrowLCP(const uint32_t* values, TextPos first, TextPos n)
    : n_(n), ranked32_(values), first_(first) {}

NarrowLCP::~NarrowLCP() {
  free(data_);
}

size_t NarrowLCP::aside_before(TextPos p) const {
  const size_t g = static_cast<size_t>(p) >> kGroupShift;
  size_t c = base_.empty() ? wide_base_[g] : base_[g];
  for (TextPos i = static_cast<TextPos>(g << kGroupShift); i < p; ++i) c += stored(i) == mark_;
  return c;
}

TextPos NarrowLCP::huge_value(TextPos p) const {
  const auto it =
      std::lower_bound(huge_.begin(), huge_.end(), p,
                       [](const std::pair<TextPos, TextPos>& e, TextPos q) { return e.first < q; });
  return it->second;
}
