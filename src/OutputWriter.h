// Output of the mined strings, to standard output, a file or a caller's sink, with every write
// checked.
#ifndef STRMINE_OUTPUTWRITER_H
#define STRMINE_OUTPUTWRITER_H

#include <cstddef>
#include <memory>
#include <string>

#include "AtomicOutputFile.h"
#include "OutputCompressor.h"

namespace strmine {
class Sink;
}

// Thrown by the writer when the output fails, for the run to report: the errno of a failed
// write (EPIPE: the reader closed the pipe), the sink's refusal, or a failure worded here.
struct OutputFailure {
  int err = 0;
  bool stopped = false;        // the sink returned false
  std::string message;         // not empty: the message (compressing, replacing the file)
  bool out_of_memory = false;  // compressing ran out of memory
};

// On a terminal every line goes out as it is written; otherwise lines are collected in a large
// block, which is written when full and at the end. To a sink, only whole lines are handed
// over (uncompressed). A failed write throws OutputFailure; so a run that ends with status 0
// has written all of its output.
class OutputWriter {
 public:
  OutputWriter() = default;
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Writes to standard output, which must be open for writing (a closed descriptor 1 would
  // otherwise be taken by the first file the run opens). False after a message.
  bool open_stdout();
  // Writes to path: a regular file is replaced by the output only when finish() has written
  // all of it (AtomicOutputFile); until then, and after any failure, the former file stays.
  // False after a message.
  bool open_file(const std::string& path);
  // Writes to sink, in chunks of whole lines of about sink->chunk_bytes().
  void open_sink(strmine::Sink* sink);
  // Whether the sink asks the run to stop before its next stage (Sink::stopped).
  bool stop_asked() const;
  // Compresses what is written from now on (c not None), on up to threads threads. A failure to
  // compress throws OutputFailure like a failed write.
  void compress(OutputCompression c, int level, int threads);

  void write(const void* s, size_t len) {
    if (len == 0) return;  // s may then be null (an empty buffer's data)
    if (used_ + len > cap_) {
      spill(s, len);
      return;
    }
    __builtin_memcpy(buf_ + used_, s, len);
    used_ += len;
  }
  void put(char c) {
    if (used_ == cap_) {
      spill(&c, 1);
      return;
    }
    buf_[used_++] = c;
  }
  // Ends a line: a terminal sees it at once.
  void end_line() {
    put('\n');
    if (!block_mode_) flush_block();
  }
  void write_line(const unsigned char* s, size_t len) {
    write(s, len);
    end_line();
  }
  // Writes bytes that end with a whole line (or none): a terminal sees them at once.
  void write_lines(const void* s, size_t len) {
    write(s, len);
    if (!block_mode_ && used_ > 0) flush_block();
  }
  // Writes what is buffered, then closes a file output (and checks that too) and puts it in
  // place of the former file.
  void finish();

 private:
  static const size_t kSize = 1 << 20;
  void flush_block();
  void spill(const void* s, size_t len);
  void spill_lines(const char* s, size_t len);
  // Writes a block of the uncompressed stream: through the compressor, if any.
  void emit(const char* s, size_t len);
  void write_all(const char* s, size_t len);
  [[noreturn]] void fail(int err);
  [[noreturn]] void fail_compressing(const std::string& why, bool out_of_memory);

  char* buf_ = nullptr;
  size_t cap_ = 0;  // bytes of buf_
  size_t used_ = 0;
  strmine::Sink* sink_ = nullptr;
  int fd_ = -1;
  bool own_fd_ = false;
  bool block_mode_ = true;
  AtomicOutputFile file_;
  std::unique_ptr<OutputCompressor> compressor_;
};

#endif
