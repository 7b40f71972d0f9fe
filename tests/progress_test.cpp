// The progress reporter: plain lines and in-place redraws, written by a ticker thread while
// stages advance from several threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgressReporter.h"

namespace {

using std::chrono::milliseconds;

// Collects what a reporter writes to the write end of a pipe.
class Capture {
 public:
  Capture() {
    EXPECT_EQ(pipe(fds_), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~Capture() {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  // Waits until what was written so far holds `part` (false after a minute). The ticker's
  // lines come when the machine lets its thread run, so the tests wait for them rather than
  // for a time.
  bool wait_for(const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (drain(), text_.find(part) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
  }
  std::string text() {
    close(fds_[1]);
    fds_[1] = -1;
    drain();
    return text_;
  }

 private:
  void drain() {
    char buf[4096];
    ssize_t r;
    while ((r = read(fds_[0], buf, sizeof buf)) > 0) text_.append(buf, size_t(r));
  }

  int fds_[2] = {-1, -1};
  std::string text_;
};

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

void advance_from_threads(ProgressReporter& p, int threads, int steps) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&p, steps] {
      for (int i = 0; i < steps; ++i) p.advance(1);
    });
  }
  for (std::thread& w : workers) w.join();
}

// Not a terminal: a line per stage, repeated at most once per interval.
TEST(Progress, PlainLines) {
  Capture out;
  ProgressReporter p(milliseconds(5), milliseconds(40));
  p.start(out.fd(), false);
  const auto begin = std::chrono::steady_clock::now();
  p.stage("load", 400);
  advance_from_threads(p, 4, 100);
  EXPECT_TRUE(out.wait_for("strmine: load 100% "));
  p.stage("sort", 0);
  p.stage("done", 0);
  p.finish();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  const std::vector<std::string> lines = lines_of(out.text());
  ASSERT_GE(lines.size(), 4u);
  const std::regex form(R"(strmine: (load \d+%|sort|done) \d+\.\ds)");
  int load_lines = 0;
  std::string last_load;
  for (const std::string& l : lines) {
    EXPECT_TRUE(std::regex_match(l, form)) << l;
    if (l.rfind("strmine: load", 0) == 0) ++load_lines, last_load = l;
  }
  EXPECT_EQ(lines.front().substr(0, 17), "strmine: load 0% ");  // its time depends on the load
  EXPECT_GE(load_lines, 2);
  EXPECT_EQ(last_load.substr(0, 19), "strmine: load 100% ");  // every advance was counted
  EXPECT_LE(load_lines, 1 + int(ms / 40) + 1);
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 14), "strmine: sort ");
  EXPECT_EQ(lines.back().substr(0, 14), "strmine: done ");
}

// A terminal: the line is redrawn in place while the stage runs, and cleared at the end.
TEST(Progress, RedrawsInPlace) {
  Capture out;
  ProgressReporter p(milliseconds(5));
  p.start(out.fd(), true);
  p.stage("count", 1000);
  p.advance(500);
  EXPECT_TRUE(out.wait_for("\r\033[Kstrmine: count 50% "));
  p.finish();
  const std::string s = out.text();
  EXPECT_EQ(s.find('\n'), std::string::npos);
  EXPECT_EQ(s.rfind("\r\033[Kstrmine: count 0% 0.0s", 0), 0u) << s;
  EXPECT_NE(s.find("\r\033[Kstrmine: count 50% "), std::string::npos) << s;
  const std::string clear = "\r\033[K";
  ASSERT_GE(s.size(), clear.size());
  EXPECT_EQ(s.substr(s.size() - clear.size()), clear);
  size_t redraws = 0;
  for (size_t at = s.find(clear); at != std::string::npos; at = s.find(clear, at + 1)) ++redraws;
  EXPECT_GE(redraws, 3u);  // the stage line, at least one tick, the clearing
}

// Stages started and advanced from many threads at once, while the ticker draws.
TEST(Progress, ConcurrentStages) {
  Capture out;
  ProgressReporter p(milliseconds(1), milliseconds(1));
  p.start(out.fd(), false);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&p, t] {
      for (int i = 0; i < 200; ++i) {
        if (i % 50 == 0) p.stage(t % 2 ? "odd" : "even", 100);
        p.advance(1);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  p.finish();
  const std::vector<std::string> lines = lines_of(out.text());
  ASSERT_FALSE(lines.empty());
  for (const std::string& l : lines) {
    EXPECT_TRUE(std::regex_match(l, std::regex(R"(strmine: (odd|even) \d+% \d+\.\ds)"))) << l;
  }
}

// Before start and after finish every call is a no-op; a reporter can be started again.
TEST(Progress, OffAndRestart) {
  Capture out;
  ProgressReporter p(milliseconds(5));
  EXPECT_FALSE(p.enabled());
  p.stage("never", 10);
  p.advance(3);
  p.finish();
  p.start(out.fd(), false);
  EXPECT_TRUE(p.enabled());
  p.finish();
  p.finish();
  EXPECT_FALSE(p.enabled());
  p.stage("after", 10);
  p.start(out.fd(), false);
  p.stage("again", 0);
  p.finish();
  const std::vector<std::string> lines = lines_of(out.text());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "strmine: again 0.0s");

  // The run's reporter, switched off: its calls do nothing.
  progress_configure(0);
  progress_stage("off", 5);
  progress_advance(5);
  progress_finish();
}

}  // namespace

namespace {

// The strings and bytes of the answer, added from several threads, show with the stage that
// writes them and start again with the next stage.
TEST(Progress, StringsAndBytesOfTheAnswer) {
  Capture out;
  ProgressReporter p(milliseconds(2), milliseconds(10));
  p.start(out.fd(), false);
  p.stage("writing strings", 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&p] {
      for (int i = 0; i < 1000; ++i) p.output(3, 500);
    });
  }
  for (std::thread& w : workers) w.join();
  EXPECT_TRUE(out.wait_for("12000 strings, 2.0 MB"));
  p.stage("done", 0);
  p.finish();
  const std::vector<std::string> lines = lines_of(out.text());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines.front(), std::regex(R"(strmine: writing strings \d+\.\ds)")))
      << lines.front();
  EXPECT_TRUE(
      std::regex_match(lines[lines.size() - 2],
                       std::regex(R"(strmine: writing strings 12000 strings, 2\.0 MB \d+\.\ds)")))
      << lines[lines.size() - 2];
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(strmine: done \d+\.\ds)")))
      << lines.back();
}

}  // namespace
