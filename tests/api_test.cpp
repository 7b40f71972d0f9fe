// The library (include/strmine/strmine.h): runs in one process give the program's output,
// failures come back as records and statuses, and the sink gets whole lines and can stop the
// run.
#include <gtest/gtest.h>
#include <strmine/strmine.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"
#include "temp_dir.h"

namespace {

const std::string kExamples = STRMINE_EXAMPLES;

strmine::Options example_options() {
  strmine::Options opt;
  opt.databases = {strmine::database({kExamples + "/db1.fa"}),
                   strmine::database({kExamples + "/db2.fa"})};
  opt.ranges = {{2, strmine::kUnbounded}, {0, 1}};
  opt.counts = true;
  return opt;
}

// Two databases of random lines, large enough (400 KB) that the walk runs in parallel chunks.
strmine::Options large_options(const TempDir& td) {
  std::mt19937 rng(7);
  std::string db[2];
  for (std::string& d : db) {
    while (d.size() < 200000) {
      const size_t len = 20 + rng() % 60;
      for (size_t i = 0; i < len; ++i) d += "ACGT"[rng() % 4];
      d += '\n';
    }
  }
  strmine::Options opt;
  opt.databases = {strmine::database({td.write("a.txt", db[0])}),
                   strmine::database({td.write("b.txt", db[1])})};
  opt.ranges = {{2, strmine::kUnbounded}, {0, 0}};
  opt.counts = true;
  return opt;
}

// Records each write and can stop or throw at the n-th one.
class RecordingSink : public strmine::Sink {
 public:
  explicit RecordingSink(size_t chunk, int stop_at = -1, bool throws = false)
      : chunk_(chunk), stop_at_(stop_at), throws_(throws) {}
  bool write(const char* data, size_t size) override {
    if (static_cast<int>(writes.size()) == stop_at_) {
      if (throws_) throw std::runtime_error("the reader gave up");
      return false;
    }
    writes.emplace_back(data, size);
    return true;
  }
  size_t chunk_bytes() const override { return chunk_; }
  std::string text() const {
    std::string s;
    for (const std::string& w : writes) s += w;
    return s;
  }
  std::vector<std::string> writes;

 private:
  size_t chunk_;
  int stop_at_;
  bool throws_;
};

// Two runs in one process, on one thread and on several, write what the program writes for
// the same options, and nothing on standard output.
TEST(Api, RunsInOneProcessGiveTheProgramsOutput) {
  const RunResult program =
      run_binary(STRMINE_BIN, {"strmine", "-c", "-f", "2", "inf", "-f", "0", "1",
                               kExamples + "/db1.fa", kExamples + "/db2.fa"});
  ASSERT_EQ(program.status, 0) << program.err;
  ASSERT_FALSE(program.out.empty());
  for (int threads : {1, 4, 1}) {
    strmine::Options opt = example_options();
    opt.threads = threads;
    strmine::StringSink sink;
    std::vector<strmine::Error> errors;
    testing::internal::CaptureStdout();
    const int status = strmine::run(opt, sink, &errors);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, strmine::kOk);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(sink.text, program.out) << threads << " threads";
  }
}

// Failures come back as a status and records, the process goes on.
TEST(Api, FailuresAreRecords) {
  TempDir td;
  const std::string missing = td.path() + "/missing.fa";
  const std::string list = td.write("list.txt", "s1\n");
  struct Case {
    const char* what;
    strmine::Options opt;
    int status;
    strmine::ErrorKind kind;
    std::string path;
    std::string message;
    long long line = 0;
  };
  std::vector<Case> cases;
  // Values the command line cannot give, refused as its own would be: nothing passes unasked.
  const auto refused = [&](const char* what, void (*set)(strmine::Options&), std::string message) {
    strmine::Options o = example_options();
    set(o);
    cases.push_back(
        {what, o, strmine::kUsageError, strmine::ErrorKind::Options, "", std::move(message)});
  };
  refused(
      "NaN support", [](strmine::Options& o) { o.support = NAN; }, "--support must lie in [0, 1]");
  refused(
      "NaN entropy", [](strmine::Options& o) { o.entropy = NAN; }, "--entropy must lie in [0, 1]");
  refused(
      "NaN growth", [](strmine::Options& o) { o.growth = NAN; },
      "--growth must be a finite number");
  refused(
      "infinite growth", [](strmine::Options& o) { o.growth = INFINITY; },
      "--growth must be a finite number");
  refused(
      "unknown compression", [](strmine::Options& o) { o.compress = "lz4"; },
      "--compress: 'lz4' is not one of gzip, zstd, xz, bzip2, none");
  refused(
      "unknown format",
      [](strmine::Options& o) { o.format = static_cast<strmine::InputFormat>(9); },
      "--format must be one of auto, raw, fasta, fastq");
  refused(
      "too many threads", [](strmine::Options& o) { o.threads = 5000; },
      "--threads must be at most 4096");
  refused(
      "a sample named as another file",
      [](strmine::Options& o) { o.databases[1].files[0].name = o.databases[0].files[0].path; },
      "sample name '" + example_options().databases[0].files[0].path + "' is already used");
  {
    strmine::Options o = example_options();
    o.databases[1] = strmine::database({missing});
    cases.push_back({"missing file", o, strmine::kLoadError, strmine::ErrorKind::Open, missing,
                     "cannot open " + missing + ": No such file or directory"});
  }
  {
    strmine::Options o = example_options();
    o.support = 2;
    cases.push_back({"support above 1", o, strmine::kUsageError, strmine::ErrorKind::Options, "",
                     "--support must lie in [0, 1]"});
  }
  {
    strmine::Options o = example_options();
    o.databases[0] = strmine::DatabaseSpec({}, list, list);
    cases.push_back({"malformed list", o, strmine::kLoadError, strmine::ErrorKind::List, list,
                     list + ":1: malformed line: sample name 's1' has no path after it", 1});
  }
  {
    const std::string dup = td.write("dup.txt", "# samples\na one.txt\n\na two.txt\n");
    strmine::Options o = example_options();
    o.databases[0] = strmine::DatabaseSpec({}, dup, dup);
    cases.push_back({"name repeated in a list", o, strmine::kLoadError, strmine::ErrorKind::List,
                     dup, dup + ":4: sample name 'a' is already used on line 2", 4});
  }
  for (const Case& c : cases) {
    strmine::StringSink sink;
    std::vector<strmine::Error> errors;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = strmine::run(c.opt, sink, &errors);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0].kind, c.kind) << c.what;
    EXPECT_EQ(errors[0].path, c.path) << c.what;
    EXPECT_EQ(errors[0].message, c.message) << c.what;
    EXPECT_EQ(errors[0].line, c.line) << c.what;
    EXPECT_EQ(sink.text, "") << c.what;
  }
}

// The sink gets whole lines, in chunks of about the size it asks for (for 0, as soon as the
// run has them: each line alone on one thread), which together are the whole output.
TEST(Api, TheSinkGetsWholeLines) {
  TempDir td;
  strmine::StringSink all;
  ASSERT_EQ(strmine::run(large_options(td), all), strmine::kOk);
  for (int threads : {1, 4}) {
    for (size_t chunk : {0, 1, 7, 100, 1 << 20}) {
      strmine::Options opt = large_options(td);
      opt.threads = threads;
      RecordingSink sink(chunk);
      ASSERT_EQ(strmine::run(opt, sink), strmine::kOk);
      EXPECT_EQ(sink.text(), all.text) << chunk;
      for (const std::string& w : sink.writes) {
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(w.back(), '\n') << chunk;
        if (chunk == 0 && threads == 1) {
          EXPECT_EQ(w.find('\n'), w.size() - 1) << "one line per write";
        }
      }
    }
  }
}

// A sink that returns false stops the run (kStopped, one Stopped record); one that throws
// stops it too, and its exception leaves run(). The output up to there is a prefix of the
// whole output.
TEST(Api, TheSinkStopsTheRun) {
  TempDir td;
  strmine::StringSink all;
  ASSERT_EQ(strmine::run(large_options(td), all), strmine::kOk);
  for (int threads : {1, 4}) {
    strmine::Options opt = large_options(td);
    opt.threads = threads;
    RecordingSink stops(1, 2);
    std::vector<strmine::Error> errors;
    EXPECT_EQ(strmine::run(opt, stops, &errors), strmine::kStopped);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].kind, strmine::ErrorKind::Stopped);
    EXPECT_EQ(stops.writes.size(), 2u);
    EXPECT_EQ(all.text.compare(0, stops.text().size(), stops.text()), 0);

    RecordingSink throws(1, 1, true);
    EXPECT_THROW(strmine::run(opt, throws), std::runtime_error);
    EXPECT_EQ(throws.writes.size(), 1u);
  }
  // The process runs on normally afterwards.
  strmine::StringSink again;
  EXPECT_EQ(strmine::run(large_options(td), again), strmine::kOk);
  EXPECT_EQ(again.text, all.text);
}

// A sink that asks to stop between the stages stops the run there, before anything is written,
// at whichever stage it asks.
TEST(Api, TheSinkStopsTheRunBetweenStages) {
  class StopsAtQuery : public strmine::Sink {
   public:
    explicit StopsAtQuery(int n) : n_(n) {}
    bool write(const char*, size_t) override {
      ++writes;
      return true;
    }
    bool stopped() const override { return ++queries_ > n_; }
    int writes = 0;
    int queries() const { return queries_; }

   private:
    int n_;
    mutable int queries_ = 0;
  };
  TempDir td;
  int stages = 0;
  for (int n = 0;; ++n) {
    StopsAtQuery sink(n);
    std::vector<strmine::Error> errors;
    const int status = strmine::run(large_options(td), sink, &errors);
    if (status == strmine::kOk) {
      stages = n;
      EXPECT_GT(sink.writes, 0);
      break;
    }
    EXPECT_EQ(status, strmine::kStopped) << n;
    EXPECT_EQ(sink.writes, 0) << n;
    EXPECT_EQ(sink.queries(), n + 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].kind, strmine::ErrorKind::Stopped);
  }
  EXPECT_EQ(stages, 3);  // after loading, sorting and the LCP array
}

// Runs at the same time in different threads, each on threads of its own, write what they
// write alone.
TEST(Api, RunsAtTheSameTime) {
  TempDir td;
  const strmine::Options large = large_options(td);
  strmine::StringSink alone;
  ASSERT_EQ(strmine::run(large, alone), strmine::kOk);
  const strmine::Options small = example_options();
  strmine::StringSink small_alone;
  ASSERT_EQ(strmine::run(small, small_alone), strmine::kOk);
  std::vector<strmine::StringSink> sinks(4);
  std::vector<int> status(4, -1);
  std::vector<std::thread> runs;
  for (size_t i = 0; i < sinks.size(); ++i) {
    runs.emplace_back([&, i]() {
      strmine::Options opt = i % 2 ? small : large;
      opt.threads = 2;
      status[i] = strmine::run(opt, sinks[i]);
    });
  }
  for (std::thread& t : runs) t.join();
  for (size_t i = 0; i < sinks.size(); ++i) {
    EXPECT_EQ(status[i], strmine::kOk) << i;
    EXPECT_TRUE(sinks[i].text == (i % 2 ? small_alone.text : alone.text)) << i;
  }
}

}  // namespace
