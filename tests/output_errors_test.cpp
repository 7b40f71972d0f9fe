// Output failures through the binary: a full device, a closed standard output, a reader that
// closes the pipe early. A run may only report success when all of its output was written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

struct Outcome {
  std::string err;
  int status = -1;  // exit status, or -1 after a signal
  int signal = 0;
};

// A database pair whose run writes several megabytes.
class BigOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/strmine_outerrXXXXXX";
    dir_ = mkdtemp(tmpl);
    db1_ = dir_ + "/db1";
    db2_ = dir_ + "/db2";
    std::mt19937 rng(3);
    std::string s;
    for (int i = 0; i < 40; ++i) {
      for (int k = 0; k < 400; ++k) s += static_cast<char>('a' + rng() % 20);
      s += '\n';
    }
    write_file(db1_, s);
    write_file(db2_, "");
  }
  void TearDown() override {
    unlink(db1_.c_str());
    unlink(db2_.c_str());
    rmdir(dir_.c_str());
  }
  static void write_file(const std::string& path, const std::string& content) {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  std::vector<std::string> args() const { return {"strmine", "1", db1_, db2_, "1", "1"}; }

  // Runs the binary with standard output set up by `out` in the child (after fork).
  template <typename Setup>
  static Outcome run(const std::vector<std::string>& argv, Setup out) {
    char err_tmpl[] = "/tmp/strmine_errXXXXXX";
    const int err_fd = mkstemp(err_tmpl);
    unlink(err_tmpl);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(err_fd, 2);
      out();
      std::vector<char*> a;
      for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      execv(STRMINE_BIN, a.data());
      _exit(127);
    }
    return finish(pid, err_fd);
  }
  static Outcome finish(pid_t pid, int err_fd) {
    Outcome o;
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFEXITED(st)) o.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) o.signal = WTERMSIG(st);
    lseek(err_fd, 0, SEEK_SET);
    o.err = run_detail::drain(err_fd);
    close(err_fd);
    return o;
  }

  std::string dir_, db1_, db2_;
};

TEST_F(BigOutput, FullDeviceIsAnError) {
  Outcome o = run(args(), [] {
    const int fd = open("/dev/full", O_WRONLY);
    dup2(fd, 1);
  });
  EXPECT_EQ(o.err, "strmine: error writing output: No space left on device\n");
  EXPECT_EQ(o.status, 3);
}

TEST_F(BigOutput, ClosedStandardOutputIsAnError) {
  Outcome o = run(args(), [] { close(1); });
  EXPECT_EQ(o.err, "strmine: error writing output: Bad file descriptor\n");
  EXPECT_EQ(o.status, 3);
}

// A reader that stops after one line ends the run quietly: by SIGPIPE, or with it ignored by
// status 141 and no message.
TEST_F(BigOutput, ReaderClosingEarlyEndsTheRunQuietly) {
  for (bool ignored : {false, true}) {
    // The child's process must not be killed before the reader closes: it is forked and the
    // pipe read here.
    char err_tmpl[] = "/tmp/strmine_errXXXXXX";
    const int err_fd = mkstemp(err_tmpl);
    unlink(err_tmpl);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::vector<std::string> argv = args();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(err_fd, 2);
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
      std::vector<char*> a;
      for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      execv(STRMINE_BIN, a.data());
      _exit(127);
    }
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
    }
    close(fds[0]);
    Outcome o = finish(pid, err_fd);
    EXPECT_EQ(o.err, "") << ignored;
    if (ignored) {
      EXPECT_EQ(o.status, 141);
    } else {
      EXPECT_EQ(o.signal, SIGPIPE);
    }
  }
}

}  // namespace

namespace {

TEST(OutputFile, UnwritableFileIsAnErrorBeforeAnyWork) {
  // The databases do not exist either: the output is opened first, so only its error shows.
  RunResult r = run_strmine({"-o", "/nonexistent/dir/out.txt", "/nonexistent/a", "/nonexistent/b"});
  EXPECT_EQ(r.err,
            "strmine: cannot open output file /nonexistent/dir/out.txt: No such file or "
            "directory\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 3);
}

}  // namespace
