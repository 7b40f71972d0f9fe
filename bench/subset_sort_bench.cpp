// The subset sorter's time per suffix, with LCP values, on all suffixes of a text and on a
// partition (the suffixes whose first two bytes fall in a range holding about an eighth of
// them), against ds_ssort on the whole text (suffix array only), at each thread count.
//
//   subset_sort_bench [--mb=32] [--kinds=dna,protein,text,population,copies] [--threads=1,all]
//                     [--runs=3]
//
// Inputs from fixed seeds: uniform random DNA and protein, English-like words in lines
// (separated by byte 1), a population (a reference and copies with a substitution every
// ~1000 bytes, as strings) and exact copies of a 64 KB block as strings. Each figure is the
// median of the runs, in nanoseconds per sorted suffix.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ParallelFor.h"
#include "constructSAdeepShallow.h"
#include "deep_shallow/subset_sort.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes uniform(size_t n, const char* alphabet, std::mt19937_64& rng) {
  const size_t sigma = std::char_traits<char>::length(alphabet);
  Bytes t(n);
  for (unsigned char& c : t) c = static_cast<unsigned char>(alphabet[rng() % sigma]);
  return t;
}

Bytes dna(size_t n, std::mt19937_64& rng) {
  return uniform(n, "ACGT", rng);
}
Bytes protein(size_t n, std::mt19937_64& rng) {
  return uniform(n, "ACDEFGHIKLMNPQRSTVWY", rng);
}

// Words drawn with Zipf-like weights, lines of 5 to 25 words.
Bytes words(size_t n, std::mt19937_64& rng) {
  std::vector<std::string> vocab;
  for (int i = 0; i < 5000; i++) {
    std::string w;
    for (size_t k = 0, len = 2 + rng() % 8; k < len; k++) w += static_cast<char>('a' + rng() % 26);
    vocab.push_back(w);
  }
  Bytes t;
  t.reserve(n + 64);
  while (t.size() < n) {
    for (size_t k = 0, len = 5 + rng() % 21; k < len; k++) {
      const double u = std::uniform_real_distribution<double>(0, 1)(rng);
      const std::string& w = vocab[static_cast<size_t>(u * u * u * 4999)];
      t.insert(t.end(), w.begin(), w.end());
      t.push_back(' ');
    }
    t.back() = 1;
  }
  t.resize(n);
  return t;
}

// Copies of a block as strings, each with a substitution every `gap` bytes on average (0: exact
// copies).
Bytes copies(size_t n, size_t block, size_t gap, std::mt19937_64& rng) {
  const Bytes ref = dna(block, rng);
  Bytes t;
  t.reserve(n + block);
  while (t.size() < n) {
    Bytes g = ref;
    if (gap > 0 && t.size() > 0)
      for (size_t p = rng() % gap; p < g.size(); p += 1 + rng() % (2 * gap))
        g[p] = "ACGT"[rng() & 3];
    t.insert(t.end(), g.begin(), g.end());
    t.push_back(1);
  }
  t.resize(n);
  return t;
}

Bytes population(size_t n, std::mt19937_64& rng) {
  return copies(n, 1 << 20, 1000, rng);
}
Bytes exact(size_t n, std::mt19937_64& rng) {
  return copies(n, 1 << 16, 0, rng);
}

struct Kind {
  const char* name;
  Bytes (*make)(size_t, std::mt19937_64&);
};
const Kind kKinds[] = {{"dna", dna},
                       {"protein", protein},
                       {"text", words},
                       {"population", population},
                       {"copies", exact}};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double seconds(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> r;
  std::istringstream in(s);
  for (std::string item; std::getline(in, item, ',');) r.push_back(item);
  return r;
}

// The positions whose first two bytes fall in the range of keys that starts at the median
// key and holds about an eighth of the suffixes.
std::vector<uint32_t> partition(const Bytes& buf, size_t n) {
  std::vector<size_t> count(65536, 0);
  auto key = [&](size_t i) { return buf[i] << 8 | buf[i + 1]; };
  for (size_t i = 0; i < n; i++) count[key(i)]++;
  size_t from = 0, seen = 0;
  while (seen + count[from] <= n / 2) seen += count[from++];
  size_t to = from, held = 0;
  while (to < 65536 && held < n / 8) held += count[to++];
  std::vector<uint32_t> p;
  for (size_t i = 0; i < n; i++)
    if (key(i) >= static_cast<int>(from) && key(i) < static_cast<int>(to))
      p.push_back(static_cast<uint32_t>(i));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mb = 32;
  int runs = 3;
  std::vector<std::string> kinds = {"dna", "protein", "text", "population", "copies"};
  std::vector<std::string> thread_args = {"1", "all"};
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a.rfind("--mb=", 0) == 0) {
      mb = std::stoul(a.substr(5));
    } else if (a.rfind("--kinds=", 0) == 0) {
      kinds = split(a.substr(8));
    } else if (a.rfind("--threads=", 0) == 0) {
      thread_args = split(a.substr(10));
    } else if (a.rfind("--runs=", 0) == 0) {
      runs = std::max(1, std::stoi(a.substr(7)));
    } else {
      fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  const int overshoot = init_ds_ssort(500, 2000);
  if (overshoot == 0) return 1;
  printf("%-11s %7s %12s %12s %12s %9s %9s\n", "input", "threads", "ds_ssort", "subset all",
         "partition", "all/ds", "part/ds");
  printf("%-11s %7s %12s %12s %12s\n", "", "", "ns/suffix", "ns/suffix", "ns/suffix");
  for (const Kind& kind : kKinds) {
    if (std::find(kinds.begin(), kinds.end(), kind.name) == kinds.end()) continue;
    std::mt19937_64 rng(0x5eb5e7u);
    const Bytes text = kind.make(mb << 20, rng);
    const size_t n = text.size();
    Bytes buf(text);
    buf.resize(n + std::max<size_t>(65, static_cast<size_t>(overshoot)), 0);
    const std::vector<uint32_t> part = partition(buf, n);
    for (const std::string& ta : thread_args) {
      const int threads = ta == "all" ? hardware_threads() : std::stoi(ta);
      std::vector<double> ds, all, pt;
      for (int r = 0; r < runs; r++) {
        Bytes dbuf(buf);
        ConstructSAdeepShallow sorter(threads);
        ds.push_back(seconds([&] {
          int* sa = sorter.construct(dbuf.data(), static_cast<int>(n), nullptr);
          if (!sa) fprintf(stderr, "ds_ssort failed\n");
          free(sa);
        }));
        deep_shallow::SubsetSortSettings s;
        s.threads = threads;
        std::vector<uint32_t> p(n), lcp(n);
        for (size_t i = 0; i < n; i++) p[i] = static_cast<uint32_t>(i);
        all.push_back(seconds([&] {
          if (!deep_shallow::sort_suffix_subset(buf.data(), n, p.data(), n, lcp.data(), s))
            fprintf(stderr, "subset sort failed\n");
        }));
        std::vector<uint32_t> q(part);
        pt.push_back(seconds([&] {
          if (!deep_shallow::sort_suffix_subset(buf.data(), n, q.data(), q.size(), lcp.data(), s))
            fprintf(stderr, "subset sort failed\n");
        }));
      }
      const double per = 1e9 / static_cast<double>(n);
      const double per_part = 1e9 / static_cast<double>(std::max<size_t>(1, part.size()));
      printf("%-11s %7d %12.1f %12.1f %12.1f %9.2f %9.2f\n", kind.name, threads, median(ds) * per,
             median(all) * per, median(pt) * per_part, median(all) / median(ds),
             median(pt) * per_part / (median(ds) * per));
      fflush(stdout);
    }
  }
  return 0;
}
