/*
 * Passes one turn counter from part to part under a single mutex. Waiters hold different
 * conditions, so passing the turn or abandoning wakes them all. Whoever passes the turn to a
 * parked part inherits the duty of finishing it.
 */
#include "OrderedOutput.h"

bool OrderedOutput::has_turn(size_t part) {
  std::lock_guard<std::mutex> lock(mu_);
  return turn_ == part && !abandoned_;
}

bool OrderedOutput::wait_turn(size_t part) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return turn_ == part || abandoned_; });
  return !abandoned_;
}

bool OrderedOutput::park(size_t part, size_t bytes) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock,
           [&] { return turn_ == part || parked_bytes_ + bytes <= park_limit_ || abandoned_; });
  if (abandoned_) return true;
  // Tested before parking: no earlier part is left to pick the holder's own part up from parked_.
  if (turn_ == part) return false;
  parked_[part] = bytes;
  parked_bytes_ += bytes;
  return true;
}

size_t OrderedOutput::pass_turn(size_t part) {
  size_t next = kNone;
  {
    std::lock_guard<std::mutex> lock(mu_);
    turn_ = part + 1;
    const auto it = parked_.find(turn_);
    if (it != parked_.end() && !abandoned_) {
      parked_bytes_ -= it->second;  // which may make room for a part waiting to park
      parked_.erase(it);
      next = turn_;
    }
  }
  cv_.notify_all();
  return next;
}

void OrderedOutput::abandon() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    abandoned_ = true;
  }
  cv_.notify_all();
}
