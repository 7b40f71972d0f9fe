// The output of a run handed from the thread that runs it to the thread that reads it, through
// a queue that holds a bounded number of bytes: the writer waits while the reader is behind, so
// an answer of any size passes in constant memory.
#ifndef STRMINE_PYTHON_LINEQUEUE_H
#define STRMINE_PYTHON_LINEQUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

class LineQueue {
 public:
  // Bytes are passed on in chunks of chunk_bytes; the writer waits while limit_bytes or more
  // are queued, so the queue never holds more than limit_bytes + chunk_bytes.
  LineQueue(size_t limit_bytes, size_t chunk_bytes);
  LineQueue(const LineQueue&) = delete;
  LineQueue& operator=(const LineQueue&) = delete;

  // Writer side. Appends bytes (lines, or parts of lines); false once the reader has
  // cancelled, and the writer should then stop.
  bool write(const char* p, size_t n);
  // Ends the output: what is pending is passed on, and the reader sees the end after it.
  void close();
  bool cancelled() const;

  // Reader side. Takes the next chunk into *chunk, waiting at most timeout for one; End after
  // the last chunk, or at once once cancelled.
  enum class Take { Chunk, End, Timeout };
  Take take(std::string* chunk, std::chrono::milliseconds timeout);
  // Gives the output up: the writer's waits end at once and its writes fail from now on.
  void cancel();

  size_t chunk_bytes() const { return chunk_; }
  // The most bytes the queue has held at once.
  size_t peak_bytes() const;

 private:
  bool push_pending();

  const size_t limit_;
  const size_t chunk_;
  std::string pending_;  // the writer's own, not yet queued

  mutable std::mutex mu_;
  std::condition_variable not_full_, not_empty_;
  std::deque<std::string> chunks_;
  size_t queued_ = 0;
  size_t peak_ = 0;
  bool closed_ = false;
  bool cancelled_ = false;
};

#endif
