// The suffix sorter against a naive sort, with settings drawn from the input.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "checks.h"
#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/internal.h"
#include "fuzz_util.h"
#include "reference.h"

namespace {

// Longest text sorted: keeps the naive sort of a repetitive text fast.
const size_t kMaxText = 8192;

// 0, or a legal distance from 100 to 65535, mostly small.
int anchor_distance(uint8_t b) {
  switch (b >> 6) {
    case 0:
      return 0;
    case 1:
      return 100 + (b & 63);
    case 2:
      return 100 + (b & 63) * 64;
    default:
      return 65535 - (b & 63);
  }
}

// A legal ratio (at least 1): small ones hand most deep-sort groups to the blind trie.
int blind_sort_ratio(uint8_t b) {
  static const int kLarge[8] = {20, 50, 100, 500, 2000, 10000, 1 << 20, INT_MAX};
  return b < 128 ? 1 + b % 16 : kLarge[b % 8];
}

}  // namespace

int check_sorter(const uint8_t* data, size_t size) {
  if (size <= 3) return 0;
  const int adist = anchor_distance(data[0]);
  const int ratio = blind_sort_ratio(data[1]);
  const int threads = 1 + data[2] % 4;
  // No comparison budget, none at all or a little (induced sorting finishes what compares
  // deeply), or the default.
  static const int kBudgets[4] = {-1, 0, 1, DsSettings().Deep_budget};
  const int budget = kBudgets[(data[2] >> 2) % 4];
  const uint8_t* text = data + 3;
  const size_t n = std::min(size - 3, kMaxText);
  const std::string settings = "anchor distance " + std::to_string(adist) + ", blind-sort ratio " +
                               std::to_string(ratio) + ", " + std::to_string(threads) +
                               " threads, budget " + std::to_string(budget) + ", n " +
                               std::to_string(n) + ": ";
  auto fail = [&](const std::string& what) {
    return fuzz_failure("sorter", settings + what, data, size);
  };

  DsSettings sorter;
  sorter.threads = threads;
  const int overshoot = init_ds_ssort(adist, ratio, &sorter);
  sorter.Deep_budget = budget;
  // The shallow sort's budget on one thread: the same, but at the default.
  sorter.Shallow_budget = budget == DsSettings().Deep_budget ? DsSettings().Shallow_budget : budget;
  if (overshoot <= 0) return fail("legal settings refused");
  // The overshoot starts with junk, which the sorter must overwrite with zeros.
  std::vector<UChar> buf(n + static_cast<size_t>(overshoot), 0xA5);
  std::copy(text, text + n, buf.begin());
  std::vector<Int32> sa(n, -1);
  if (ds_ssort(buf.data(), sa.data(), static_cast<Int32>(n), sorter) != DS_OK)
    return fail("the sort failed");

  if (!std::equal(text, text + n, buf.begin())) return fail("the text was changed");
  if (std::any_of(buf.begin() + static_cast<long>(n), buf.end(), [](UChar c) { return c != 0; })) {
    return fail("the overshoot was not zeroed");
  }
  const std::vector<int32_t> expected = naive_suffix_array(text, n);
  for (size_t r = 0; r < n; ++r) {
    if (sa[r] != expected[r]) {
      return fail("rank " + std::to_string(r) + " holds " + std::to_string(sa[r]) + ", expected " +
                  std::to_string(expected[r]));
    }
  }

  // Induced sorting on its own, in scan blocks of 1 to 64 entries (entries placed by their own
  // block are read again) or the default.
  const Int32 block = data[1] % 2 ? 0 : 1 + (data[1] >> 1) % 64;
  std::vector<Int32> induced(n, -1);
  if (!deep_shallow::induced_sort(text, induced.data(), static_cast<Int32>(n), threads, block))
    return fail("induced sorting failed");
  for (size_t r = 0; r < n; ++r) {
    if (induced[r] != expected[r]) {
      return fail("induced sorting in blocks of " + std::to_string(block) + ": rank " +
                  std::to_string(r) + " holds " + std::to_string(induced[r]) + ", expected " +
                  std::to_string(expected[r]));
    }
  }
  return 0;
}
