#include "SuffixPartitions.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "CommonPrefix.h"
#include "FindBytes.h"
#include "HugePages.h"
#include "ParallelFor.h"
#include "ShallowCounts.h"
#include "deep_shallow/subset_sort.h"

namespace {

// The most keys: the buckets of the prefix.
constexpr uint64_t kMaxKeys = uint64_t{1} << 20;
// The longest prefix.
constexpr int kMaxPrefix = 32;

// The common prefix of the suffixes at a and b of a text of n suffixes (terminator included),
// stopped before any byte 1, at most cap bytes (0: no cap).
TextPos suffix_lcp(const unsigned char* t, TextPos n, TextPos a, TextPos b, int cap) {
  const TextPos room = n - std::max(a, b);
  TextPos lim = cap > 0 && cap < room ? cap : room;
  // common_prefix counts in int: longer common prefixes go on in steps.
  TextPos h = 0;
  for (;;) {
    const int step = static_cast<int>(std::min<TextPos>(lim - h, 1 << 30));
    const int got = common_prefix<true>(t + a + h, t + b + h, 0, step);
    h += got;
    if (got < step || h >= lim) return h;
  }
}

// The longest run of bytes other than 1 in t[0, length), on threads.
TextPos longest_string(const unsigned char* t, TextPos length, int threads) {
  const size_t blocks =
      static_cast<size_t>(workers_for(static_cast<size_t>(length >> 20) + 1, threads));
  // Per block: its first and last byte 1 (-1: none) and the longest run between two of them.
  std::vector<TextPos> first(blocks, -1), last(blocks, -1), inner(blocks, 0);
  parallel_for(
      blocks,
      [&](size_t b, int) {
        const TextPos lo =
            static_cast<TextPos>(block_begin(static_cast<size_t>(length), blocks, b));
        const TextPos hi =
            static_cast<TextPos>(block_begin(static_cast<size_t>(length), blocks, b + 1));
        for (TextPos p = lo; p < hi;) {
          const void* hit = memchr(t + p, 1, static_cast<size_t>(hi - p));
          if (!hit) break;
          const TextPos q = static_cast<const unsigned char*>(hit) - t;
          if (first[b] < 0)
            first[b] = q;
          else
            inner[b] = std::max(inner[b], q - last[b] - 1);
          last[b] = q;
          p = q + 1;
        }
      },
      threads);
  TextPos longest = 0, before = -1;
  for (size_t b = 0; b < blocks; ++b) {
    if (first[b] < 0) continue;
    longest = std::max({longest, first[b] - before - 1, inner[b]});
    before = last[b];
  }
  return std::max(longest, length - before - 1);
}

}  // namespace

SuffixPartitions::SuffixPartitions(const unsigned char* t, TextPos length, long long max_suffixes,
                                   int sorted_depth, int threads, int slice_index, int slice_count,
                                   int blocks)
    : t_(t),
      length_(length),
      max_suffixes_(std::max<long long>(max_suffixes, 1)),
      sorted_depth_(sorted_depth),
      threads_(std::max(threads, 1)) {
  const TextPos n = length + 1;
  blocks_ = blocks > 0 ? static_cast<int>(std::min<TextPos>(blocks, n))
                       : workers_for(static_cast<size_t>(length >> 16) + 1, threads_);
  narrow_lcp_ = lcp_fits_32(t, length, sorted_depth, threads_);
  positions_32_ = positions_fit_32(length);
  const std::array<bool, 256> present = bytes_present(t, length, threads_);
  code_[0] = 0;
  code_[1] = 1;
  byte_[0] = 0;
  byte_[1] = 1;
  uint32_t next = 2;
  for (int c = 2; c < 256; ++c) {
    if (present[static_cast<size_t>(c)]) {
      byte_[next] = static_cast<unsigned char>(c);
      code_[c] = next++;
    }
  }
  radix_ = next;
  letters_ = next - 2;
  // The longest prefix whose keys fit: it depends on the bytes of the text alone.
  uint64_t keys = radix_;
  while (prefix_ < kMaxPrefix && keys * radix_ <= kMaxKeys) {
    keys *= radix_;
    ++prefix_;
  }
  scale_ = keys / radix_;
  std::vector<std::vector<uint64_t>> part(static_cast<size_t>(blocks_));
  parallel_for(
      static_cast<size_t>(blocks_),
      [&](size_t b, int) {
        std::vector<uint64_t>& c = part[b];
        c.assign(keys, 0);
        for_each_key(b, [&](TextPos, uint64_t key) {
          ++c[key];
          return true;
        });
      },
      threads_);
  std::vector<uint64_t> bucket(keys, 0);
  for (const auto& c : part)
    for (uint64_t k = 0; k < keys; ++k) bucket[k] += c[k];
  below_.assign(keys + 1, 0);
  for (uint64_t k = 0; k < keys; ++k) below_[k + 1] = below_[k] + bucket[k];
  // The slice: the keys whose suffixes are the slice_index-th of slice_count equal shares of
  // the ranks (a key's suffixes go with its first rank).
  uint64_t klo = 0, khi = keys;
  if (slice_count > 0) {
    const auto cut = [&](int i) {
      const uint64_t rank =
          static_cast<uint64_t>((static_cast<unsigned __int128>(n) * static_cast<unsigned>(i)) /
                                static_cast<unsigned>(slice_count));
      // The first key whose suffixes begin at or after rank.
      return static_cast<uint64_t>(std::lower_bound(below_.begin(), below_.end() - 1, rank) -
                                   below_.begin());
    };
    klo = slice_index > 1 ? cut(slice_index - 1) : 0;
    khi = slice_index < slice_count ? cut(slice_index) : keys;
    if (khi < klo) khi = klo;
  }
  // Consecutive buckets, as many as fit, make a partition; a bucket too large for one is cut
  // into sub-buckets, which are placed the same way.
  long long in_part = 0;
  TextPos rank = static_cast<TextPos>(below_[klo]);
  std::vector<SubBucket> subs;
  for (uint64_t k = klo; k < khi; ++k) {
    const long long c = static_cast<long long>(bucket[k]);
    if (c == 0) continue;
    subs.clear();
    split(k, std::string(), c, &subs);
    for (SubBucket& sub : subs) {
      if (key_begin_.empty()) {
        first_key_ = k;
      } else if (in_part + sub.count <= max_suffixes_) {
        in_part += sub.count;
        rank += sub.count;
        continue;
      }
      key_begin_.push_back(k);
      tail_begin_.push_back(std::move(sub.tail));
      begin_.push_back(rank);
      in_part = sub.count;
      rank += sub.count;
    }
    last_key_ = k;
  }
  if (key_begin_.empty()) return;  // an empty slice
  key_begin_.push_back(khi);
  tail_begin_.emplace_back();
  begin_.push_back(rank);
  // Where each block's suffixes of each partition go: block b's of partition j fill
  // [offset(j, b), offset(j, b + 1)) of the partition's suffixes, in text order.
  const size_t parts = key_begin_.size() - 1, row = static_cast<size_t>(blocks_) + 1;
  block_offset_.assign(parts * row, 0);
  parallel_for(
      static_cast<size_t>(blocks_),
      [&](size_t b, int) {
        const std::vector<uint64_t>& c = part[b];
        for (size_t j = 0; j < parts; ++j) {
          uint64_t sum = 0;
          for (uint64_t k = key_begin_[j]; k < key_begin_[j + 1]; ++k) sum += c[k];
          block_offset_[j * row + b + 1] = static_cast<TextPos>(sum);
        }
      },
      threads_);
  part.clear();
  for (size_t j = 0; j < parts; ++j)
    for (size_t b = 1; b < row; ++b) block_offset_[j * row + b] += block_offset_[j * row + b - 1];
  for (uint64_t k = klo; k-- > 0;) {
    if (bucket[k] > 0) {
      key_before_ = k;
      break;
    }
  }
  for (uint64_t k = khi; k < keys; ++k) {
    if (bucket[k] > 0) {
      key_after_ = k;
      break;
    }
  }
}

bool SuffixPartitions::positions_fit_32(TextPos length) {
  // The walk's ranks go up to the suffixes and one more.
  return length + 2 < TextPos{INT32_MAX};
}

void SuffixPartitions::split(uint64_t key, const std::string& tail, long long count,
                             std::vector<SubBucket>* out) const {
  const int depth = prefix_ + static_cast<int>(tail.size());
  if (count <= max_suffixes_ || depth >= kLongestCut) {
    out->push_back(SubBucket{tail, count});
    return;
  }
  // The suffixes that start with the sub-bucket's bytes are counted by their next e bytes
  // (radix_^e sub-keys, at most 2^16), found by a search of the text on threads: one pass
  // over the text per sub-bucket cut.
  int e = 1;
  uint64_t keys = radix_;
  while (depth + e < kLongestCut && keys * radix_ <= (uint64_t{1} << 16)) {
    keys *= radix_;
    ++e;
  }
  std::string pattern(static_cast<size_t>(depth), '\0');
  for (int i = 0; i < prefix_; ++i)
    pattern[static_cast<size_t>(i)] = static_cast<char>(byte_at(key, i));
  std::copy(tail.begin(), tail.end(), pattern.begin() + prefix_);
  const TextPos n = length_ + 1;
  const int workers = workers_for(static_cast<size_t>(n >> 16) + 1, threads_);
  std::vector<std::vector<uint64_t>> part(static_cast<size_t>(workers));
  parallel_for(
      static_cast<size_t>(workers),
      [&](size_t b, int) {
        std::vector<uint64_t>& c = part[b];
        c.assign(keys, 0);
        const TextPos lo = static_cast<TextPos>(block_begin(static_cast<size_t>(n), workers, b));
        const TextPos hi =
            static_cast<TextPos>(block_begin(static_cast<size_t>(n), workers, b + 1));
        // Occurrences that start in lo .. hi - 1.
        const unsigned char* from = t_ + lo;
        const unsigned char* end = t_ + std::min<TextPos>(hi + depth - 1, n);
        while (from < end) {
          const unsigned char* hit = find_bytes(from, end, pattern.data(), pattern.size());
          if (!hit) break;
          const TextPos p = hit - t_;
          uint64_t v = 0;
          for (int i = 0; i < e; ++i) {
            const TextPos q = p + depth + i;
            v = v * radix_ + (q <= length_ ? code_[t_[q]] : 0);
          }
          ++c[v];
          from = t_ + p + 1;
        }
      },
      workers);
  std::vector<uint64_t> sub(keys, 0);
  long long found = 0;
  for (const auto& c : part) {
    for (uint64_t v = 0; v < keys; ++v) sub[v] += c[v];
  }
  part.clear();
  std::string next = tail;
  next.resize(tail.size() + static_cast<size_t>(e));
  for (uint64_t v = 0; v < keys; ++v) {
    if (sub[v] == 0) continue;
    uint64_t x = v;
    for (int i = e; i-- > 0; x /= radix_)
      next[tail.size() + static_cast<size_t>(i)] = static_cast<char>(byte_[x % radix_]);
    found += static_cast<long long>(sub[v]);
    split(key, next, static_cast<long long>(sub[v]), out);
  }
  if (found != count) throw std::logic_error("sub-buckets of an unexpected size");
}

bool SuffixPartitions::lcp_fits_32(const unsigned char* t, TextPos length, int sorted_depth,
                                   int threads) {
  return length < TextPos{UINT32_MAX} || sorted_depth > 0 ||
         longest_string(t, length, threads) < TextPos{UINT32_MAX};
}

uint64_t SuffixPartitions::key_at(TextPos p) const {
  uint64_t key = 0;
  for (int i = 0; i < prefix_; ++i) {
    const TextPos q = p + i;
    key = key * radix_ + (q > length_ ? 0 : code_[t_[q]]);
  }
  return key;
}

uint64_t SuffixPartitions::word_of(uint64_t key) const {
  uint64_t w = 0;
  for (int i = 0; i < 8; ++i) w = w << 8 | (i < prefix_ ? byte_at(key, i) : 0);
  return w;
}

unsigned char SuffixPartitions::byte_at(uint64_t key, int i) const {
  for (int j = prefix_ - 1; j > i; --j) key /= radix_;
  return byte_[key % radix_];
}

TextPos SuffixPartitions::common_prefix_of(uint64_t a, uint64_t b) const {
  TextPos h = 0;
  while (h < prefix_ && byte_at(a, static_cast<int>(h)) == byte_at(b, static_cast<int>(h)) &&
         byte_at(a, static_cast<int>(h)) > 1)
    ++h;
  return sorted_depth_ > 0 ? std::min<TextPos>(h, sorted_depth_) : h;
}

uint64_t SuffixPartitions::suffixes_with(uint64_t key, int h) const {
  uint64_t span = 1;
  for (int j = h; j < prefix_; ++j) span *= radix_;
  const uint64_t lo = key / span * span;
  return below_[lo + span] - below_[lo];
}

size_t SuffixPartitions::table_entries() const {
  if (letters_ == 0) return 0;  // no strings but empty ones: no interval is deeper than 0
  size_t total = 0, level = 1;
  const size_t sigma = std::max<size_t>(letters_, 1);
  for (int h = 1; h < prefix_; ++h) {
    level *= sigma;
    total += level;
  }
  return total;
}

long long SuffixPartitions::largest() const {
  long long most = 0;
  for (size_t i = 0; i + 1 < begin_.size(); ++i)
    most = std::max<long long>(most, begin_[i + 1] - begin_[i]);
  return most;
}

std::vector<std::pair<TextPos, int>> SuffixPartitions::open_before(bool maximal) {
  std::vector<std::pair<TextPos, int>> open;
  if (key_begin_.empty() || key_before_ == UINT64_MAX) return open;
  const TextPos L = common_prefix_of(key_before_, first_key_);
  unsigned char s[kMaxPrefix];
  for (int i = 0; i < L; ++i) s[i] = byte_at(first_key_, i);
  // The interval of depth h that holds both sides is a node when its suffixes do not all go
  // on with one byte (the deepest always is: the two sides differ after it).
  open.emplace_back(0, -1);
  for (TextPos h = 1; h <= L; ++h) {
    if (h < L && suffixes_with(first_key_, static_cast<int>(h)) ==
                     suffixes_with(first_key_, static_cast<int>(h) + 1))
      continue;
    int lc = -1;
    if (maximal) {
      // The byte before every occurrence, if it is one and the same.
      const unsigned char* from = t_;
      const unsigned char* end = t_ + length_;
      int seen = -2;
      while (from < end) {
        const unsigned char* hit = find_bytes(from, end, s, static_cast<size_t>(h));
        if (!hit) break;
        const TextPos p = hit - t_;
        const int b = p == 0 || t_[p - 1] == 1 ? -1 : t_[p - 1];
        seen = seen == -2 || seen == b ? b : -1;
        if (seen == -1) break;
        from = t_ + p + 1;
      }
      lc = seen == -2 ? -1 : seen;
    }
    open.emplace_back(h, lc);
  }
  return open;
}

void SuffixPartitions::make(int i, HeldRanks* held) {
  const size_t at = static_cast<size_t>(i);
  const TextPos n = length_ + 1;
  held->begin = begin_[at];
  held->end = begin_[at + 1];
  held->first = held->begin > 0 ? held->begin - 1 : 0;
  held->first_unknown = i == 0 && held->begin > 0;
  const bool last = i + 1 == count();
  const bool ends_early = last && held->end < n;
  held->steps_end = ends_early ? held->end + 1 : last ? n + 1 : held->end;
  if (positions_32_) {
    held->SA.clear();
    make_as(at, ends_early, held, &held->SA32);
  } else {
    held->SA32.clear();
    make_as(at, ends_early, held, &held->SA);
  }
}

template <class Pos>
void SuffixPartitions::make_as(size_t at, bool ends_early, HeldRanks* held,
                               HeldRanks::Array<Pos>* positions) {
  const uint64_t klo = key_begin_[at], khi = key_begin_[at + 1];
  const TextPos n = length_ + 1;
  const size_t before = held->begin > 0 ? 1 : 0;
  const size_t size = static_cast<size_t>(held->end - held->begin);
  HeldRanks::Array<Pos>& SA = *positions;
  // One array for every partition, as large as the largest.
  const size_t most = static_cast<size_t>(largest()) + 2;
  if (SA.capacity() < most) {
    HeldRanks::Array<Pos>().swap(SA);
    SA.reserve(most);
    advise_huge_pages(SA.data(), most * sizeof(Pos));
  }
  SA.resize(before + size);
  if (before) SA[0] = static_cast<Pos>(held->first_unknown ? 0 : last_position_);
  // Each block of the text writes its suffixes of the partition at its place, in text order.
  const size_t row = static_cast<size_t>(blocks_) + 1;
  const TextPos* offset = block_offset_.data() + at * row;
  Pos* out = SA.data() + before;
  // A partition that starts or ends inside a bucket (cut by the bytes after its key): the
  // suffixes of the keys at its ends are told by those bytes, and each block's share is counted
  // first, in one more pass over the text.
  const std::string& tail_lo = tail_begin_[at];
  const std::string& tail_hi = tail_begin_[at + 1];
  const bool inside = !tail_lo.empty() || !tail_hi.empty();
  const auto member = [&](TextPos p, uint64_t key) {
    return at_or_after(p, key, klo, tail_lo) && !at_or_after(p, key, khi, tail_hi);
  };
  std::vector<TextPos> counted;
  if (inside) {
    counted.assign(row, 0);
    parallel_for(
        static_cast<size_t>(blocks_),
        [&](size_t b, int) {
          TextPos c = 0;
          for_each_key(b, [&](TextPos p, uint64_t key) {
            c += member(p, key);
            return true;
          });
          counted[b + 1] = c;
        },
        threads_);
    for (size_t b = 1; b < row; ++b) counted[b] += counted[b - 1];
    offset = counted.data();
  }
  // Whether the suffix at p belongs to the partition: its key in [klo, khi). Keys of up to 8
  // bytes compare as the big-endian word of their bytes (codes keep the bytes' order), which
  // is read straight from the text wherever 8 bytes are there; elsewhere by the rolling key.
  const uint64_t span = khi - klo;
  const bool by_word = prefix_ <= 8;
  const uint64_t word_lo = by_word ? word_of(klo) : 0,
                 word_span = by_word ? word_of(khi - 1) - word_lo : 0;
  const uint64_t mask = by_word ? ~uint64_t{0} << (64 - 8 * prefix_) : 0;
  const TextPos word_end = length_ - 7;  // 8 bytes from p, the terminator's included
  parallel_for(
      static_cast<size_t>(blocks_),
      [&](size_t b, int) {
        TextPos o = offset[b];
        const TextPos end = offset[b + 1];
        if (o == end) return;
        if (inside) {
          for_each_key(b, [&](TextPos p, uint64_t key) {
            out[o] = static_cast<Pos>(p);
            o += member(p, key);
            return o < end;
          });
        } else if (by_word) {
          // Locals, so that the stores through out are not taken to change them.
          const unsigned char* const t = t_;
          Pos* const into = out;
          const uint64_t lo = word_lo, within = word_span, m = mask;
          TextPos p = static_cast<TextPos>(
              block_begin(static_cast<size_t>(n), static_cast<size_t>(blocks_), b));
          const TextPos hi = static_cast<TextPos>(
              block_begin(static_cast<size_t>(n), static_cast<size_t>(blocks_), b + 1));
          for (const TextPos stop = std::min(hi, word_end); p < stop && o < end; ++p) {
            uint64_t w;
            memcpy(&w, t + p, sizeof w);
            into[o] = static_cast<Pos>(p);
            o += (__builtin_bswap64(w) & m) - lo <= within;
          }
          for (; p < hi && o < end; ++p) {
            into[o] = static_cast<Pos>(p);
            o += key_at(p) - klo < span;
          }
        } else {
          for_each_key(b, [&](TextPos p, uint64_t key) {
            out[o] = static_cast<Pos>(p);
            o += key - klo < span;
            return o < end;
          });
        }
        if (o != end) throw std::logic_error("partition of an unexpected size");
      },
      threads_);
  // The bytes every suffix of the partition shares: those its first and last keys share.
  const TextPos shared = common_prefix_of(klo, tail_hi.empty() ? khi - 1 : khi);
  if (narrow_lcp_) {
    held->LCP.clear();
    sort_partition(held, &SA, before, ends_early, shared, &held->LCP32);
  } else {
    held->LCP32.clear();
    sort_partition(held, &SA, before, ends_early, shared, &held->LCP);
  }
}

template <class Pos, class Lcp>
void SuffixPartitions::sort_partition(const HeldRanks* held, HeldRanks::Array<Pos>* positions,
                                      size_t before, bool ends_early, TextPos shared,
                                      HeldRanks::Array<Lcp>* values) {
  HeldRanks::Array<Pos>& SA = *positions;
  HeldRanks::Array<Lcp>& LCP = *values;
  const size_t size = SA.size() - before;
  const size_t most = static_cast<size_t>(largest()) + 2;
  if (LCP.capacity() < most) {
    HeldRanks::Array<Lcp>().swap(LCP);
    LCP.reserve(most);
    advise_huge_pages(LCP.data(), most * sizeof(Lcp));
  }
  // Zeroed on threads (resizing leaves the elements unset).
  LCP.resize(SA.size());
  const size_t parts = static_cast<size_t>(workers_for((LCP.size() >> 20) + 1, threads_));
  parallel_for(
      parts,
      [&](size_t b, int) {
        std::fill(LCP.begin() + static_cast<ptrdiff_t>(block_begin(LCP.size(), parts, b)),
                  LCP.begin() + static_cast<ptrdiff_t>(block_begin(LCP.size(), parts, b + 1)),
                  Lcp{0});
      },
      threads_);
  deep_shallow::SubsetSortSettings settings;
  settings.threads = threads_;
  settings.depth = sorted_depth_;
  settings.known = shared;
  settings.records = true;  // ties past a separator: no string tells them apart
  // The sorter's types: positions and values unsigned, of the same widths.
  using SorterPos = std::make_unsigned_t<Pos>;
  using SorterLcp = std::make_unsigned_t<Lcp>;
  if (!deep_shallow::sort_suffix_subset(
          t_, static_cast<uint64_t>(length_), reinterpret_cast<SorterPos*>(SA.data() + before),
          size, reinterpret_cast<SorterLcp*>(LCP.data() + before), settings))
    throw std::bad_alloc();
  if (before) {
    LCP[0] = static_cast<Lcp>(last_lcp_);
    LCP[1] = static_cast<Lcp>(held->first_unknown
                                  ? common_prefix_of(key_before_, first_key_)
                                  : suffix_lcp(t_, length_ + 1, SA[0], SA[1], sorted_depth_));
  }
  last_position_ = SA.back();
  last_lcp_ = static_cast<TextPos>(LCP.back());
  if (ends_early) {
    // The step after the run's last rank closes what the run holds alone; the suffix after
    // it is not read.
    SA.push_back(SA.back());
    LCP.push_back(static_cast<Lcp>(common_prefix_of(last_key_, key_after_)));
  }
}
