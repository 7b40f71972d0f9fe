/*
 * Waiting tasks sit in a heap beside a count of running ones, both guarded by one mutex. A worker
 * pushes the tasks it splits off before calling finished(), or the phase could look done too
 * early.
 */
#include "deep_shallow/SortTasks.h"

#include <algorithm>

namespace {

// Whether a is to be taken after b.
bool smaller_task(const SortTask& a, const SortTask& b) {
  // The heap's top is its greatest element, so a lower order compares as greater: order 2 leaves
  // before order 5, whatever their n.
  return a.order != b.order ? a.order > b.order : a.n < b.n;
}

}  // namespace

void SortTasks::push(const SortTask& t) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    heap_.push_back(t);
    std::push_heap(heap_.begin(), heap_.end(), smaller_task);
  }
  changed_.notify_one();
}

bool SortTasks::take_locked(SortTask* t) {
  if (stopped_ || heap_.empty()) return false;
  std::pop_heap(heap_.begin(), heap_.end(), smaller_task);
  *t = heap_.back();
  heap_.pop_back();
  // Counted under the same lock as the removal, so take_until_idle cannot mistake a task in hand
  // for an idle phase.
  running_++;
  return true;
}

bool SortTasks::take(SortTask* t) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || closed_ || !heap_.empty(); });
  // After close(), tasks still in the heap are handed out before this returns false.
  return take_locked(t);
}

bool SortTasks::take_until_idle(SortTask* t) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || !heap_.empty() || running_ == 0; });
  return take_locked(t);
}

void SortTasks::finished() {
  bool idle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_--;
    idle = running_ == 0 && heap_.empty();
  }
  if (idle) changed_.notify_all();
}

void SortTasks::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool SortTasks::stopped() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

void SortTasks::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}
