#include "ChunkCompressor.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>

ChunkCompressor::ChunkCompressor(size_t chunk, int threads, EncoderFactory factory,
                                 std::string trailer, Sink sink, Failure failure)
    : chunk_(chunk),
      threads_(std::max(threads, 1)),
      // Two jobs per worker keep every worker busy while the writer writes.
      max_in_flight_(2 * static_cast<size_t>(std::max(threads, 1))),
      factory_(std::move(factory)),
      trailer_(std::move(trailer)),
      sink_(std::move(sink)),
      failure_(std::move(failure)) {}

ChunkCompressor::~ChunkCompressor() {
  stop();
}

void ChunkCompressor::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& w : workers_) w.join();
  workers_.clear();
}

void ChunkCompressor::write(const char* s, size_t len) {
  while (len > 0) {
    if (current_.capacity() < chunk_) current_.reserve(chunk_);
    const size_t take = std::min(len, chunk_ - current_.size());
    current_.append(s, take);
    s += take;
    len -= take;
    if (current_.size() == chunk_) submit();
  }
}

void ChunkCompressor::encode(ChunkEncoder& encoder, Job& job) {
  try {
    encoder.encode(job.in.data(), job.in.size(), &job.out);
  } catch (const std::bad_alloc&) {
    job.error = "not enough memory to compress the output";
    job.memory = true;
  } catch (const std::exception& e) {
    job.error = e.what();
  }
  job.in.clear();  // its room is used again for a later chunk
}

void ChunkCompressor::submit() {
  submitted_any_ = true;
  // Jobs and their buffers are used again: chunks of hundreds of kilobytes would otherwise be
  // mapped and unmapped, page by page, for every chunk.
  std::unique_ptr<Job> job;
  if (free_.empty()) {
    job.reset(new Job);
  } else {
    job = std::move(free_.back());
    free_.pop_back();
    job->out.clear();
    job->error.clear();
    job->memory = job->done = false;
  }
  job->in.swap(current_);
  if (threads_ == 1) {
    if (!inline_encoder_) {
      try {
        inline_encoder_ = factory_();
      } catch (const std::bad_alloc&) {
        failure_("not enough memory to compress the output", true);
      } catch (const std::exception& e) {
        failure_(e.what(), false);
      }
    }
    encode(*inline_encoder_, *job);
    if (!job->error.empty()) failure_(job->error, job->memory);
    sink_(job->out.data(), job->out.size());
    current_.swap(job->in);
    free_.push_back(std::move(job));
    return;
  }
  if (workers_.empty()) {
    // Started with the first chunk: a small output never starts a thread.
    try {
      for (int i = 0; i < threads_; ++i) workers_.emplace_back(&ChunkCompressor::work, this);
    } catch (const std::system_error& e) {
      stop();
      failure_(std::string("cannot start the compression threads: ") + e.what(), false);
    }
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    pending_.push_back(job.get());
    jobs_.push_back(std::move(job));
  }
  work_cv_.notify_one();
  write_done(max_in_flight_ - 1);
}

void ChunkCompressor::write_done(size_t keep_at_most) {
  for (;;) {
    Job* front = nullptr;
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (jobs_.empty()) return;
      if (jobs_.size() > keep_at_most) {
        done_cv_.wait(lock, [this] { return jobs_.front()->done; });
      } else if (!jobs_.front()->done) {
        return;
      }
      front = jobs_.front().get();
    }
    // Only this thread pops jobs, so the front stays while it is written without the lock.
    if (!front->error.empty()) failure_(front->error, front->memory);
    sink_(front->out.data(), front->out.size());
    std::unique_ptr<Job> written;
    {
      std::lock_guard<std::mutex> lock(mu_);
      written = std::move(jobs_.front());
      jobs_.pop_front();
    }
    free_.push_back(std::move(written));
  }
}

void ChunkCompressor::work() {
  std::unique_ptr<ChunkEncoder> encoder;
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mu_);
      work_cv_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;
      job = pending_.front();
      pending_.pop_front();
    }
    if (!encoder) {
      try {
        encoder = factory_();
      } catch (const std::bad_alloc&) {
        job->error = "not enough memory to compress the output";
        job->memory = true;
      } catch (const std::exception& e) {
        job->error = e.what();
      }
    }
    if (encoder) encode(*encoder, *job);
    {
      std::lock_guard<std::mutex> lock(mu_);
      job->done = true;
    }
    done_cv_.notify_all();
  }
}

void ChunkCompressor::finish() {
  // An empty output is still one member, so that it is a valid compressed file.
  if (!current_.empty() || !submitted_any_) submit();
  write_done(0);
  stop();
  if (!trailer_.empty()) sink_(trailer_.data(), trailer_.size());
}
