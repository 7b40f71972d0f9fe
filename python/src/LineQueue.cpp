/*
 * The writer gathers bytes in pending_ without the lock, and full chunks move under mu_ into
 * chunks_, from whose front the reader takes. queued_ counts the bytes in chunks_ alone and holds
 * the writer back. A last, shorter chunk goes out through close().
 */
#include "LineQueue.h"

#include <algorithm>
#include <utility>

LineQueue::LineQueue(size_t limit_bytes, size_t chunk_bytes)
    : limit_(std::max<size_t>(limit_bytes, 1)), chunk_(std::max<size_t>(chunk_bytes, 1)) {
  pending_.reserve(chunk_);
}

bool LineQueue::write(const char* p, size_t n) {
  while (n > 0) {
    const size_t k = std::min(chunk_ - pending_.size(), n);
    pending_.append(p, k);
    p += k;
    n -= k;
    if (pending_.size() == chunk_ && !push_pending()) return false;
  }
  return !cancelled();
}

bool LineQueue::push_pending() {
  std::unique_lock<std::mutex> lock(mu_);
  // Room is tested before the chunk is added: with a limit of 10 and chunks of 4, a writer at 8
  // goes on to 12, then waits until a take brings it back to 8.
  not_full_.wait(lock, [this] { return queued_ < limit_ || cancelled_; });
  if (cancelled_) return false;
  queued_ += pending_.size();
  peak_ = std::max(peak_, queued_);
  chunks_.push_back(std::move(pending_));
  pending_ = std::string();
  pending_.reserve(chunk_);
  not_empty_.notify_one();
  return true;
}

void LineQueue::close() {
  // Outside the lock, because push_pending() takes mu_ itself, and before closed_ is set, so that
  // the reader cannot meet the end ahead of these bytes.
  if (!pending_.empty()) push_pending();
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  not_empty_.notify_all();
}

bool LineQueue::cancelled() const {
  std::lock_guard<std::mutex> lock(mu_);
  return cancelled_;
}

LineQueue::Take LineQueue::take(std::string* chunk, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!not_empty_.wait_for(lock, timeout,
                           [this] { return !chunks_.empty() || closed_ || cancelled_; })) {
    return Take::Timeout;
  }
  if (chunks_.empty()) return Take::End;
  *chunk = std::move(chunks_.front());
  chunks_.pop_front();
  queued_ -= chunk->size();
  not_full_.notify_one();
  return Take::Chunk;
}

void LineQueue::cancel() {
  std::lock_guard<std::mutex> lock(mu_);
  cancelled_ = true;
  chunks_.clear();
  queued_ = 0;
  not_full_.notify_all();
  not_empty_.notify_all();
}

size_t LineQueue::peak_bytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return peak_;
}
