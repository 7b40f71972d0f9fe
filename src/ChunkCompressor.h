// Output compression in independent chunks on worker threads: the stream is cut into chunks
// of a fixed size, each chunk is encoded as a self-contained member of the compressed format
// (gzip members, xz streams, bzip2 streams: decoders read their concatenation as one stream),
// and the members are written in order by the thread that writes the output.
#ifndef STRMINE_CHUNKCOMPRESSOR_H
#define STRMINE_CHUNKCOMPRESSOR_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OutputCompressor.h"

// Encodes chunks; one per worker thread, so it may keep state between chunks.
class ChunkEncoder {
 public:
  virtual ~ChunkEncoder() = default;
  // Appends the encoding of in[0..len) to out. Throws std::bad_alloc when memory runs out, or
  // std::runtime_error with the reason when the library fails.
  virtual void encode(const char* in, size_t len, std::string* out) = 0;
};

class ChunkCompressor : public OutputCompressor {
 public:
  using EncoderFactory = std::function<std::unique_ptr<ChunkEncoder>()>;

  // chunk: the uncompressed bytes of one member; trailer: bytes written after the last member
  // (the end-of-file block of BGZF). With one thread, chunks are encoded by the writing thread.
  ChunkCompressor(size_t chunk, int threads, EncoderFactory factory, std::string trailer, Sink sink,
                  Failure failure);
  ~ChunkCompressor() override;

  void write(const char* s, size_t len) override;
  void finish() override;

 private:
  struct Job {
    std::string in;
    std::string out;
    std::string error;  // empty: encoded
    bool memory = false;
    bool done = false;
  };

  void submit();
  // Writes the jobs at the front that are encoded, waiting for them until at most keep_at_most
  // jobs are left in flight.
  void write_done(size_t keep_at_most);
  void encode(ChunkEncoder& encoder, Job& job);
  void work();
  void stop();

  const size_t chunk_;
  const int threads_;
  const size_t max_in_flight_;
  EncoderFactory factory_;
  std::unique_ptr<ChunkEncoder> inline_encoder_;  // one thread: the writer's own
  const std::string trailer_;
  Sink sink_;
  Failure failure_;

  std::string current_;  // the chunk being filled
  std::vector<std::unique_ptr<Job>> free_;  // written jobs, kept with their buffers (writer only)
  bool submitted_any_ = false;

  std::mutex mu_;
  std::condition_variable work_cv_;        // a job to take, or stop
  std::condition_variable done_cv_;        // a job is done
  std::deque<std::unique_ptr<Job>> jobs_;  // in stream order; only the writer pops
  std::deque<Job*> pending_;               // not yet taken by a worker
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

#endif
