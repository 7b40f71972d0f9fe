// ds_ssort on the inputs that are hardest for sorting by comparison, against random text of
// the same size and against libdivsufsort on the same bytes.
//
// Inputs, as lines of DNA letters ('\n' after each), of a given total size: random text (the
// baseline); 2 and 8 exact copies of one random block; 2 near-copies (3 point mutations in
// the second); a reference followed by 7 mutated copies (one substitution per 1000 bytes, as a
// population of genomes); one periodic run (a random unit of 37 letters repeated). Each is
// sorted by ds_ssort on each thread count and by libdivsufsort; the suffix arrays are checked
// to be equal. Printed: seconds, and for ds_ssort the time per byte relative to random text on
// the same threads (x random) and the speed-up over one thread (x 1t); "(i)" marks the sorts
// that induced sorting finished.
//
//   worst_case_bench [--sizes=16,64] [--threads=1,all] [--budget=N] [--kinds=...]
//
// Sizes in MB; --budget sets the sorter's Deep_budget (-1: no limit, the comparison sort to
// the end). Kinds: random, copies2, copies8, near2, population, periodic.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ParallelFor.h"
#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/testing.h"

#ifdef HAVE_DIVSUFSORT
#include <divsufsort.h>
#endif

namespace {

typedef std::vector<UChar> Bytes;

Bytes random_dna(size_t n, std::mt19937_64& rng) {
  Bytes b(n);
  for (UChar& c : b) c = static_cast<UChar>("ACGT"[rng() & 3]);
  return b;
}

// copies of one block of size / copies bytes (its line break included).
Bytes copies(size_t size, size_t copies, std::mt19937_64& rng) {
  Bytes block = random_dna(size / copies - 1, rng);
  block.push_back('\n');
  Bytes t;
  for (size_t k = 0; k < copies; k++) t.insert(t.end(), block.begin(), block.end());
  return t;
}

Bytes near_copies(size_t size, std::mt19937_64& rng) {
  Bytes t = copies(size, 2, rng);
  for (int m = 0; m < 3; m++) t[t.size() / 2 + rng() % (t.size() / 2 - 1)] = 'N';
  return t;
}

Bytes population(size_t size, std::mt19937_64& rng) {
  const size_t members = 8;
  Bytes ref = random_dna(size / members - 1, rng);
  Bytes t;
  for (size_t k = 0; k < members; k++) {
    Bytes g = ref;
    if (k > 0)
      for (size_t p = rng() % 1000; p < g.size(); p += 500 + rng() % 1000)
        g[p] = static_cast<UChar>("ACGT"[(g[p] + 1 + rng() % 3) & 3]);
    t.insert(t.end(), g.begin(), g.end());
    t.push_back('\n');
  }
  return t;
}

Bytes periodic(size_t size, std::mt19937_64& rng) {
  const Bytes unit = random_dna(37, rng);
  Bytes t(size - 1);
  for (size_t i = 0; i < t.size(); i++) t[i] = unit[i % unit.size()];
  t.push_back('\n');
  return t;
}

struct Kind {
  const char* name;
  Bytes (*make)(size_t, std::mt19937_64&);
};

const Kind kKinds[] = {
    {"random", [](size_t n, std::mt19937_64& r) { return copies(n, 1, r); }},
    {"copies2", [](size_t n, std::mt19937_64& r) { return copies(n, 2, r); }},
    {"copies8", [](size_t n, std::mt19937_64& r) { return copies(n, 8, r); }},
    {"near2", near_copies},
    {"population", population},
    {"periodic", periodic},
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Sorts t as ds_ssort does; returns the seconds, the suffix array in sa and in *induced
// whether induced sorting finished the sort.
double time_ds(const Bytes& t, int threads, int budget, std::vector<Int32>& sa, bool* induced) {
  DsSettings s;
  const int overshoot = init_ds_ssort(500, 2000, &s);
  s.threads = threads;
  s.Deep_budget = budget;
  Bytes buf(t.size() + static_cast<size_t>(overshoot));
  std::copy(t.begin(), t.end(), buf.begin());
  sa.assign(t.size(), 0);
  const auto t0 = std::chrono::steady_clock::now();
  deep_shallow::StageRun sort(buf.data(), sa.data(), static_cast<Int32>(t.size()), s);
  const int status = sort.sort();
  const double sec = seconds_since(t0);
  if (status != DS_OK) fprintf(stderr, "ds_ssort failed: %d\n", status);
  *induced = sort.run().induced_done;
  return sec;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> v;
  size_t from = 0;
  for (size_t k; (k = s.find(',', from)) != std::string::npos; from = k + 1)
    v.push_back(s.substr(from, k - from));
  v.push_back(s.substr(from));
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> sizes = {"16", "64"}, thread_args = {"1", "all"}, kinds;
  for (const Kind& k : kKinds) kinds.push_back(k.name);
  int budget = DsSettings().Deep_budget;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a.rfind("--sizes=", 0) == 0)
      sizes = split(a.substr(8));
    else if (a.rfind("--threads=", 0) == 0)
      thread_args = split(a.substr(10));
    else if (a.rfind("--kinds=", 0) == 0)
      kinds = split(a.substr(8));
    else if (a.rfind("--budget=", 0) == 0)
      budget = std::stoi(a.substr(9));
    else {
      fprintf(stderr, "usage: %s [--sizes=16,64] [--threads=1,all] [--budget=N] [--kinds=...]\n",
              argv[0]);
      return 2;
    }
  }
  std::vector<int> threads;
  for (const std::string& t : thread_args) {
    const int v = t == "all" ? hardware_threads() : std::stoi(t);
    if (v > 0 && std::find(threads.begin(), threads.end(), v) == threads.end())
      threads.push_back(v);
  }

  printf("| input | MB |");
#ifdef HAVE_DIVSUFSORT
  printf(" divsufsort s |");
#endif
  for (int t : threads) printf(" %dt s | %dt x random | %dt x 1t |", t, t, t);
  printf(" same SA |\n|---|---|");
#ifdef HAVE_DIVSUFSORT
  printf("---|");
#endif
  for (size_t k = 0; k < threads.size(); k++) printf("---|---|---|");
  printf("---|\n");
  for (const std::string& size : sizes) {
    const size_t n = std::stoul(size) << 20;
    std::vector<double> random_sec(threads.size(), 0);
    for (const Kind& kind : kKinds) {
      if (std::find(kinds.begin(), kinds.end(), kind.name) == kinds.end()) continue;
      std::mt19937_64 rng(20251224);
      const Bytes t = kind.make(n, rng);
      printf("| %s | %.0f |", kind.name, static_cast<double>(t.size()) / (1 << 20));
      fflush(stdout);
      bool same = true;
#ifdef HAVE_DIVSUFSORT
      std::vector<Int32> ref(t.size());
      const auto t0 = std::chrono::steady_clock::now();
      divsufsort(t.data(), ref.data(), static_cast<saidx_t>(t.size()));
      printf(" %.2f |", seconds_since(t0));
#endif
      double one = 0;
      for (size_t k = 0; k < threads.size(); k++) {
        std::vector<Int32> sa;
        bool induced = false;
        const double sec = time_ds(t, threads[k], budget, sa, &induced);
        if (std::string(kind.name) == "random") random_sec[k] = sec;
        if (k == 0) one = sec;
        const double per_random = random_sec[k] > 0 ? sec / random_sec[k] : 0;
        printf(" %.2f%s | %.2f | %.2f |", sec, induced ? " (i)" : "", per_random, one / sec);
        fflush(stdout);
#ifdef HAVE_DIVSUFSORT
        same = same && sa == ref;
#endif
      }
#ifdef HAVE_DIVSUFSORT
      printf(" %s |\n", same ? "yes" : "NO");
#else
      printf(" - |\n");
#endif
    }
  }
  return 0;
}
