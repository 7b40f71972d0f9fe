// The subset sorter against the naive check of its order and LCP values, with the subset and
// the settings drawn from the input.
#include <algorithm>
#include <string>
#include <vector>

#include "checks.h"
#include "deep_shallow/subset_sort.h"
#include "fuzz_util.h"
#include "subset_sort_util.h"

namespace {

// Longest text sorted: keeps the naive check of a repetitive text fast.
const size_t kMaxText = 4096;

template <class Pos, class Lcp>
std::string sort_and_check(const std::vector<unsigned char>& buf, uint64_t n,
                           const std::vector<uint64_t>& given,
                           const deep_shallow::SubsetSortSettings& s) {
  std::vector<Pos> p(given.begin(), given.end());
  std::vector<Lcp> lcp(p.size());
  if (!deep_shallow::sort_suffix_subset<Pos, Lcp>(buf.data(), n, p.data(), p.size(), lcp.data(),
                                                  s)) {
    return "the sort failed";
  }
  return check_sorted_subset<Pos, Lcp>(buf.data(), given, p, lcp.data(),
                                       static_cast<uint64_t>(s.depth), s.records);
}

}  // namespace

int check_subset_sort(const uint8_t* data, size_t size) {
  if (size <= 3) return 0;
  const int threads = 1 + data[0] % 4;
  const bool wide = data[0] & 4;
  static const int64_t kDepths[8] = {0, 0, 0, 0, 1, 3, 8, 17};
  const int64_t depth = kDepths[(data[0] >> 3) % 8];
  // The subset: every suffix, those whose first byte is in a range, or those picked by the
  // bits of a mask byte in turn.
  const int kind = data[1] % 3;
  const uint8_t lo = data[2], hi = static_cast<uint8_t>(data[2] + data[1] / 3);
  const uint8_t* text = data + 3;
  const size_t n = std::min(size - 3, kMaxText);
  // The text holds no byte 0 but the terminator: 0 is read as a separator.
  std::vector<unsigned char> t(text, text + n);
  for (unsigned char& c : t) c = c ? c : 1;
  const std::vector<unsigned char> buf = subset_buffer(t);
  std::vector<uint64_t> given;
  for (uint64_t i = 0; i < n; i++) {
    const bool in = kind == 0   ? true
                    : kind == 1 ? buf[i] >= lo && buf[i] <= hi
                                : ((lo >> (i % 8)) & 1) != 0;
    if (in) given.push_back(i);
  }
  // Given in an order of the input's own.
  std::reverse(given.begin() + static_cast<long>(given.size() / 2), given.end());
  deep_shallow::SubsetSortSettings s;
  s.threads = threads;
  s.depth = depth;
  s.known = kind == 1 && lo == hi ? 1 : 0;
  s.records = data[0] & 64;
  const std::string settings =
      std::to_string(threads) + " threads, " + (wide ? "64" : "32") + "-bit, depth " +
      std::to_string(depth) + (s.records ? ", records" : "") + ", subset " + std::to_string(kind) +
      ", known " + std::to_string(s.known) + ", n " + std::to_string(n) + ": ";
  const std::string fault = wide ? sort_and_check<uint64_t, uint64_t>(buf, n, given, s)
                                 : sort_and_check<uint32_t, uint32_t>(buf, n, given, s);
  if (!fault.empty()) return fuzz_failure("subset_sort", settings + fault, data, size);
  return 0;
}
