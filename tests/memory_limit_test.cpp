// The binary under an address-space limit (RLIMIT_AS, set by prlimit for the child): when
// the database text, the suffix array, the sorter's working memory, the LCP array or the
// run's other arrays cannot be allocated, the run must end with status 255 and a line that
// names the memory shortage; it must never crash, end with status 1 or succeed with a wrong
// or missing output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "run_binary.h"
#include "sanitizer_build.h"
#include "temp_dir.h"

namespace {

const long kMB = 1 << 20;

// One run of the binary: its arguments and the output of the run without a limit.
struct Job {
  std::vector<std::string> args;
  std::string full_output;
  long text_bytes = 0;  // size of the database text
  // Smallest limit (to 64 KB) under which it succeeds, by thread count; absent: not known yet.
  std::map<int, long> full_limit;
};

// Faults known today, which are being fixed; the tests that meet them skip unless
// STRMINE_RUN_KNOWN_FAULTS is set. Remove an entry (and its skip) when the fault is fixed.

#define SKIP_KNOWN_FAULT(fault) \
  if (!getenv("STRMINE_RUN_KNOWN_FAULTS")) GTEST_SKIP() << "known fault, not fixed yet: " << fault

// Runs the job under an address-space limit, on one thread unless threads says otherwise:
// every thread reserves address space of its own (its stack, a malloc arena), so with threads
// the limit under which a run succeeds is no longer a matter of its arrays alone.
RunResult run_limited(const Job& job, long limit, int threads = 1) {
  std::vector<std::string> argv{"prlimit", "--as=" + std::to_string(limit), "/usr/bin/env",
                                "STRMINE_THREADS=" + std::to_string(threads), STRMINE_BIN};
  argv.insert(argv.end(), job.args.begin(), job.args.end());
  return run_binary("/usr/bin/prlimit", argv);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Empty when the result obeys the contract under a limit, else what is wrong.
std::string contract_violation(const Job& job, const RunResult& r) {
  if (r.status == 0) return r.out == job.full_output ? "" : "status 0 with a different output";
  if (r.status != 255) {
    return r.status < 0 ? "the process was killed by a signal"
                        : "status " + std::to_string(r.status) + " instead of 255";
  }
  if (lower(r.out + r.err).find("memory") == std::string::npos) {
    return "status 255 without a line that names the memory shortage";
  }
  // The options form's messages are all "strmine: " lines.
  if (!job.args.empty() && job.args[0][0] == '-') {
    for (size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
      if (r.err.compare(at, 9, "strmine: ") != 0) return "a line of stderr without \"strmine: \"";
      if (r.err.find('\n', at) == std::string::npos) break;
    }
  }
  return "";
}

std::string describe(const RunResult& r) {
  const std::string out = r.out.size() > 300 ? r.out.substr(r.out.size() - 300) : r.out;
  return "status " + std::to_string(r.status) + ", end of stdout \"" + out + "\", stderr \"" +
         r.err.substr(0, 300) + "\"";
}

// The outcome of a run reduced to what tells the failing allocation apart.
std::string outcome(const RunResult& r) {
  auto first_line = [](const std::string& s) { return s.substr(0, s.find('\n')); };
  return std::to_string(r.status) + "|" + (r.status == 0 ? "" : first_line(r.out)) + "|" +
         first_line(r.err);
}

// Every test runs on 1 and on 6 threads (the parameter): threads must not multiply the address
// space a run needs, nor break the contract under a limit.
class MemoryLimitTest : public testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
#ifndef STRMINE_SANITIZED
    dir_ = new TempDir;
    jobs_ = new std::map<std::string, Job>;
    baselines_ = new std::map<int, long>;
#endif
  }

  static void TearDownTestSuite() {
    delete jobs_;
    delete dir_;
    delete baselines_;
    jobs_ = nullptr;
    dir_ = nullptr;
    baselines_ = nullptr;
  }

  void SetUp() override {
#ifdef STRMINE_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#else
    threads_ = GetParam();
    auto it = baselines_->find(threads_);
    if (it == baselines_->end()) {
      const Job tiny = make_job(
          {"1", dir_->write("tiny1.txt", "ab\n"), dir_->write("tiny2.txt", "b\n"), "1", "1"}, 5);
      it = baselines_->emplace(threads_, smallest_passing_limit(tiny, 1 * kMB, 256 * kMB)).first;
    }
    baseline_ = it->second;
    ASSERT_GT(baseline_, 0) << "a tiny run does not succeed under any limit up to 256 MB";
#endif
  }

  // A job with the output of its run without a limit, which must succeed.
  static Job make_job(const std::vector<std::string>& args, long text_bytes) {
    Job job;
    job.args = args;
    job.text_bytes = text_bytes;
    const RunResult r = run_strmine(args);
    EXPECT_EQ(r.status, 0) << args[1] << ": " << describe(r);
    job.full_output = r.out;
    return job;
  }

  // The inputs, made on first use:
  // - "raw", "fasta", "options" (the options form): 1 MB; database 1 random DNA lines,
  //   database 2 near-copies of one block,
  //   whose long shared prefixes take the sorter beyond its shallow sort;
  // - "short_strings": 1 MB of strings of 1 to 3 bytes, so the arrays per string grow;
  // - "raw_12mb": 12 MB of random lines, whose sorter anchor arrays are too large to hide
  //   in the heap's free space.
  static Job& job(const std::string& name) {
    auto it = jobs_->find(name);
    if (it != jobs_->end()) return it->second;
    std::mt19937 rng(12);
    auto dna = [&](size_t n) {
      std::string s(n, 'A');
      for (char& c : s) c = "ACGT"[rng() % 4];
      return s;
    };
    auto lines = [&](long bytes, int min_len, int max_len) {
      std::string s;
      while (static_cast<long>(s.size()) < bytes) {
        s += dna(static_cast<size_t>(min_len + static_cast<int>(rng() % (max_len - min_len + 1))));
        s += '\n';
      }
      return s;
    };
    Job j;
    if (name == "raw" || name == "fasta" || name == "options") {
      const std::string db1 = lines(3 * kMB / 4, 60, 140);
      const std::string block = dna(4000);
      std::string db2;
      while (db2.size() < kMB / 4) {
        std::string copy = block;
        copy[rng() % copy.size()] = 'T';
        db2 += copy + "\n";
      }
      const long n = static_cast<long>(db1.size() + db2.size());
      if (name == "raw") {
        j = make_job({"1", dir_->write("db1.txt", db1), dir_->write("db2.txt", db2), "40", "1"}, n);
      } else if (name == "options") {
        // The options form over the same databases, with counts.
        j = make_job({"-c", "-f", "40", "inf", "-f", "0", "1", dir_->write("o1.txt", db1),
                      dir_->write("o2.txt", db2)},
                     n);
      } else {
        // One record per line of database 1; database 2's lines split into lines of 70.
        std::string fa1, fa2;
        for (size_t p = 0, k = 0; p < db1.size(); ++k) {
          const size_t nl = db1.find('\n', p);
          fa1 += ">r" + std::to_string(k) + "\n" + db1.substr(p, nl - p) + "\n";
          p = nl + 1;
        }
        for (size_t p = 0, k = 0; p < db2.size(); ++k) {
          const size_t nl = db2.find('\n', p);
          fa2 += ">x" + std::to_string(k) + "\n";
          for (size_t q = p; q < nl; q += 70)
            fa2 += db2.substr(q, std::min<size_t>(70, nl - q)) + "\n";
          p = nl + 1;
        }
        j = make_job({"2", dir_->write("db1.fa", fa1), dir_->write("db2.fa", fa2), "40", "1"}, n);
      }
    } else if (name == "short_strings") {
      const std::string many = lines(kMB, 1, 3);
      j = make_job(
          {"1", dir_->write("many.txt", many), dir_->write("one.txt", "ACGT\n"), "200000", "1"},
          static_cast<long>(many.size() + 5));
    } else {
      const std::string big = lines(12 * kMB, 60, 140);
      j = make_job(
          {"1", dir_->write("big.txt", big), dir_->write("tiny.txt", "ACGT\n"), "1000", "1"},
          static_cast<long>(big.size() + 5));
    }
    return (*jobs_)[name] = j;
  }

  // The smallest limit in [lo, hi] (to within 64 KB) under which the job succeeds, or 0.
  static long smallest_passing_limit(const Job& job, long lo, long hi) {
    auto passes = [&](long limit) {
      const RunResult r = run_limited(job, limit, threads_);
      return r.status == 0 && r.out == job.full_output;
    };
    if (!passes(hi)) return 0;
    while (hi - lo > 64 * 1024) {
      const long mid = lo + (hi - lo) / 2;
      (passes(mid) ? hi : lo) = mid;
    }
    return hi;
  }

  static long full_limit(Job& j) {
    auto it = j.full_limit.find(threads_);
    if (it == j.full_limit.end()) {
      it = j.full_limit
               .emplace(threads_,
                        smallest_passing_limit(j, baseline_, baseline_ + 64 * j.text_bytes))
               .first;
    }
    return it->second;
  }

  static void expect_obeys(const std::string& name, long limit, const RunResult& r) {
    EXPECT_EQ(contract_violation(job(name), r), "")
        << name << " under " << limit << " bytes (" << (limit - baseline_) / 1024
        << " KB above the baseline), " << threads_ << " threads: " << describe(r);
  }

  // Runs the job under the limit and checks the contract.
  static void expect_contract(const std::string& name, long limit) {
    expect_obeys(name, limit, run_limited(job(name), limit, threads_));
  }

  // Probes limits between lo and hi, bisecting towards the lowest limit at which the outcome
  // differs from lo's, down to `step` bytes, and checks the contract at every probe. Narrow
  // windows (an allocation between two large ones) show up as a different outcome there.
  static void expect_contract_across(const std::string& name, long lo, long hi, long step) {
    const Job& j = job(name);
    RunResult rlo = run_limited(j, lo, threads_), rhi = run_limited(j, hi, threads_);
    expect_obeys(name, lo, rlo);
    expect_obeys(name, hi, rhi);
    while (hi - lo > step && outcome(rlo) != outcome(rhi)) {
      const long mid = lo + (hi - lo) / 2;
      RunResult rmid = run_limited(j, mid, threads_);
      expect_obeys(name, mid, rmid);
      if (outcome(rmid) != outcome(rlo)) {
        hi = mid;
        rhi = rmid;
      } else {
        lo = mid;
        rlo = rmid;
      }
    }
  }

  static long text_bytes(const std::string& name) {
    return job(name).text_bytes;
  }

  static TempDir* dir_;
  static std::map<std::string, Job>* jobs_;
  static std::map<int, long>* baselines_;  // by thread count
  static long baseline_;  // limit under which a tiny run just succeeds, on this test's threads
  static int threads_;
};

TempDir* MemoryLimitTest::dir_ = nullptr;
std::map<std::string, Job>* MemoryLimitTest::jobs_ = nullptr;
std::map<int, long>* MemoryLimitTest::baselines_ = nullptr;
long MemoryLimitTest::baseline_ = 0;
int MemoryLimitTest::threads_ = 1;

const char* const kJobs[] = {"raw", "fasta", "options", "short_strings"};

// Below the text's own size: the database text cannot be allocated.
TEST_P(MemoryLimitTest, DatabaseTextCannotBeAllocated) {
  for (const char* name : kJobs) expect_contract(name, baseline_ + text_bytes(name) / 2);
}

// The text fits, the suffix array (4 bytes per text byte) does not.
TEST_P(MemoryLimitTest, SuffixArrayCannotBeAllocated) {
  for (const char* name : kJobs) expect_contract(name, baseline_ + 3 * text_bytes(name));
}

// Text and suffix array fit; the sorter's anchor arrays (6 bytes per 500 text bytes) do not.
// They lie in a window of some 100 KB just above the suffix array's need, which the probes
// find by bisection from a limit under which the suffix array does not fit to one under which
// it does.
TEST_P(MemoryLimitTest, SorterArraysCannotBeAllocated) {
  const long n = text_bytes("raw_12mb");
  expect_contract_across("raw_12mb", baseline_ + 2 * n, baseline_ + 12 * n, 4096);
}

// Text and suffix array fit, the LCP array (4 more bytes per text byte) does not.
TEST_P(MemoryLimitTest, LcpArrayCannotBeAllocated) {
  for (const char* name : kJobs) expect_contract(name, baseline_ + 7 * text_bytes(name));
}

// Text, suffix array and LCP array fit; the range-minimum structure, the counters, the
// arrays per string or the traversal stack do not.
TEST_P(MemoryLimitTest, RunArraysCannotBeAllocated) {
  for (const char* name : kJobs) {
    const long full = full_limit(job(name));
    ASSERT_GT(full, 0) << name << " fails under every limit up to 64 bytes per text byte";
    const long lo = baseline_ + 9 * text_bytes(name);
    for (long limit : {lo, (lo + full) / 2, full - 64 * 1024}) {
      if (limit > baseline_ && limit < full) expect_contract(name, limit);
    }
  }
}

// Limits on a grid from the baseline to the one under which the run succeeds, refined by
// bisection wherever neighbouring limits fail differently.
TEST_P(MemoryLimitTest, EveryLimitEndsWithTheResultOrAMemoryReason) {
  for (const char* name : kJobs) {
    const long full = full_limit(job(name));
    ASSERT_GT(full, 0) << name << " fails under every limit up to 64 bytes per text byte";
    const int kGrid = 6;
    for (int g = 0; g < kGrid; ++g) {
      expect_contract_across(name, baseline_ + (full - baseline_) * g / kGrid,
                             baseline_ + (full - baseline_) * (g + 1) / kGrid, 16 * 1024);
    }
  }
}

// With threads, every limit still ends with the whole result or a reason and status 255.
TEST_P(MemoryLimitTest, ThreadedRunsKeepTheContract) {
  if (threads_ != 1) GTEST_SKIP() << "runs on 4 threads whatever the parameter";
  for (const char* name : kJobs) {
    for (long per_byte : {2, 6, 9, 12, 20, 40, 64, 128, 256}) {
      const long limit = baseline_ + per_byte * text_bytes(name);
      expect_obeys(name, limit, run_limited(job(name), limit, 4));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, MemoryLimitTest, testing::Values(1, 6),
                         [](const testing::TestParamInfo<int>& p) {
                           return std::to_string(p.param) + "threads";
                         });

}  // namespace
