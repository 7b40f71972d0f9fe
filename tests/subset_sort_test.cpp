// The subset sorter against naive references (every neighbour compared byte by byte, the
// positions kept) and against libdivsufsort's suffix array filtered to the subset, over
// generated texts, subsets (every suffix, a range of leading bytes, random ones), thread
// counts, depth limits and position and LCP widths.
#include "deep_shallow/subset_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sanitizer_build.h"
#include "subset_sort_util.h"

#ifdef HAVE_DIVSUFSORT
#include <divsufsort.h>
#endif

namespace {

typedef std::vector<unsigned char> Bytes;
using deep_shallow::sort_suffix_subset;
using deep_shallow::SubsetSortSettings;

const int kThreadCounts[] = {1, 2, 3, 8};

Bytes random_over(std::mt19937& rng, size_t n, const std::string& alphabet) {
  Bytes t(n);
  for (auto& c : t) c = static_cast<unsigned char>(alphabet[rng() % alphabet.size()]);
  return t;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes t;
  for (const Bytes& b : parts) t.insert(t.end(), b.begin(), b.end());
  return t;
}

const Bytes kSep = {1};

// Strings of random lengths in [lo, hi] over the alphabet, each followed by a separator.
Bytes strings(std::mt19937& rng, size_t n, const std::string& alphabet, size_t lo, size_t hi) {
  Bytes t;
  while (t.size() < n) {
    Bytes s = random_over(rng, lo + rng() % (hi - lo + 1), alphabet);
    t.insert(t.end(), s.begin(), s.end());
    t.push_back(1);
  }
  return t;
}

Bytes words(std::mt19937& rng, size_t n) {
  static const char* kWords[] = {"the", "a", "of", "sort", "suffix", "then", "an", "array"};
  Bytes t;
  while (t.size() < n) {
    const std::string w = kWords[rng() % 8];
    t.insert(t.end(), w.begin(), w.end());
    t.push_back(rng() % 6 == 0 ? 1 : ' ');
  }
  return t;
}

Bytes periodic(std::mt19937& rng, size_t n, size_t period) {
  const Bytes block = random_over(rng, period, "acgt");
  Bytes t(n);
  for (size_t i = 0; i < n; i++) t[i] = block[i % period];
  return t;
}

Bytes mutated(std::mt19937& rng, Bytes t, int mutations) {
  for (int m = 0; m < mutations; m++) t[rng() % t.size()] = 'n';
  return t;
}

Bytes fibonacci(size_t n) {
  std::string a = "a", b = "ab";
  while (b.size() < n) {
    std::string c = b + a;
    a = b;
    b = c;
  }
  return Bytes(b.begin(), b.begin() + static_cast<long>(n));
}

struct Text {
  std::string name;
  Bytes bytes;
};

const std::vector<Text>& small_texts() {
  static const std::vector<Text> v = [] {
    std::mt19937 rng(4219);
    const Bytes x = random_over(rng, 900, "ACGT");
    std::vector<Text> r = {
        {"dna", random_over(rng, 3000, "ACGT")},
        {"protein", random_over(rng, 3000, "ACDEFGHIKLMNPQRSTVWY")},
        {"text", words(rng, 3000)},
        {"bytes", random_over(rng, 2000, std::string("\x01\x02\x7f\x80\xfe\xff") + "abc")},
        {"dna strings", strings(rng, 3000, "ACGT", 1, 40)},
        {"short strings", strings(rng, 1000, "ab", 0, 3)},
        {"run", Bytes(2000, 'a')},
        {"runs in strings", strings(rng, 2000, "a", 0, 100)},
        {"separators", Bytes(300, 1)},
        {"periodic 3", periodic(rng, 2000, 3)},
        {"periodic 17", periodic(rng, 2000, 17)},
        {"two copies", cat({x, x})},
        {"three copies as strings", cat({x, kSep, x, kSep, x, kSep})},
        {"near copies", cat({x, mutated(rng, x, 3)})},
        {"two long copies",
         [&] {
           const Bytes y = random_over(rng, 2600, "ACGT");
           return cat({y, y});
         }()},
        {"runs of separators and a", cat({Bytes(500, 1), Bytes(500, 'a'), Bytes(500, 1)})},
        {"fibonacci", fibonacci(2000)},
        {"one byte", Bytes{'q'}},
        {"two bytes", Bytes{'b', 'a'}},
    };
    return r;
  }();
  return v;
}

// The suffix array of t by libdivsufsort, or empty without it.
std::vector<uint64_t> full_suffix_array(const Bytes& t) {
  std::vector<uint64_t> r;
#ifdef HAVE_DIVSUFSORT
  std::vector<saidx_t> sa(t.size());
  if (!t.empty() && divsufsort(t.data(), sa.data(), static_cast<saidx_t>(t.size())) != 0) {
    ADD_FAILURE() << "divsufsort failed";
    return r;
  }
  r.assign(sa.begin(), sa.end());
#else
  (void)t;
#endif
  return r;
}

struct Subset {
  std::string name;
  std::vector<uint64_t> positions;  // in random order
  int64_t known;                    // bytes they all share
};

// Every suffix; those whose first `len` bytes fall in a range of about an eighth of the keys
// (the prefix they share is known); a random third.
std::vector<Subset> subsets(const Bytes& t, std::mt19937& rng) {
  const std::vector<unsigned char> buf = subset_buffer(t);
  const uint64_t n = t.size();
  std::vector<Subset> r;
  std::vector<uint64_t> all(n);
  for (uint64_t i = 0; i < n; i++) all[i] = i;
  std::shuffle(all.begin(), all.end(), rng);
  r.push_back({"all", all, 0});

  for (int len : {1, 3}) {
    std::vector<std::string> keys;
    for (uint64_t i = 0; i < n; i++)
      keys.push_back(std::string(buf.begin() + static_cast<long>(i),
                                 buf.begin() + static_cast<long>(i) + len));
    std::vector<std::string> distinct = keys;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const size_t width = std::max<size_t>(1, distinct.size() / 8);
    const size_t from = rng() % distinct.size();
    const std::string lo = distinct[from],
                      hi = distinct[std::min(distinct.size(), from + width) - 1];
    Subset s{"range of " + std::to_string(len), {}, 0};
    for (uint64_t i : all)
      if (keys[i] >= lo && keys[i] <= hi) s.positions.push_back(i);
    int64_t known = len;
    for (uint64_t i : s.positions) {
      const uint64_t shared = raw_common_prefix(buf.data(), s.positions[0], i);
      known = std::min<int64_t>(known, static_cast<int64_t>(std::min<uint64_t>(shared, len)));
    }
    s.known = known;
    r.push_back(s);
  }

  Subset third{"random third", {}, 0};
  for (uint64_t i : all)
    if (rng() % 3 == 0) third.positions.push_back(i);
  r.push_back(third);
  return r;
}

// Sorts the subset with the given widths and settings and checks the result against the
// naive check and, for whole suffixes, the filtered suffix array.
template <class Pos, class Lcp>
void check(const Bytes& t, const std::vector<uint64_t>& sa, const Subset& s,
           const SubsetSortSettings& settings, bool with_lcp, const std::string& what) {
  const std::vector<unsigned char> buf = subset_buffer(t);
  std::vector<Pos> p(s.positions.begin(), s.positions.end());
  std::vector<Lcp> lcp(p.size() + 1, 77);
  ASSERT_TRUE((sort_suffix_subset<Pos, Lcp>(buf.data(), t.size(), p.data(), p.size(),
                                            with_lcp ? lcp.data() : nullptr, settings)))
      << what;
  const std::string fault =
      check_sorted_subset<Pos, Lcp>(buf.data(), s.positions, p, with_lcp ? lcp.data() : nullptr,
                                    static_cast<uint64_t>(settings.depth), settings.records);
  ASSERT_EQ(fault, "") << what;
  if (!with_lcp) {
    ASSERT_EQ(lcp[0], 77u) << what << ": lcp written";
  }
  if (settings.depth == 0 && !settings.records && !sa.empty()) {
    std::vector<bool> in(t.size(), false);
    for (uint64_t i : s.positions) in[i] = true;
    std::vector<Pos> want;
    for (uint64_t i : sa)
      if (in[i]) want.push_back(static_cast<Pos>(i));
    ASSERT_EQ(p, want) << what << ": not the filtered suffix array";
  }
}

TEST(SubsetSort, SmallTextsEverySubsetSettingAndWidth) {
  std::mt19937 rng(77);
  for (const Text& text : small_texts()) {
    const std::vector<uint64_t> sa = full_suffix_array(text.bytes);
    for (const Subset& s : subsets(text.bytes, rng)) {
      for (int threads : kThreadCounts) {
        for (int64_t depth : {0, 1, 4, 9, 64, 300}) {
          SubsetSortSettings settings;
          settings.threads = threads;
          settings.depth = depth;
          settings.known = depth > 0 ? std::min(depth, s.known) : s.known;
          settings.records = (threads + depth) % 2 == 1 || (depth == 0 && threads == 8);
          const std::string what = text.name + ", " + s.name + ", " + std::to_string(threads) +
                                   " threads, depth " + std::to_string(depth) +
                                   (settings.records ? ", records" : "");
          check<uint32_t, uint32_t>(text.bytes, sa, s, settings, true, what + ", 32/32");
          check<uint64_t, uint64_t>(text.bytes, sa, s, settings, true, what + ", 64/64");
          check<uint32_t, uint64_t>(text.bytes, sa, s, settings, true, what + ", 32/64");
          check<uint64_t, uint32_t>(text.bytes, sa, s, settings, threads == 2, what + ", 64/32");
        }
      }
    }
  }
}

// Known prefixes shorter than the shared one are legal, and a known prefix may hold a
// separator.
TEST(SubsetSort, KnownPrefixShorterThanShared) {
  std::mt19937 rng(5);
  Bytes t = strings(rng, 4000, "ab", 0, 6);
  const Bytes prefix = {'a', 'b', 1};
  // Plant the prefix often.
  for (size_t i = 0; i + 3 < t.size(); i += 7 + rng() % 5)
    std::copy(prefix.begin(), prefix.end(), t.begin() + i);
  const std::vector<unsigned char> buf = subset_buffer(t);
  Subset s{"ab\\1", {}, 3};
  for (uint64_t i = 0; i + 3 <= t.size(); i++)
    if (std::equal(prefix.begin(), prefix.end(), buf.begin() + static_cast<long>(i)))
      s.positions.push_back(i);
  std::shuffle(s.positions.begin(), s.positions.end(), rng);
  const std::vector<uint64_t> sa = full_suffix_array(t);
  for (int64_t known : {0, 1, 2, 3}) {
    for (int threads : kThreadCounts) {
      SubsetSortSettings settings;
      settings.threads = threads;
      settings.known = known;
      check<uint32_t, uint32_t>(t, sa, s, settings, true, "known " + std::to_string(known));
    }
  }
}

// Texts large enough for the sorter's parallel paths: buckets on the leading bytes and large
// groups shared among the threads.
TEST(SubsetSort, LargeTextsOnThreads) {
  std::mt19937 rng(1234);
  const Bytes x = random_over(rng, 8000, "ACGT");
  const std::vector<Text> texts = {
      {"dna", random_over(rng, 300000, "ACGT")},
      {"lines of a run", strings(rng, 200000, "a", 60, 70)},
      {"periodic strings",
       [&] {
         Bytes t;
         const Bytes b = periodic(rng, 500, 5);
         while (t.size() < 30000) t = cat({t, b, kSep});
         return t;
       }()},
      {"text", words(rng, 200000)},
      {"copies", cat({x, x, x, x})},
      {"mutated copies as strings",
       [&] {
         const Bytes ref = random_over(rng, 20000, "ACGT");
         Bytes t;
         for (int c = 0; c < 12; c++) t = cat({t, mutated(rng, ref, 60), kSep});
         return t;
       }()},
      {"copies of long lines",
       [&] {
         const Bytes lines = strings(rng, 10000, "ACGT", 200, 3000);
         return cat({lines, lines, mutated(rng, lines, 20), lines});
       }()},
  };
  for (const Text& text : texts) {
    const std::vector<uint64_t> sa = full_suffix_array(text.bytes);
    std::vector<Subset> ss = subsets(text.bytes, rng);
    for (size_t i : {size_t(0), ss.size() - 1}) {
      for (int threads : kThreadCounts) {
        for (int64_t depth : {0, 20, -1}) {
          SubsetSortSettings settings;
          settings.threads = threads;
          settings.depth = std::max<int64_t>(depth, 0);
          settings.records = depth < 0;
          // On 8 threads the second stage's rounds go on in passes on threads to the end.
          if (threads == 8) settings.serial_rest = 0;
          const std::string what = text.name + ", " + ss[i].name + ", " + std::to_string(threads) +
                                   " threads, depth " + std::to_string(depth) +
                                   (settings.records ? ", records" : "");
          check<uint32_t, uint32_t>(text.bytes, sa, ss[i], settings, true, what + ", 32/32");
#ifndef STRMINE_SANITIZED  // the widths are all checked on the small texts
          check<uint64_t, uint64_t>(text.bytes, sa, ss[i], settings, true, what + ", 64/64");
#endif
        }
      }
    }
  }
}

// The starts of the strings of the text t, alone and with the suffixes of a range of keys.
void check_string_starts(const Bytes& t, std::mt19937& rng) {
  const std::vector<uint64_t> sa = full_suffix_array(t);
  Subset starts{"string starts", {0}, 0}, mixed{"string starts and a range", {}, 0};
  for (uint64_t i = 1; i < t.size(); i++)
    if (t[i - 1] == 1) starts.positions.push_back(i);
  for (uint64_t i = 0; i < t.size(); i++)
    if ((i == 0 || t[i - 1] == 1) || (t[i] == 'G' && t[i + 1] == 'T')) mixed.positions.push_back(i);
  for (Subset* s : {&starts, &mixed}) {
    std::shuffle(s->positions.begin(), s->positions.end(), rng);
    for (int threads : kThreadCounts) {
      for (int64_t depth : {0, 700, -1}) {
        SubsetSortSettings settings;
        settings.threads = threads;
        settings.depth = std::max<int64_t>(depth, 0);
        settings.records = depth < 0;
        const std::string what = s->name + ", " + std::to_string(threads) + " threads, depth " +
                                 std::to_string(depth) + (settings.records ? ", records" : "");
        check<uint32_t, uint32_t>(t, sa, *s, settings, true, what);
      }
    }
  }
}

// A sparse subset: the starts of the strings of copied lines (a substitution every 2000 bytes),
// whose shifted suffixes are in the subset only a line's length on, below the depth the copies
// share, alone and with the suffixes of a range of keys. Enough of them for the second stage's
// rounds on threads.
TEST(SubsetSort, StringStartsOfCopiedLines) {
  std::mt19937 rng(321);
  const Bytes lines = strings(rng, 200000, "ACGT", 60, 150);
  check_string_starts(cat({lines, mutated(rng, lines, 100), mutated(rng, lines, 100)}), rng);
  // Lines longer than the sorter compares before it defers them, copied exactly too: with
  // records, tied up to their separators.
  const Bytes long_lines = strings(rng, 60000, "ACGT", 300, 2000);
  check_string_starts(cat({long_lines, mutated(rng, long_lines, 10), long_lines}), rng);
}

// Lines that all begin with the same 24 bytes, enough of them to be bucketed on their leading
// bytes: the bucket's members share whole words past the bytes its buckets are cut on.
TEST(SubsetSort, StringStartsSharingAPrefix) {
  std::mt19937 rng(99);
  const Bytes prefix = random_over(rng, 24, "ACGT");
  Bytes t;
  for (int line = 0; line < 70000; line++) {
    const Bytes rest = random_over(rng, 12, "ACGT");
    t.insert(t.end(), prefix.begin(), prefix.end());
    t.insert(t.end(), rest.begin(), rest.end());
    t.push_back(1);
  }
  check_string_starts(t, rng);
}

// Lines that are prefixes of one periodic string, about as long as the sorter compares before
// it defers a group: the suffixes of different lines agree up to a line's end, within a few
// bytes of each other and of the depth of deferral.
TEST(SubsetSort, PeriodicLinesNearTheDeferralDepth) {
  std::mt19937 rng(5);
  std::string run;
  while (run.size() < 3000) run += "aacab";
  const std::vector<std::vector<size_t>> line_sets = {
      {1024, 1034, 1030}, {1020, 1028, 1036, 1041}, {1030, 1025}, {2040, 2050, 2047}};
  for (const std::vector<size_t>& lengths : line_sets) {
    Bytes t;
    for (size_t len : lengths) t = cat({t, Bytes(run.begin(), run.begin() + long(len)), kSep});
    const std::vector<uint64_t> sa = full_suffix_array(t);
    Subset all{"all", {}, 0};
    for (uint64_t i = 0; i < t.size(); i++) all.positions.push_back(i);
    std::shuffle(all.positions.begin(), all.positions.end(), rng);
    for (int threads : kThreadCounts) {
      for (bool records : {false, true}) {
        SubsetSortSettings settings;
        settings.threads = threads;
        settings.records = records;
        const std::string what = std::to_string(lengths[0]) + "..., " + std::to_string(threads) +
                                 " threads" + (settings.records ? ", records" : "");
        check<uint32_t, uint32_t>(t, sa, all, settings, true, what);
      }
    }
  }
}

TEST(SubsetSort, EmptyAndSingle) {
  const Bytes t = {'a', 'b', 'a'};
  const std::vector<unsigned char> buf = subset_buffer(t);
  uint32_t none = 9;
  uint32_t lcp = 9;
  EXPECT_TRUE((
      sort_suffix_subset<uint32_t, uint32_t>(buf.data(), 3, &none, 0, &lcp, SubsetSortSettings())));
  EXPECT_EQ(lcp, 9u);
  uint32_t one = 2;
  EXPECT_TRUE(
      (sort_suffix_subset<uint32_t, uint32_t>(buf.data(), 3, &one, 1, &lcp, SubsetSortSettings())));
  EXPECT_EQ(one, 2u);
  EXPECT_EQ(lcp, 0u);
}

// The separator rule of the LCP values, by hand.
TEST(SubsetSort, SeparatorEndsTheCommonPrefix) {
  const std::string s = "ab\1xab\1yab";
  const Bytes t(s.begin(), s.end());
  const std::vector<unsigned char> buf = subset_buffer(t);
  std::vector<uint32_t> p = {4, 0, 8};
  std::vector<uint32_t> lcp(3);
  ASSERT_TRUE((sort_suffix_subset<uint32_t, uint32_t>(buf.data(), t.size(), p.data(), 3, lcp.data(),
                                                      SubsetSortSettings())));
  EXPECT_EQ(p, (std::vector<uint32_t>{8, 0, 4}));
  EXPECT_EQ(lcp, (std::vector<uint32_t>{0, 2, 2}));
}

}  // namespace
