// The work list of a parallel sorting phase: ranges of the suffix array that worker threads
// take, largest first, and may split into further tasks.
#ifndef STRMINE_DEEP_SHALLOW_SORTTASKS_H
#define STRMINE_DEEP_SHALLOW_SORTTASKS_H

#include <condition_variable>
#include <mutex>
#include <vector>

#include "deep_shallow/common.h"

// Sa[lo .. lo+n-1]: a small bucket to be sorted (Bucket), or a part of one whose members agree
// on their first depth bytes, to be sorted by the shallow quicksort from there (Part) or by
// helped sort (Helped). Or chunk lo of a linear pass over the text or the suffix array (Pass),
// which the driver describes elsewhere.
// Tasks are taken by order (the position of their bucket in the phase: buckets finish one
// after the other, so that later ones find anchors in earlier ones), then largest first.
struct SortTask {
  enum Kind : UChar { Bucket, Part, Helped, Pass };
  Int32 lo;
  Int32 n;
  Int32 depth;
  Kind kind;
  Int32 sb = 0;     // the small bucket of a sorting task
  Int32 order = 0;  // taken before tasks of higher order
};

// One thread (the driver) adds the tasks of a phase and works on them itself until the
// phase is done; the other threads (helpers) take tasks whenever there are any, for the
// whole sort.
class SortTasks {
 public:
  // Adds a task (may throw std::bad_alloc).
  void push(const SortTask& t);
  // For helpers: takes the largest waiting task, waiting while there is none. Returns false
  // once the sort is closed, or after stop().
  bool take(SortTask* t);
  // For the driver: takes the largest waiting task; while none waits but some are still being
  // worked on (and may add more), waits. Returns false once the phase is done (no task waits
  // or runs), or after stop().
  bool take_until_idle(SortTask* t);
  // The task last taken by this thread is done.
  void finished();
  // Ends everything early (a failure): every take returns false from now on.
  void stop();
  bool stopped();
  // The sort is done: helpers' take returns false.
  void close();

 private:
  bool take_locked(SortTask* t);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SortTask> heap_;  // the next task to take on top
  int running_ = 0;
  bool stopped_ = false;
  bool closed_ = false;
};

#endif
