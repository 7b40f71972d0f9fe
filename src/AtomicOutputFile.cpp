#include "AtomicOutputFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace {

// The temporary file to remove when the process ends before the output is committed. Read by
// the signal handler, so a lock-free atomic pointer (into the owner's string, which does not
// change while it is pending).
std::atomic<const char*> g_pending{nullptr};

// The pointer is cleared only after the file is gone (removed or renamed), so a signal that
// comes in between removes a name that no longer exists, never the target.
void remove_pending() {
  if (const char* p = g_pending.load()) unlink(p);
}

// Only async-signal-safe calls: the file is removed, then the signal is raised again with its
// default action, so the exit status is the signal's. The signal stays blocked until the
// handler returns, and then ends the process.
void on_signal(int sig) {
  const int saved = errno;
  remove_pending();
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

// The signals that end a process by default and that a user or a batch system sends.
const int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM};

void install_cleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  atexit(remove_pending);
  for (int sig : kSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) continue;
    // A signal the caller ignores (nohup, a background job) or handles itself stays so.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL) continue;
    if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction != nullptr) continue;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);  // one cleanup at a time
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
  }
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new file "DIR/.BASE.XXXXXXXX" with mode 0666 (less the umask); -1 with errno set.
int create_temporary(const std::string& target, std::string* name) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937_64 rng(std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32));
  // A long name leaves room for the suffix within the usual 255-byte limit of a name.
  const std::string prefix =
      directory_of(target) + "/." + base_of(target).substr(0, 200) + ".strmine-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string n = prefix;
    for (int i = 0; i < 8; ++i) n += kChars[rng() % (sizeof kChars - 1)];
    const int fd = ::open(n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *name = n;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

AtomicOutputFile::~AtomicOutputFile() {
  discard();
}

int AtomicOutputFile::open(const std::string& path) {
  discard();
  target_ = path;
  temp_failed_ = false;
  struct stat st;
  bool exists = lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // The file the link names is replaced; a dangling link is written through, as before.
    char* real = realpath(path.c_str(), nullptr);
    if (!real || stat(real, &st) != 0) {
      free(real);
      return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    target_ = real;
    free(real);
  }
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    return ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  // A file that may not be written stays protected, although its directory would allow the
  // rename.
  if (exists && access(target_.c_str(), W_OK) != 0) return -1;
  install_cleanup();
  // A signal between the creation of the file and its registration would leave the file
  // behind: the signals wait until it is registered (no other thread runs yet).
  sigset_t block, old_mask;
  sigemptyset(&block);
  for (int sig : kSignals) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &old_mask);
  const int fd = create_temporary(target_, &temp_);
  if (fd >= 0) g_pending.store(temp_.c_str());
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  if (fd < 0) {
    temp_.clear();
    temp_failed_ = exists;  // with no file yet, making the temporary one is creating it
    return -1;
  }
  if (exists) {
    // The replacement looks like the file it replaces, as far as this user may make it so.
    if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not a member of the file's group: the new file keeps the user's.
    }
    if (st.st_uid != geteuid() && fchown(fd, st.st_uid, static_cast<gid_t>(-1)) != 0) {
      // Only a privileged user may give a file away.
    }
    if (fchmod(fd, st.st_mode & 0777) != 0) {
      // The mode of a new file stays.
    }
  }
  return fd;
}

bool AtomicOutputFile::commit() {
  if (temp_.empty()) return true;
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    errno = err;
    return false;
  }
  g_pending.store(nullptr);
  temp_.clear();
  return true;
}

void AtomicOutputFile::discard() {
  if (temp_.empty()) return;
  unlink(temp_.c_str());
  g_pending.store(nullptr);
  temp_.clear();
}
