// Runs the strmine binary in a child process and captures its output and exit status.
#ifndef STRMINE_TESTS_RUN_BINARY_H
#define STRMINE_TESTS_RUN_BINARY_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the process did not exit normally
};

namespace run_detail {
inline std::string drain(int fd) {
  std::string s;
  char buf[65536];
  ssize_t r;
  while ((r = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(r));
  return s;
}
}  // namespace run_detail

// Runs argv (argv[0] is the program's invocation name, exe the file that is executed) with
// standard input from in_path (or /dev/null) and returns what it wrote. in_child, when given,
// runs in the child just before the program (to set a resource limit, say).
inline RunResult run_binary(const std::string& exe, const std::vector<std::string>& argv,
                            const std::string& in_path = "/dev/null",
                            const std::function<void()>& in_child = nullptr) {
  char out_tmpl[] = "/tmp/strmine_outXXXXXX";
  char err_tmpl[] = "/tmp/strmine_errXXXXXX";
  int out_fd = mkstemp(out_tmpl);
  int err_fd = mkstemp(err_tmpl);
  unlink(out_tmpl);
  unlink(err_tmpl);
  RunResult res;
  pid_t pid = fork();
  if (pid == 0) {
    int in_fd = open(in_path.c_str(), O_RDONLY);
    if (in_fd >= 0) dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (in_child) in_child();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(exe.c_str(), args.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) res.status = WEXITSTATUS(st);
  lseek(out_fd, 0, SEEK_SET);
  lseek(err_fd, 0, SEEK_SET);
  res.out = run_detail::drain(out_fd);
  res.err = run_detail::drain(err_fd);
  close(out_fd);
  close(err_fd);
  return res;
}

// Runs a shell command line with sh -c; $0, $1, ... are args.
inline RunResult run_shell(const std::string& script, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv{"sh", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_binary("/bin/sh", argv);
}

// Runs strmine with the given arguments (invocation name "strmine").
inline RunResult run_strmine(const std::vector<std::string>& args,
                             const std::string& in_path = "/dev/null",
                             const std::function<void()>& in_child = nullptr) {
  std::vector<std::string> argv{"strmine"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_binary(STRMINE_BIN, argv, in_path, in_child);
}

#endif
