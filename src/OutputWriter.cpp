#include "OutputWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ExitStatus.h"
#include "MessageText.h"
#include "ProgressReporter.h"

OutputWriter::~OutputWriter() {
  if (own_fd_ && fd_ >= 0) close(fd_);
  delete[] buf_;
}

bool OutputWriter::open_stdout() {
  const int flags = fcntl(1, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    fprintf(stderr, "strmine: error writing output: %s\n", strerror(flags < 0 ? errno : EBADF));
    return false;
  }
  fflush(stdout);  // messages written through stdio come first
  fd_ = 1;
  block_mode_ = isatty(1) == 0;
  buf_ = new char[kSize];
  return true;
}

bool OutputWriter::open_file(const std::string& path) {
  const int fd = file_.open(path);
  if (fd < 0) {
    const int err = errno;
    fprintf(stderr, "strmine: cannot %s output file %s: %s\n",
            file_.temporary_failed() ? "create a temporary file beside" : "open",
            path_for_message(path).c_str(), strerror(err));
    return false;
  }
  fd_ = fd;
  own_fd_ = true;
  block_mode_ = isatty(fd) == 0;
  buf_ = new char[kSize];
  return true;
}

void OutputWriter::fail(int err) {
  if (err == EPIPE) exit(kExitBrokenPipe);
  fprintf(stderr, "strmine: error writing output: %s\n", strerror(err));
  exit(kExitWriteError);
}

void OutputWriter::compress(OutputCompression c, int level, int threads) {
  compressor_ = OutputCompressor::make(
      c, level, threads, [this](const char* s, size_t len) { write_all(s, len); },
      [this](const std::string& why, bool out_of_memory) { fail_compressing(why, out_of_memory); });
  block_mode_ = true;  // a compressed line is no use alone
}

void OutputWriter::fail_compressing(const std::string& why, bool out_of_memory) {
  fprintf(stderr, "strmine: error compressing output: %s\n", why.c_str());
  exit(out_of_memory ? kExitLoadFailure : kExitWriteError);
}

void OutputWriter::emit(const char* s, size_t len) {
  progress_output(0, len);
  if (compressor_) {
    compressor_->write(s, len);
  } else {
    write_all(s, len);
  }
}

void OutputWriter::write_all(const char* s, size_t len) {
  while (len > 0) {
    const ssize_t w = ::write(fd_, s, len);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    s += w;
    len -= static_cast<size_t>(w);
  }
}

void OutputWriter::flush_block() {
  emit(buf_, used_);
  used_ = 0;
}

void OutputWriter::spill(const void* s, size_t len) {
  flush_block();
  if (len > kSize) {
    emit(static_cast<const char*>(s), len);
  } else {
    memcpy(buf_, s, len);
    used_ = len;
  }
}

void OutputWriter::finish() {
  if (fd_ < 0) return;
  flush_block();
  if (compressor_) {
    compressor_->finish();
    compressor_.reset();
  }
  if (own_fd_) {
    own_fd_ = false;
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) fail(errno);
    if (!file_.commit()) {
      fprintf(stderr, "strmine: cannot replace output file %s: %s\n",
              path_for_message(file_.target()).c_str(), strerror(errno));
      exit(kExitWriteError);
    }
  } else if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
    // Nothing: standard output stays open; errors of a regular file are caught by the writes.
  }
}
