// Samples benchmark: generated genome-like samples (one FASTA file of contigs each, built from
// shared blocks with point mutations and a few sample-specific blocks; case samples also carry
// case-only blocks), two databases of cases and controls. Mines them per record, per file, and
// per file with sample counts of the maximal strings, each in a child process, and reports the
// wall time and the peak resident memory per input byte.
//
//   samples_bench [--samples N] [--kb K] [--keep DIR]     (default: 200 samples of 1024 KB)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "MiningRun.h"
#include "OutputWriter.h"
#include "ParallelFor.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string random_dna(std::mt19937_64& rng, size_t n) {
  static const char kDna[] = "ACGT";
  std::string s(n, 'A');
  for (char& c : s) c = kDna[rng() % 4];
  return s;
}

// One sample: about kb kilobytes of contigs.
std::string sample(std::mt19937_64& rng, const std::vector<std::string>& shared,
                   const std::vector<std::string>& case_only, bool is_case, size_t kb, int id) {
  std::string genome;
  const size_t target = kb << 10;
  while (genome.size() < target) {
    const unsigned r = static_cast<unsigned>(rng() % 100);
    std::string block;
    if (r < 90) {
      block = shared[rng() % shared.size()];
      for (char& c : block)
        if (rng() % 100 == 0) c = "ACGT"[rng() % 4];  // 1% point mutations
    } else if (r < 95 && is_case) {
      block = case_only[rng() % case_only.size()];
    } else {
      block = random_dna(rng, 2000 + rng() % 4000);  // sample-specific
    }
    genome += block;
  }
  std::string fasta;
  int contig = 0;
  for (size_t p = 0; p < genome.size();) {
    const size_t len = std::min(genome.size() - p, static_cast<size_t>(20000 + rng() % 80000));
    fasta += ">sample" + std::to_string(id) + "_contig" + std::to_string(contig++) + "\n";
    for (size_t q = 0; q < len; q += 80)
      fasta += genome.substr(p + q, std::min<size_t>(80, len - q)) + "\n";
    p += len;
  }
  return fasta;
}

struct Result {
  double wall = 0;
  long rss_kb = 0;
  int status = -1;
};

Result in_child(const MiningOptions& opt) {
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    OutputWriter out;
    if (!(opt.output.empty() ? out.open_stdout() : out.open_file(opt.output))) _exit(3);
    _exit(run_mining(opt, out, nullptr));
  }
  int st = 0;
  struct rusage ru;
  wait4(pid, &st, 0, &ru);
  Result r;
  r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  r.rss_kb = ru.ru_maxrss;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 200;
  size_t kb = 1024;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--samples") == 0) samples = atoi(argv[i + 1]);
    if (strcmp(argv[i], "--kb") == 0) kb = static_cast<size_t>(atol(argv[i + 1]));
    if (strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
  }
  std::string dir = keep;
  if (dir.empty()) {
    char tmpl[] = "/tmp/strmine_samplesXXXXXX";
    dir = mkdtemp(tmpl);
  }
  std::mt19937_64 rng(2026);
  std::vector<std::string> shared, case_only;
  for (int i = 0; i < 400; ++i) shared.push_back(random_dna(rng, 3000 + rng() % 5000));
  for (int i = 0; i < 20; ++i) case_only.push_back(random_dna(rng, 1000 + rng() % 2000));
  MiningOptions base;
  base.databases.resize(2);
  long long bytes = 0;
  for (int s = 0; s < samples; ++s) {
    const bool is_case = s < samples / 2;
    const std::string path = dir + "/" + (is_case ? "case" : "control") + std::to_string(s) + ".fa";
    const std::string content = sample(rng, shared, case_only, is_case, kb, s);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(content.data(), 1, content.size(), f) != content.size()) return 1;
    fclose(f);
    bytes += static_cast<long long>(content.size());
    base.databases[is_case ? 0 : 1].files.push_back(
        InputFile{path, (is_case ? "case" : "control") + std::to_string(s)});
  }
  base.output = "/dev/null";
  base.progress = 0;
  const long long half = samples / 2;
  // In at least half of the cases and in none of the controls; 31-mers (the maximal strings
  // from 31 bytes on), since all substrings of the case-only blocks would be gigabytes.
  base.ranges = {FrequencyRange{half / 2, kUnbounded}, FrequencyRange{0, 0}};
  base.min_length = 31;

  struct Run {
    const char* name;
    bool per_file, sample_counts, maximal;
  };
  const Run runs[] = {{"per record", false, false, false},
                      {"--per-file", true, false, false},
                      {"--per-file --sample-counts --maximal", true, true, true}};
  printf(
      "%d samples, %.1f MB in all, %d threads; -f %lld inf -f 0 0 --min-length 31, and "
      "--max-length 31 without --maximal\n",
      samples, static_cast<double>(bytes) / (1 << 20), hardware_threads(), half / 2);
  printf("%-40s %9s %9s %8s\n", "run", "seconds", "peak MB", "B/byte");
  for (const Run& r : runs) {
    MiningOptions opt = base;
    opt.per_file = r.per_file;
    opt.sample_counts = r.sample_counts;
    opt.maximal = r.maximal;
    if (!r.maximal) opt.max_length = 31;
    Result res = in_child(opt);
    if (res.status != 0) {
      fprintf(stderr, "%s: status %d\n", r.name, res.status);
      return 1;
    }
    printf("%-40s %9.2f %9.1f %8.2f\n", r.name, res.wall, static_cast<double>(res.rss_kb) / 1024,
           static_cast<double>(res.rss_kb) * 1024 / static_cast<double>(bytes));
    fflush(stdout);
  }
  if (keep.empty()) {
    for (const DatabaseSpec& db : base.databases)
      for (const InputFile& f : db.files) unlink(f.path.c_str());
    rmdir(dir.c_str());
  }
  return 0;
}
