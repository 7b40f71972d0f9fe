// End-to-end benchmark: generates reproducible database pairs (DNA-like, protein-like and
// text-like; 1, 16 and 128 MB in all), mines each pair with each thread count in a child
// process with the stage times recorded, and through the strmine binary, and reports the times
// of every stage and the peak resident memory per input byte. Each measurement is the median of
// --repeat runs (default 1), the thread counts side by side in one run.
//
//   e2e_bench [--keep DIR] [--threads 1,2,4,8,0] [--repeat R] [sizes in MB ...]
//
// (default sizes 1 16 128; thread count 0 is all hardware threads.)
// With --keep, the generated pairs stay in DIR as KIND-MB.db1 / KIND-MB.db2 (with KIND-MB.args
// holding the type and thresholds), for profiling the binary on them.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "FrequentStringsLinear.h"
#include "MiningRun.h"
#include "ParallelFor.h"
#include "SAfor2DBnaive.h"

namespace {

using Clock = std::chrono::steady_clock;

// One generated pair with the thresholds it is mined with. The counts of strings come from the
// generators, and bytes is the real size of both texts, which serves as the divisor for memory per
// input byte.
struct Dataset {
  std::string kind;
  int format;
  std::string db1, db2;
  int min, max;
  long long bytes;
  int strings1, strings2;
};

const char kDna[] = "ACGT";
const char kProtein[] = "ACDEFGHIKLMNPQRSTVWY";

// Sequence with repeats: random stretches mixed with mutated copies of earlier stretches.
std::string sequence(std::mt19937_64& rng, const char* alphabet, size_t alpha, size_t len,
                     const std::string& history) {
  std::string s;
  s.reserve(len);
  while (s.size() < len) {
    // Copying waits for enough history. A start is at most size - 2001 and a copy at most 1549
    // long, so it stays inside: with 6000 letters of history the last index read is at most 3999 +
    // 1548 = 5547.
    if (history.size() > 5000 && rng() % 4 == 0) {
      size_t from = rng() % (history.size() - 2000);
      size_t n = std::min<size_t>(50 + rng() % 1500, len - s.size());
      for (size_t i = 0; i < n; ++i)
        s += rng() % 50 == 0 ? alphabet[rng() % alpha] : history[from + i];
    } else {
      // Cutting each piece to what is still needed makes the result exactly len letters long.
      size_t n = std::min<size_t>(100 + rng() % 400, len - s.size());
      for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alpha];
    }
  }
  return s;
}

// FASTA records of sequences; a few motifs are planted in database 1 only.
void fasta_db(std::mt19937_64& rng, const char* alphabet, size_t alpha, size_t rec_len,
              long long bytes, bool plant, std::string& out, int& strings) {
  // Local to one call, so repeats are copied within a database and not from one database to the
  // other.
  std::string history;
  const std::string motifs[] = {"MOTIFAAA", "WWCCHHKK", "GATTACAGATTACA"};
  strings = 0;
  while (static_cast<long long>(out.size()) < bytes) {
    // Lengths run from half of rec_len to just under one and a half times it, 200 to 599 for 400.
    // Even the shortest is longer than the longest motif, which keeps the modulus for the planting
    // position above zero.
    size_t len = rec_len / 2 + rng() % rec_len;
    std::string s = sequence(rng, alphabet, alpha, len, history);
    if (plant && rng() % 3 == 0) {
      // A motif's characters only select letters of the alphabet, so the planted string is valid
      // for it but differs from the motif: with ACGT, G is 71, 71 % 4 = 3, which gives T, and
      // GATTACA becomes TCAACTC. A given motif lands in about one record in nine, just above the
      // tenth that the lower threshold asks for.
      const std::string& m = motifs[rng() % 3];
      size_t at = rng() % (s.size() - m.size());
      for (size_t i = 0; i < m.size(); ++i)
        s[at + i] = alphabet[static_cast<unsigned char>(m[i]) % alpha];
    }
    // Once about 1 MB has been gathered the history stops growing, which bounds its memory; later
    // copies still draw on that first part.
    if (history.size() < (1u << 20)) history += s;
    out += ">seq" + std::to_string(strings++) + " generated record\n";
    for (size_t p = 0; p < s.size(); p += 60) out += s.substr(p, 60) + "\n";
  }
}

// Lines of words drawn from a Zipf-like vocabulary.
void text_db(std::mt19937_64& rng, long long bytes, bool plant, std::string& out, int& strings) {
  std::vector<std::string> vocab;
  // A generator of its own with a fixed seed gives both databases the same vocabulary, whatever
  // state rng is in. Ordinary words are thus common to both, and the planted phrase sets database
  // 1 apart.
  std::mt19937_64 vr(99);
  for (int i = 0; i < 20000; ++i) {
    std::string w;
    size_t len = 2 + vr() % 9;
    for (size_t k = 0; k < len; ++k) w += static_cast<char>('a' + vr() % 26);
    vocab.push_back(w);
  }
  std::vector<double> weights(vocab.size());
  // The weight falls with the rank, so the first word is drawn about twice as often as the second
  // and three times as often as the third.
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / static_cast<double>(i + 1);
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  strings = 0;
  while (static_cast<long long>(out.size()) < bytes) {
    std::string line;
    size_t words = 4 + rng() % 16;
    for (size_t i = 0; i < words; ++i) {
      if (i) line += ' ';
      line += vocab[pick(rng)];
    }
    // About a fifth of the lines get the phrase, well above the tenth needed to reach the lower
    // threshold.
    if (plant && rng() % 5 == 0) line += " planted phrase";
    out += line + "\n";
    ++strings;
  }
}

// The seed depends on the size alone, and both databases draw from one generator, database 1
// first. Swapping the two calls or adding a draw between them changes the generated data. A kind
// other than dna and protein gives text.
Dataset make(const std::string& kind, long long total) {
  Dataset d;
  d.kind = kind;
  std::mt19937_64 rng(12345 + static_cast<unsigned>(total));
  // Database 1 gets 60%: of 1048576 bytes, 629145 go to it and the remaining 419431 to database 2.
  long long b1 = total * 6 / 10, b2 = total - b1;
  if (kind == "dna") {
    d.format = 2;
    fasta_db(rng, kDna, 4, 4000, b1, true, d.db1, d.strings1);
    fasta_db(rng, kDna, 4, 4000, b2, false, d.db2, d.strings2);
  } else if (kind == "protein") {
    d.format = 2;
    fasta_db(rng, kProtein, 20, 400, b1, true, d.db1, d.strings1);
    fasta_db(rng, kProtein, 20, 400, b2, false, d.db2, d.strings2);
  } else {
    d.format = 1;
    text_db(rng, b1, true, d.db1, d.strings1);
    text_db(rng, b2, false, d.db2, d.strings2);
  }
  // Strings in at least a tenth of database 1 and at most 1% of database 2.
  d.min = std::max(2, d.strings1 / 10);
  // The floor of 1 matters for small inputs: 250 strings give 2, but fewer than 100 would give 0.
  d.max = std::max(1, d.strings2 / 100);
  d.bytes = static_cast<long long>(d.db1.size() + d.db2.size());
  return d;
}

void write_file(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(content.data(), 1, content.size(), f) != content.size()) {
    perror(path.c_str());
    exit(1);
  }
  fclose(f);
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Stage times of the child's run, written to this pipe.
int stage_fd = -1;
// Start of the stage now running. The child sets it before its work begins, and record_stage moves
// it on.
Clock::time_point stage_t0;

// Called at the end of a stage. It sends one line, the stage name, a tab and the seconds, which
// the parent later searches by name. It is also installed as a plain function pointer with no
// context argument, so the pipe and the start time are globals.
void record_stage(const char* stage) {
  char line[128];
  int n = snprintf(line, sizeof line, "%s\t%.3f\n", stage, seconds_since(stage_t0));
  if (write(stage_fd, line, static_cast<size_t>(n)) < 0) _exit(3);
  // Restarted after the write, so the time spent reporting is not charged to the next stage.
  stage_t0 = Clock::now();
}

// Returns nothing useful: loading only, with an identity "suffix array".
class NoSort : public ConstructSA {
 public:
  int* construct(unsigned char*, int length, int**) override {
    int* sa = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(length)));
    std::iota(sa, sa + length, 0);
    return sa;
  }
};

// The status is the child's exit code, or -1 if it did not exit normally. The stages field holds
// the raw lines read from the pipe.
struct ChildResult {
  double wall = 0;
  long max_rss_kb = 0;
  int status = -1;
  std::string stages;
};

// Runs body in a forked child and gathers its stage lines, wall time and resource usage. Globals
// changed by body change only in the child, so one measurement leaves nothing behind for the next.
// The wall time spans from before the fork until the child has been reaped.
template <typename F>
ChildResult in_child(F body) {
  int fds[2];
  if (pipe(fds) != 0) exit(1);
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    stage_fd = fds[1];
    int devnull = open("/dev/null", O_WRONLY);
    // Done before body so that results are still formatted and written, but discarded. A program
    // started by exec inherits this descriptor too.
    dup2(devnull, 1);
    body();
    // Output still buffered has to be written by hand, as _exit does not flush it. The buffer may
    // also hold a copy of table text the parent had not flushed before the fork; that copy goes to
    // /dev/null as well.
    fflush(stdout);
    _exit(0);
  }
  // The parent must give up its own write end, or the read loop below would never see the end of
  // the pipe.
  close(fds[1]);
  ChildResult r;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.stages.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st;
  struct rusage ru;
  // Called only after the pipe has been drained, so the child cannot hang on a full pipe while the
  // parent waits. The usage returned is for this child alone.
  wait4(pid, &st, 0, &ru);
  r.wall = seconds_since(t0);
  r.max_rss_kb = ru.ru_maxrss;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace

// Median of the values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // Gives -1 for no values, and the upper middle one for an even count: of two repeats, the
  // larger.
  return v.empty() ? -1 : v[v.size() / 2];
}

int main(int argc, char** argv) {
  std::vector<long long> sizes;
  std::vector<int> threads = {1, 2, 4, 8, 0};
  int repeat = 1;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
      keep = argv[++i];
    } else if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, atoi(argv[++i]));
    } else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads.clear();
      // strtol moves p past each number and the comma is then skipped, so "1,8,0" gives the three
      // entries 1, 8 and 0.
      for (char* p = argv[++i]; *p;) {
        threads.push_back(static_cast<int>(strtol(p, &p, 10)));
        if (*p == ',') ++p;
      }
    } else {
      sizes.push_back(atoll(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {1, 16, 128};
  char tmpl[] = "/tmp/strmine_e2eXXXXXX";
  // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
  // array.
  std::string dir = mkdtemp(tmpl);
  std::string f1 = dir + "/db1", f2 = dir + "/db2";
  // The stages of a run; the last counts the repeats while it walks the intervals and writes.
  const char* stages[] = {"load + suffix array", "lcp", "counting + traversal + output"};
  // Must match the number of names above, and each name must match the text passed to the
  // observer, as a name that is not found is reported as -1.
  const int kStages = 3;

  printf("%-8s %6s %9s %9s %7s | %8s %8s %8s %10s | %8s %9s %8s\n", "kind", "MB", "strings1",
         "strings2", "threads", "load", "load+SA", "lcp", "count+trav", "binary", "peak MB",
         "B/byte");
  for (long long mb : sizes) {
    for (const char* kind : {"dna", "protein", "text"}) {
      Dataset d = make(kind, mb << 20);
      write_file(f1, d.db1);
      write_file(f2, d.db2);
      std::string type = std::to_string(d.format), mins = std::to_string(d.min),
                  maxs = std::to_string(d.max);
      if (!keep.empty()) {
        std::string base = keep + "/" + kind + "-" + std::to_string(mb);
        write_file(base + ".db1", d.db1);
        write_file(base + ".db2", d.db2);
        write_file(base + ".args", type + " " + mins + " " + maxs + "\n");
      }
      // Finds the name, then reads the number after the next tab: "lcp" in "load + suffix
      // array\t1.250\nlcp\t0.300\n" gives 0.3.
      auto stage = [](const std::string& stages, const char* name) {
        size_t p = stages.find(name);
        return p == std::string::npos ? -1.0 : atof(stages.c_str() + stages.find('\t', p) + 1);
      };
      for (int nt : threads) {
        std::vector<double> load_t, bin_t, rss;
        std::vector<std::vector<double>> stage_t(kStages);
        const int nthreads = nt > 0 ? nt : hardware_threads();
        const std::string nts = std::to_string(nthreads);
        for (int rep = 0; rep < repeat; ++rep) {
          ChildResult load = in_child([&]() {
            stage_t0 = Clock::now();
            NoSort ns;
            SAfor2DBnaive db(const_cast<char*>(f1.c_str()), const_cast<char*>(f2.c_str()), d.format,
                             &ns, nthreads);
            // Recorded while db is still alive, so releasing it is not part of the load time.
            record_stage("load");
          });
          ChildResult run = in_child([&]() {
            stage_t0 = Clock::now();
            // Set inside the child, so the parent's pointer and the other children are not
            // affected.
            frequent_stage_observer = record_stage;
            FrequentStringsLinear freq;
            freq.frequent(const_cast<char*>(f1.c_str()), const_cast<char*>(f2.c_str()), d.format,
                          d.min, d.max, nthreads);
          });
          ChildResult bin = in_child([&]() {
            // The binary gets its thread count through the environment, as the arguments carry
            // only the type, the files and the thresholds.
            setenv("STRMINE_THREADS", nts.c_str(), 1);
            execl(STRMINE_BIN, "strmine", type.c_str(), f1.c_str(), f2.c_str(), mins.c_str(),
                  maxs.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails, since on success it does not return. The parent then
            // sees status 127 and stops.
            _exit(127);
          });
          if (run.status != 0 || bin.status != 0) {
            fprintf(stderr, "run failed: status %d / %d\n", run.status, bin.status);
            return 1;
          }
          load_t.push_back(stage(load.stages, "load"));
          for (int k = 0; k < kStages; ++k)
            stage_t[static_cast<size_t>(k)].push_back(stage(run.stages, stages[k]));
          bin_t.push_back(bin.wall);
          rss.push_back(static_cast<double>(bin.max_rss_kb));
        }
        const double peak_kb = median(rss);
        // Memory per byte sets the peak against the size of both texts: 163840 KB for 16777216
        // bytes of input gives 10.
        printf("%-8s %6lld %9d %9d %7s | %8.2f %8.2f %8.2f %10.2f | %8.2f %9.1f %8.2f\n", kind, mb,
               d.strings1, d.strings2, nts.c_str(), median(load_t), median(stage_t[0]),
               median(stage_t[1]), median(stage_t[2]), median(bin_t), peak_kb / 1024.0,
               peak_kb * 1024.0 / static_cast<double>(d.bytes));
        // Shows each row as soon as it is measured and leaves no buffered text for the next fork
        // to copy.
        fflush(stdout);
      }
    }
  }
  // Both files are overwritten for each pair, so one removal at the end is enough; it must come
  // before rmdir, which needs an empty directory.
  unlink(f1.c_str());
  unlink(f2.c_str());
  rmdir(dir.c_str());
  printf(
      "\ntimes in seconds (medians); load = reading both files alone; load+SA includes it; binary "
      "= whole strmine process (output to /dev/null); peak = its maximum resident set\n");
  return 0;
}
