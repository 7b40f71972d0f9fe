// ds_ssort on texts made of many exact copies of a short string, laid out as the miner lays
// out a database (each line followed by the separator 1, a terminator 0 at the end): one-letter
// lines, identical lines of 50 or 1000 random DNA letters, the same with one line in a hundred
// carrying a point mutation, and copies of a block of such copies. Also blind_ssort on a run
// of one letter, the trie's worst case. Each text is checked against libdivsufsort when it is
// installed.
//
//   repetitive_bench [--scale=N] [benchmark flags]
//
// --scale multiplies the number of copies (default 1).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/testing.h"

#ifdef HAVE_DIVSUFSORT
#include <divsufsort.h>
#endif

namespace {

typedef std::vector<UChar> Bytes;

int g_overshoot = 0;
size_t g_scale = 1;

// Lines joined as the miner does: each followed by 1, then the terminator 0.
Bytes database(const std::vector<std::string>& lines) {
  Bytes t;
  for (const std::string& l : lines) {
    t.insert(t.end(), l.begin(), l.end());
    t.push_back(1);
  }
  t.push_back(0);
  return t;
}

std::string dna(size_t len, std::mt19937& rng) {
  std::string s(len, 'A');
  for (char& c : s) c = "ACGT"[rng() & 3];
  return s;
}

// copies identical lines of len letters; every mutate_every-th line (0: none) has one
// letter changed.
Bytes copies(size_t len, size_t copies, size_t mutate_every) {
  std::mt19937 rng(static_cast<unsigned>(len * 31 + copies));
  const std::string line = len == 1 ? std::string("a") : dna(len, rng);
  std::vector<std::string> lines(copies, line);
  if (mutate_every)
    for (size_t k = rng() % mutate_every; k < copies; k += mutate_every)
      lines[k][rng() % len] = "ACGT"[rng() & 3];
  return database(lines);
}

// A block of 300 identical lines and a few variants, repeated with a changed line per block.
Bytes copies_of_copies(size_t blocks) {
  std::mt19937 rng(7);
  const std::string line = dna(80, rng);
  std::vector<std::string> block(300, line);
  for (int k = 0; k < 5; k++) block[rng() % block.size()][rng() % 80] = 'N';
  std::vector<std::string> lines;
  for (size_t b = 0; b < blocks; b++) {
    std::vector<std::string> c = block;
    c[rng() % c.size()] = dna(80, rng);
    lines.insert(lines.end(), c.begin(), c.end());
  }
  return database(lines);
}

#ifdef HAVE_DIVSUFSORT
uint64_t checksum(const std::vector<Int32>& sa) {
  uint64_t h = 0;
  for (Int32 v : sa) h = h * 0x100000001b3ull + static_cast<uint32_t>(v);
  return h;
}
#endif

void sort_text(benchmark::State& state, Bytes (*make)(size_t), size_t arg) {
  const Bytes text = make(arg * g_scale);
  const size_t n = text.size();
  Bytes buf(n + static_cast<size_t>(g_overshoot));
  std::vector<Int32> sa(n);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(text.begin(), text.end(), buf.begin());
    state.ResumeTiming();
    ds_ssort(buf.data(), sa.data(), static_cast<Int32>(n), DsSettings());
  }
  state.counters["MB"] = static_cast<double>(n) / (1 << 20);
#ifdef HAVE_DIVSUFSORT
  std::vector<Int32> ref(n);
  divsufsort(text.data(), ref.data(), static_cast<saidx_t>(n));
  if (checksum(ref) != checksum(sa)) state.SkipWithError("suffix array differs from divsufsort");
#endif
}

Bytes one_letter_lines(size_t m) {
  return copies(1, m, 0);
}
Bytes dna50_lines(size_t m) {
  return copies(50, m, 0);
}
Bytes dna1000_lines(size_t m) {
  return copies(1000, m, 0);
}
Bytes dna50_lines_mutated(size_t m) {
  return copies(50, m, 100);
}
Bytes dna1000_lines_mutated(size_t m) {
  return copies(1000, m, 100);
}

void BM_one_letter_lines(benchmark::State& s) {
  sort_text(s, one_letter_lines, s.range(0));
}
void BM_dna50_lines(benchmark::State& s) {
  sort_text(s, dna50_lines, s.range(0));
}
void BM_dna1000_lines(benchmark::State& s) {
  sort_text(s, dna1000_lines, s.range(0));
}
void BM_dna50_lines_mutated(benchmark::State& s) {
  sort_text(s, dna50_lines_mutated, s.range(0));
}
void BM_dna1000_lines_mutated(benchmark::State& s) {
  sort_text(s, dna1000_lines_mutated, s.range(0));
}
void BM_copies_of_copies(benchmark::State& s) {
  sort_text(s, copies_of_copies, s.range(0));
}

// blind_ssort of all suffixes of a run of one letter, as deep sort would hand it a group.
void BM_blind_sort_run(benchmark::State& state) {
  const Int32 n = static_cast<Int32>(state.range(0) * static_cast<int64_t>(g_scale));
  Bytes buf(static_cast<size_t>(n) + static_cast<size_t>(g_overshoot), 0);
  std::fill(buf.begin(), buf.begin() + n, 'a');
  deep_shallow::StageRun stage(buf.data(), nullptr, n);
  std::vector<Int32> a(static_cast<size_t>(n));
  for (auto _ : state) {
    state.PauseTiming();
    for (Int32 i = 0; i < n; i++) a[static_cast<size_t>(i)] = i;
    state.ResumeTiming();
    deep_shallow::blind_ssort(stage.thread(), a.data(), n, 0);
  }
  for (Int32 i = 0; i < n; i++)
    if (a[static_cast<size_t>(i)] != n - 1 - i) {
      state.SkipWithError("wrong order");
      break;
    }
}

}  // namespace

BENCHMARK(BM_one_letter_lines)->Arg(1 << 14)->Arg(1 << 16)->Arg(1 << 18)->Arg(1 << 20);
BENCHMARK(BM_dna50_lines)->Arg(2000)->Arg(8000)->Arg(32000);
BENCHMARK(BM_dna1000_lines)->Arg(250)->Arg(1000)->Arg(4000);
BENCHMARK(BM_dna50_lines_mutated)->Arg(8000)->Arg(32000);
BENCHMARK(BM_dna1000_lines_mutated)->Arg(1000)->Arg(4000);
BENCHMARK(BM_copies_of_copies)->Arg(20)->Arg(80);
BENCHMARK(BM_blind_sort_run)->Arg(20000)->Arg(200000);

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("--scale=", 0) == 0)
      g_scale = std::stoul(a.substr(8));
    else
      args.push_back(argv[i]);
  }
  int nargs = static_cast<int>(args.size());
  g_overshoot = init_ds_ssort(500, 2000);  // the mining program's settings
  if (g_overshoot == 0) return 1;
  benchmark::Initialize(&nargs, args.data());
  if (benchmark::ReportUnrecognizedArguments(nargs, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
