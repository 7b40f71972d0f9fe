// The output file through the binary: it is replaced only by a complete output. An output that
// is also an input is refused before any work; a failed or interrupted run leaves the former
// file as it was and no temporary file behind; closed standard descriptors are not taken by
// the files the run opens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char kOld[] = "the former content\n";

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The names in dir, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// Names in dir that look like the run's temporary files.
std::vector<std::string> temporaries_in(const std::string& dir) {
  std::vector<std::string> v;
  for (const std::string& n : names_in(dir)) {
    if (n.find(".strmine-") != std::string::npos) v.push_back(n);
  }
  return v;
}

struct Child {
  pid_t pid = -1;
  int err_fd = -1;
};

// Starts strmine with args; setup runs in the child before exec (to close descriptors).
Child start(
    const std::vector<std::string>& args, const std::function<void()>& setup = [] {}) {
  char err_tmpl[] = "/tmp/strmine_errXXXXXX";
  Child c;
  c.err_fd = mkstemp(err_tmpl);
  unlink(err_tmpl);
  std::vector<std::string> argv{"strmine"};
  argv.insert(argv.end(), args.begin(), args.end());
  c.pid = fork();
  if (c.pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(c.err_fd, 2);
    setup();
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(STRMINE_BIN, a.data());
    _exit(127);
  }
  return c;
}

struct Ended {
  int status = -1;  // exit status, or -1 after a signal
  int signal = 0;
  std::string err;
};

Ended wait_for(const Child& c) {
  Ended e;
  int st = 0;
  waitpid(c.pid, &st, 0);
  if (WIFEXITED(st)) e.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) e.signal = WTERMSIG(st);
  lseek(c.err_fd, 0, SEEK_SET);
  e.err = run_detail::drain(c.err_fd);
  close(c.err_fd);
  return e;
}

// Sends sig to the child until it has ended, and returns how it ended. A sanitizer's runtime
// may hold a signal back until the process's next library call; one that comes just before a
// blocking open of a pipe would then wait for a writer that never comes. A second signal
// interrupts that open.
Ended signal_until_ended(const Child& c, int sig) {
  for (int tries = 0; tries < 600; ++tries) {
    if (kill(c.pid, sig) != 0) break;
    for (int i = 0; i < 100; ++i) {
      siginfo_t info{};
      if (waitid(P_PID, c.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) {
        return wait_for(c);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return wait_for(c);
}

// Waits until cond holds (polling); false after a minute.
bool wait_until(const std::function<bool()>& cond) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    db1_ = dir_.write("in/one.txt", "ab\nb\nabc\n");
    db2_ = dir_.write("in/two.txt", "b\n");
    out_dir_ = dir_.path() + "/out";
    out_ = dir_.write("out/result.txt", kOld);
  }
  // The output directory holds the former output file alone, unchanged.
  void expect_untouched() {
    EXPECT_EQ(read_file(out_), kOld);
    EXPECT_EQ(names_in(out_dir_), std::vector<std::string>{"result.txt"});
  }

  TempDir dir_;
  std::string db1_, db2_, out_dir_, out_;
};

TEST_F(OutputFile, OutputThatIsAnInputIsRefusedBeforeAnyWork) {
  const std::string d = dir_.path() + "/in/";
  fs::create_symlink(db1_, d + "link.txt");
  fs::create_hard_link(db1_, d + "hard.txt");
  dir_.write("in/db.gz", std::string("\x1f\x8b\x08garbage", 10));
  dir_.write("in/list.txt", "s1 one.txt\ns2 two.txt\n");
  struct Case {
    std::vector<std::string> args;
    std::string output;  // the file that must stay as it was
    std::string message;
  };
  const Case cases[] = {
      {{"-c", "-o", db1_, db1_, db2_},
       db1_,
       "the output file " + db1_ + " is the input file " + db1_},
      {{"-c", "-o", d + "link.txt", db1_, db2_},
       db1_,
       "the output file " + d + "link.txt is the input file " + db1_},
      {{"-c", "-o", d + "hard.txt", db2_, db1_},
       db1_,
       "the output file " + d + "hard.txt is the input file " + db1_},
      {{"-o", d + "db.gz", db2_ + "," + d + "db.gz", db1_},
       d + "db.gz",
       "the output file " + d + "db.gz is the input file " + d + "db.gz"},
      {{"--per-file", "-o", d + "list.txt", "@" + d + "list.txt", db1_},
       d + "list.txt",
       "the output file " + d + "list.txt is the list file " + d + "list.txt"},
      {{"--per-file", "-o", d + "two.txt", db1_, "--list", d + "list.txt"},
       db2_,
       "the output file " + d + "two.txt is the input file " + d + "two.txt"},
  };
  for (const Case& c : cases) {
    const std::string before = read_file(c.output);
    RunResult r = run_strmine(c.args);
    EXPECT_EQ(r.err, "strmine: " + c.message + "\n");
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(c.output), before) << c.message;
    EXPECT_EQ(temporaries_in(d), std::vector<std::string>{}) << c.message;
  }
  // A device is written directly and may be an input too.
  RunResult r = run_strmine({"-c", "-o", "/dev/null", db1_, "/dev/null"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(OutputFile, SuccessReplacesTheFileKeepingItsModeAndTheLink) {
  const std::string expected = "abc\t1\t0\na\t2\t0\nab\t2\t0\nbc\t1\t0\nb\t3\t1\nc\t1\t0\n";
  ASSERT_EQ(chmod(out_.c_str(), 0640), 0);
  RunResult r = run_strmine({"-c", "-o", out_, db1_, db2_});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(out_), expected);
  struct stat st;
  ASSERT_EQ(stat(out_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(out_dir_), std::vector<std::string>{"result.txt"});

  // Through a symbolic link the file it names is replaced and the link stays a link.
  const std::string link = out_dir_ + "/link.txt";
  fs::create_symlink("result.txt", link);
  r = run_strmine({"-o", link, db1_, db2_});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(out_), "abc\na\nab\nbc\nb\nc\n");

  // A new file gets the mode the umask gives.
  const mode_t old_mask = umask(027);
  r = run_strmine({"-o", out_dir_ + "/new.txt", db1_, db2_});
  umask(old_mask);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(stat((out_dir_ + "/new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(out_dir_), (std::vector<std::string>{"link.txt", "new.txt", "result.txt"}));
}

TEST_F(OutputFile, FailedRunLeavesTheFormerFile) {
  const std::string gz = dir_.write("in/bad.gz", std::string("\x1f\x8b\x08garbage", 10));
  const std::string fq = dir_.write("in/short.fq", "@r\nACGT\n+\nII\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {{"-o", out_, db1_, dir_.path() + "/missing"},
       "strmine: cannot open " + dir_.path() + "/missing: No such file or directory\n",
       255},
      {{"-o", out_, db1_, gz}, "strmine: " + gz + ": truncated gzip data\n", 255},
      {{"-o", out_, "--format", "fastq", fq, db2_},
       "strmine: " + fq + ": record 1: quality length 2 differs from sequence length 4\n",
       255},
  };
  for (const Case& c : cases) {
    RunResult r = run_strmine(c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    expect_untouched();
  }
  // A file that may not be written is not replaced although its directory allows it (as root
  // it may be written, and then is).
  ASSERT_EQ(chmod(out_.c_str(), 0444), 0);
  RunResult r = run_strmine({"-o", out_, db1_, db2_});
  if (access(out_.c_str(), W_OK) != 0) {
    EXPECT_EQ(r.err, "strmine: cannot open output file " + out_ + ": Permission denied\n");
    EXPECT_EQ(r.status, 3);
    expect_untouched();
  }
}

// A signal at several points of a run: waiting for a database pipe to be opened, in the middle
// of a database, between two databases, and while the output is written. The run ends by the
// signal itself, without the temporary file, and the former output stays.
TEST_F(OutputFile, SignalLeavesTheFormerFile) {
  const std::string fifo1 = dir_.path() + "/in/fifo1", fifo2 = dir_.path() + "/in/fifo2";
  ASSERT_EQ(mkfifo(fifo1.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(fifo2.c_str(), 0600), 0);
  enum Point { BeforeOpen, InFirst, BetweenDatabases };
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (Point point : {BeforeOpen, InFirst, BetweenDatabases}) {
      SCOPED_TRACE(testing::Message() << "signal " << sig << " point " << point);
      Child c = start({"-t", "2", "-o", out_, fifo1, fifo2});
      // The temporary file is made before anything is read.
      ASSERT_TRUE(wait_until([&] { return !temporaries_in(out_dir_).empty(); }));
      int w1 = -1, w2 = -1;
      if (point != BeforeOpen) {
        w1 = open(fifo1.c_str(), O_WRONLY);  // returns once the run has opened it
        ASSERT_GE(w1, 0);
        ASSERT_EQ(write(w1, "abc\nab", 6), 6);
        if (point == BetweenDatabases) {
          close(w1);
          w1 = -1;
          w2 = open(fifo2.c_str(), O_WRONLY);  // the first database has been read to its end
          ASSERT_GE(w2, 0);
        }
      }
      Ended e = signal_until_ended(c, sig);
      if (w1 >= 0) close(w1);
      if (w2 >= 0) close(w2);
      EXPECT_EQ(e.signal, sig);
      EXPECT_EQ(e.err, "");
      expect_untouched();
    }
  }
  // While the output is written: a run whose output takes many writes, stopped once the
  // temporary file holds some of it. A run that ends before the signal is sent (the machine
  // may be fast) is tried again with a larger input.
  std::mt19937 rng(5);
  std::string big;
  bool caught = false;
  for (int attempt = 0; attempt < 6 && !caught; ++attempt) {
    for (int i = 0; i < (200 << attempt); ++i) {
      for (int k = 0; k < 400; ++k) big += static_cast<char>('a' + rng() % 20);
      big += '\n';
    }
    const std::string db = dir_.write("in/big.txt", big);
    Child c = start({"-t", "2", "-c", "-o", out_, db, db2_});
    std::string temp;
    wait_until([&] {
      const std::vector<std::string> t = temporaries_in(out_dir_);
      struct stat st;
      return (!t.empty() && stat((out_dir_ + "/" + t[0]).c_str(), &st) == 0 && st.st_size > 0) ||
             waitpid(c.pid, nullptr, WNOHANG) != 0;
    });
    if (kill(c.pid, SIGTERM) != 0) {  // already gone (and reaped above)
      close(c.err_fd);
      ASSERT_EQ(dir_.write("out/result.txt", kOld), out_);
      continue;
    }
    Ended e = wait_for(c);
    if (e.signal != SIGTERM) {
      EXPECT_EQ(e.status, 0);  // done before the signal came
      ASSERT_EQ(dir_.write("out/result.txt", kOld), out_);
      continue;
    }
    caught = true;
    EXPECT_EQ(e.err, "");
    expect_untouched();
  }
  EXPECT_TRUE(caught) << "every run ended before the signal";
}

// With standard input, output or error closed, no file the run opens takes its place: the
// messages do not end up in the output file, nor the output in a database.
TEST_F(OutputFile, ClosedStandardDescriptorsAreNotTaken) {
  const std::string expected = "abc\na\nab\nbc\nb\nc\n";
  for (int closed : {0, 2}) {
    Child c = start({"--progress", "-o", out_, db1_, db2_}, [closed] { close(closed); });
    Ended e = wait_for(c);
    EXPECT_EQ(e.status, 0) << closed;
    EXPECT_EQ(read_file(out_), expected) << closed;
    EXPECT_EQ(read_file(db1_), "ab\nb\nabc\n");
  }
  // A failure with standard error closed: the message is lost, the former file is not.
  ASSERT_EQ(dir_.write("out/result.txt", kOld), out_);
  Child c = start({"-o", out_, db1_, dir_.path() + "/missing"}, [] { close(2); });
  Ended e = wait_for(c);
  EXPECT_EQ(e.status, 255);
  expect_untouched();
  // The five-argument form, standard output to the output file and standard error closed.
  c = start({"1", db1_, db2_, "1", "1"}, [this] {
    const int fd = open(out_.c_str(), O_WRONLY | O_TRUNC);
    dup2(fd, 1);
    close(fd);
    close(2);
    close(0);
  });
  e = wait_for(c);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(read_file(out_), expected);
}

}  // namespace
