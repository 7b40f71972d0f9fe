/*
 * Buffers output and sends it to standard output, a file or a caller's sink, through a compressor
 * if one is set. One of the open functions comes first, then compress if wanted, then the writes,
 * and finish last. Full buffers go through emit to the compressor or straight to write_all, which
 * the compressor also uses as its sink. Failures after opening are thrown as OutputFailure.
 */
#include "OutputWriter.h"

#include <fcntl.h>
#include <strmine/strmine.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MessageText.h"
#include "ProgressReporter.h"

OutputWriter::~OutputWriter() {
  if (own_fd_ && fd_ >= 0) close(fd_);
  delete[] buf_;
}

bool OutputWriter::open_stdout() {
  const int flags = fcntl(1, F_GETFL);
  // A closed descriptor makes fcntl fail; one open for reading only is reported as EBADF, before
  // any work is done.
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    fprintf(stderr, "strmine: error writing output: %s\n", strerror(flags < 0 ? errno : EBADF));
    return false;
  }
  fflush(stdout);  // messages written through stdio come first
  fd_ = 1;
  block_mode_ = isatty(1) == 0;
  buf_ = new char[kSize];
  cap_ = kSize;
  return true;
}

bool OutputWriter::open_file(const std::string& path) {
  const int fd = file_.open(path);
  if (fd < 0) {
    // Saved at once, since the calls below may change errno.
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
  cap_ = kSize;
  return true;
}

void OutputWriter::open_sink(strmine::Sink* sink) {
  sink_ = sink;
  const size_t chunk = sink->chunk_bytes();
  block_mode_ = chunk > 0;
  cap_ = chunk > 0 ? chunk : kSize;
  buf_ = new char[cap_];
}

bool OutputWriter::stop_asked() const {
  return sink_ && sink_->stopped();
}

void OutputWriter::fail(int err) {
  OutputFailure f;
  f.err = err;
  throw f;
}

void OutputWriter::compress(OutputCompression c, int level, int threads) {
  // Both functions capture this, so the writer must stay at its address while the compressor
  // lives. Both report failure by throwing, which meets the rule that they do not return.
  compressor_ = OutputCompressor::make(
      c, level, threads, [this](const char* s, size_t len) { write_all(s, len); },
      [this](const std::string& why, bool out_of_memory) { fail_compressing(why, out_of_memory); });
  block_mode_ = true;  // a compressed line is no use alone
}

void OutputWriter::fail_compressing(const std::string& why, bool out_of_memory) {
  OutputFailure f;
  f.message = "error compressing output: " + why;
  f.out_of_memory = out_of_memory;
  throw f;
}

void OutputWriter::emit(const char* s, size_t len) {
  // Counts bytes before compression.
  progress_output(0, len);
  if (compressor_) {
    compressor_->write(s, len);
  } else {
    write_all(s, len);
  }
}

void OutputWriter::write_all(const char* s, size_t len) {
  if (sink_) {
    // finish may flush an empty buffer; the sink is not called for that.
    if (len > 0 && !sink_->write(s, len)) {
      OutputFailure f;
      f.stopped = true;
      throw f;
    }
    return;
  }
  while (len > 0) {
    const ssize_t w = ::write(fd_, s, len);
    if (w < 0) {
      // Interrupted before anything was written, so the same bytes are tried again.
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

// A sink without a compressor gets whole lines; other outputs may be cut anywhere.
void OutputWriter::spill(const void* s, size_t len) {
  if (sink_ && !compressor_) {
    spill_lines(static_cast<const char*>(s), len);
    return;
  }
  flush_block();
  if (len > cap_) {
    emit(static_cast<const char*>(s), len);
  } else {
    memcpy(buf_, s, len);
    used_ = len;
  }
}

// Hands the whole lines buffered to the sink and keeps the start of the line being written;
// whole lines of s go straight on when nothing is kept, and the rest is kept, in a larger
// buffer when a line does not fit.
void OutputWriter::spill_lines(const char* s, size_t len) {
  // With "ab\ncd" buffered, whole is 3: "ab\n" is handed on and "cd" moves to the front, leaving
  // used_ at 2.
  if (const void* nl = used_ > 0 ? memrchr(buf_, '\n', used_) : nullptr) {
    const size_t whole = static_cast<size_t>(static_cast<const char*>(nl) - buf_) + 1;
    emit(buf_, whole);
    memmove(buf_, buf_ + whole, used_ - whole);
    used_ -= whole;
  }
  // If something is still kept, s continues that line, and sending s first would put the bytes out
  // of order.
  if (used_ == 0) {
    if (const void* nl = memrchr(s, '\n', len)) {
      const size_t whole = static_cast<size_t>(static_cast<const char*>(nl) - s) + 1;
      emit(s, whole);
      s += whole;
      len -= whole;
    }
  }
  if (used_ + len > cap_) {
    // At least doubled, so a long line arriving in small pieces is not copied each time.
    const size_t cap = std::max(used_ + len, 2 * cap_);
    char* b = new char[cap];
    memcpy(b, buf_, used_);
    delete[] buf_;
    buf_ = b;
    cap_ = cap;
  }
  memcpy(buf_ + used_, s, len);
  used_ += len;
}

// The order matters: the buffer feeds the compressor, whose last bytes must be written before the
// file is closed and committed.
void OutputWriter::finish() {
  if (fd_ < 0 && !sink_) return;
  flush_block();
  if (compressor_) {
    compressor_->finish();
    compressor_.reset();
  }
  if (sink_) return;
  if (own_fd_) {
    // Cleared before closing, so that the destructor does not close the descriptor again if fail
    // throws.
    own_fd_ = false;
    const int fd = fd_;
    fd_ = -1;
    // A write error may surface only here; throwing then skips the commit.
    if (close(fd) != 0) fail(errno);
    if (!file_.commit()) {
      OutputFailure f;
      f.err = errno;
      f.message =
          "cannot replace output file " + path_for_message(file_.target()) + ": " + strerror(f.err);
      throw f;
    }
  } else if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
    // Nothing: standard output stays open; errors of a regular file are caught by the writes.
  }
}
