// LCP construction and range-minimum structures over generated database texts.
//
// Inputs are database texts (strings each followed by the separator 1, then the terminator 0)
// of 16 and 128 MB: DNA-like (reads of a random genome with point mutations, so long repeats),
// protein-like (sequences over 20 letters sharing mutated domains) and text-like (lines of
// Zipf-distributed words, some lines repeated). Their suffix arrays come from libdivsufsort
// when it is present, else from a simple prefix-doubling sort. The construction benchmarks take
// the thread count as their second argument (1, 2, 4, 8 and all hardware threads).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LCPlinear.h"
#include "ParallelFor.h"
#include "RMQ_n_1.h"

#ifdef HAVE_DIVSUFSORT
#include <divsufsort.h>
#endif

namespace {

typedef std::vector<unsigned char> Text;

Text dna_like(size_t size, std::mt19937_64& rng) {
  const char* acgt = "ACGT";
  std::string genome(size / 2, 'A');
  for (char& c : genome) c = acgt[rng() & 3];
  Text t;
  t.reserve(size + 2100);
  while (t.size() < size) {
    size_t len = 200 + rng() % 1800;
    size_t at = rng() % (genome.size() - len);
    for (size_t p = at; p < at + len; p++)
      t.push_back(rng() % 100 == 0 ? acgt[rng() & 3] : genome[p]);  // 1% point mutations
    t.push_back(1);
  }
  t.push_back(0);
  return t;
}

Text protein_like(size_t size, std::mt19937_64& rng) {
  // Amino acids with roughly their natural frequencies; a sequence is random residues with
  // copies of shared domains (8% of residues mutated) spliced in.
  const char* residues =
      "AAAAAAAALLLLLLLLLGGGGGGGVVVVVVVEEEEEEESSSSSSIIIIIIKKKKKKRRRRRDDDDDTTTTTPPPPPNNNNQQQQFFFF"
      "YYYMMHHCW";
  const size_t nres = std::char_traits<char>::length(residues);
  std::vector<std::string> domains(2000);
  for (std::string& d : domains)
    for (size_t k = 50 + rng() % 250; k > 0; k--) d.push_back(residues[rng() % nres]);
  Text t;
  t.reserve(size + 4096);
  while (t.size() < size) {
    for (int parts = 1 + rng() % 4; parts > 0; parts--) {
      for (size_t k = rng() % 150; k > 0; k--) t.push_back(residues[rng() % nres]);
      if (rng() % 4 != 0) {
        for (char c : domains[rng() % domains.size()])
          t.push_back(rng() % 100 < 8 ? residues[rng() % nres] : c);
      }
    }
    t.push_back(1);
  }
  t.push_back(0);
  return t;
}

Text text_like(size_t size, std::mt19937_64& rng) {
  // Vocabulary with English-like letter frequencies, drawn by a Zipf law over 50000 words.
  const char* letters =
      "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnssssssrrrrrrhhhhhhh"
      "dddllluuucccmmmffyywwggppbbvkxqjz";
  const size_t nletters = std::char_traits<char>::length(letters);
  std::vector<std::string> words(50000);
  for (std::string& w : words) {
    size_t len = 1 + rng() % 4 + rng() % 6;
    for (size_t k = 0; k < len; k++) w.push_back(letters[rng() % nletters]);
  }
  std::vector<double> cum(words.size());
  double sum = 0;
  for (size_t r = 0; r < words.size(); r++) cum[r] = sum += 1.0 / (r + 1);
  Text t;
  t.reserve(size + 4096);
  std::vector<size_t> starts;
  while (t.size() < size) {
    size_t start = t.size();
    if (!starts.empty() && rng() % 20 == 0) {  // a repeated line
      size_t from = starts[rng() % starts.size()];
      for (size_t p = from; t[p] != 1; p++) t.push_back(t[p]);
    } else {
      for (int n = 3 + rng() % 25; n > 0; n--) {
        double u = std::uniform_real_distribution<double>(0, sum)(rng);
        const std::string& w = words[std::lower_bound(cum.begin(), cum.end(), u) - cum.begin()];
        t.insert(t.end(), w.begin(), w.end());
        if (n > 1) t.push_back(' ');
      }
    }
    starts.push_back(start);
    t.push_back(1);
  }
  t.push_back(0);
  return t;
}

// Prefix doubling with std::sort: slow, but needs nothing beyond the standard library.
std::vector<int> doubling_sa(const Text& t) {
  const int n = static_cast<int>(t.size());
  std::vector<int> sa(n), rank(n), tmp(n);
  for (int i = 0; i < n; i++) sa[i] = i, rank[i] = t[i];
  for (int h = 1;; h <<= 1) {
    auto key = [&](int i) { return std::make_pair(rank[i], i + h < n ? rank[i + h] : -1); };
    std::sort(sa.begin(), sa.end(), [&](int a, int b) { return key(a) < key(b); });
    tmp[sa[0]] = 0;
    for (int r = 1; r < n; r++) tmp[sa[r]] = tmp[sa[r - 1]] + (key(sa[r - 1]) < key(sa[r]));
    rank.swap(tmp);
    if (rank[sa[n - 1]] == n - 1) break;
  }
  return sa;
}

std::vector<int> suffix_array(const Text& t) {
#ifdef HAVE_DIVSUFSORT
  std::vector<int> sa(t.size());
  if (divsufsort(t.data(), sa.data(), static_cast<saidx_t>(t.size())) == 0) return sa;
  std::fprintf(stderr, "divsufsort failed, falling back to prefix doubling\n");
#endif
  return doubling_sa(t);
}

// One input at a time, built on first use and kept while the benchmarks ask for it.
struct Input {
  std::string kind;
  int mb = 0;
  Text text;
  std::vector<int> sa;
  std::unique_ptr<int[]> lcp;  // constructDB's array, length + 2 entries
  int n = 0;                   // suffixes, text bytes including the terminator
};

Input& input(const std::string& kind, int mb) {
  static Input in;
  if (in.kind != kind || in.mb != mb) {
    in = Input();
    std::mt19937_64 rng(mb * 1000 + kind.size());
    size_t size = static_cast<size_t>(mb) << 20;
    in.text = kind == "dna"       ? dna_like(size, rng)
              : kind == "protein" ? protein_like(size, rng)
                                  : text_like(size, rng);
    in.sa = suffix_array(in.text);
    in.n = static_cast<int>(in.text.size());
    in.lcp.reset(LCPlinear(in.sa.data(), in.text.data(), in.n, hardware_threads()).constructDB());
    in.kind = kind;
    in.mb = mb;
  }
  return in;
}

// References for comparison. The single walk follows the successor ranks in one chain (what
// LCPlinear did before its walks were interleaved); the classic method keeps a rank array of
// n ints besides the result, which LCPlinear avoids.
int* lcp_single_walk(const int* SA, const unsigned char* text, int length) {
  int* LCP = new int[static_cast<size_t>(length) + 1];
  int count[256] = {0};
  for (int p = 0; p < length; p++) count[text[p]]++;
  for (int c = 0, sum = 0; c < 256; c++) {
    int n = count[c];
    count[c] = sum;
    sum += n;
  }
  int k = 0;
  LCP[count[text[length - 1]]++] = 0;
  for (int r = 0; r < length; r++) {
    if (SA[r] == 0) {
      k = r;
    } else {
      LCP[count[text[SA[r] - 1]]++] = r;
    }
  }
  for (int i = 0, h = 0; i < length; i++) {
    int nextk = LCP[k];
    if (k == 0) {
      LCP[0] = -1;
    } else {
      int q = SA[k - 1], lim = length - std::max(q, i);
      while (h < lim && text[q + h] == text[i + h] && text[i + h] != 1) h++;
      LCP[k] = h;
    }
    if (h > 0) h--;
    k = nextk;
  }
  LCP[length] = -1;
  return LCP;
}

int* lcp_rank_array(const int* SA, const unsigned char* text, int length) {
  std::unique_ptr<int[]> rank(new int[length]);
  int* LCP = new int[static_cast<size_t>(length) + 1];
  for (int r = 0; r < length; r++) rank[SA[r]] = r;
  for (int i = 0, h = 0; i < length; i++) {
    int k = rank[i];
    if (k == 0) {
      LCP[0] = -1;
    } else {
      int q = SA[k - 1], lim = length - std::max(q, i);
      while (h < lim && text[q + h] == text[i + h] && text[i + h] != 1) h++;
      LCP[k] = h;
    }
    if (h > 0) h--;
  }
  LCP[length] = -1;
  return LCP;
}

void BM_LcpReference(benchmark::State& state, std::string kind, bool single) {
  Input& in = input(kind, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<int[]> lcp(single ? lcp_single_walk(in.sa.data(), in.text.data(), in.n)
                                      : lcp_rank_array(in.sa.data(), in.text.data(), in.n));
    benchmark::DoNotOptimize(lcp.get());
    state.PauseTiming();
    if (!std::equal(lcp.get(), lcp.get() + in.n + 1, in.lcp.get()))
      state.SkipWithError("reference LCP differs");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.n);
}

void BM_LcpConstructDB(benchmark::State& state, std::string kind) {
  Input& in = input(kind, static_cast<int>(state.range(0)));
  const int threads = static_cast<int>(state.range(1));
  for (auto _ : state) {
    std::unique_ptr<int[]> lcp(
        LCPlinear(in.sa.data(), in.text.data(), in.n, threads).constructDB());
    benchmark::DoNotOptimize(lcp.get());
    state.PauseTiming();
    if (!std::equal(lcp.get(), lcp.get() + in.n + 1, in.lcp.get()))
      state.SkipWithError("LCP differs from the one of all threads");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in.n);
}

// Building the structure over the whole LCP array, sentinels included.
void BM_RmqBuild(benchmark::State& state, std::string kind) {
  Input& in = input(kind, static_cast<int>(state.range(0)));
  const DTidx n = static_cast<DTidx>(in.n) + 1;
  const int threads = static_cast<int>(state.range(1));
  for (auto _ : state) {
    RMQ_n_1 rmq(in.lcp.get(), n, threads);
    benchmark::DoNotOptimize(&rmq);
  }
  state.counters["per_elem"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// 10^7 queries: uniformly random ranges, or short ones (< 64).
void BM_RmqQuery(benchmark::State& state, std::string kind, bool shortranges) {
  Input& in = input(kind, static_cast<int>(state.range(0)));
  const DTidx n = static_cast<DTidx>(in.n) + 1;
  const int queries = 10000000;
  std::vector<DTidx> qi(queries), qj(queries);
  std::mt19937_64 rng(7);
  for (int q = 0; q < queries; q++) {
    DTidx i = rng() % n, j = shortranges ? std::min<DTidx>(n - 1, i + rng() % 64) : rng() % n;
    qi[q] = std::min(i, j);
    qj[q] = std::max(i, j);
  }
  std::unique_ptr<RMQ_n_1> rmq(new RMQ_n_1(in.lcp.get(), n, hardware_threads()));
  for (auto _ : state) {
    DTidx sum = 0;
    for (int q = 0; q < queries; q++) sum += rmq->query(qi[q], qj[q]);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_query"] = benchmark::Counter(
      queries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void register_all() {
  const int all = static_cast<int>(std::thread::hardware_concurrency());
  std::vector<int> threads = {1, 2, 4, 8};
  if (all > 8) threads.push_back(all);
  auto once3 = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
  };
  for (const char* kind : {"dna", "protein", "text"}) {
    for (int mb : {16, 128}) {
      std::string k = kind, suffix = "/" + k;
      for (int t : threads)
        once3(
            benchmark::RegisterBenchmark(("LcpConstructDB" + suffix).c_str(), BM_LcpConstructDB, k)
                ->Args({mb, t}));
      for (int t : threads)
        once3(benchmark::RegisterBenchmark(("RmqBuild" + suffix).c_str(), BM_RmqBuild, k)
                  ->Args({mb, t}));
      for (bool single : {true, false})
        once3(benchmark::RegisterBenchmark(
                  ((single ? "LcpRefSingleWalk" : "LcpRefRankArray") + suffix).c_str(),
                  BM_LcpReference, k, single)
                  ->Arg(mb));
      for (bool shortranges : {false, true})
        once3(benchmark::RegisterBenchmark(
                  ((shortranges ? "RmqQueryShort" : "RmqQueryRandom") + suffix).c_str(),
                  BM_RmqQuery, k, shortranges)
                  ->Arg(mb));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
