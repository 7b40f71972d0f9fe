// The sorter's internals as its tests, benchmarks and fuzz checks reach them: the stages and
// their state (internal.h), and a run set up on a text for calling the stages directly.
#ifndef STRMINE_DEEP_SHALLOW_TESTING_H
#define STRMINE_DEEP_SHALLOW_TESTING_H

#include <memory>

#include "deep_shallow/ds_ssort.h"
#include "deep_shallow/internal.h"

namespace deep_shallow {

// A run on text[0..n-1] (followed by the overshoot of the settings) with result array sa
// (may be null when no stage writes it), and the view of one thread of it. Tables that the
// driver fills (ftab, the anchors) are as a fresh run has them until sort_run fills them.
class StageRun {
 public:
  StageRun(UChar* text, Int32* sa, Int32 n, const DsSettings& s = DsSettings())
      : run_(new SortRun(s)) {
    run_->set_text(text, sa, n);
  }
  SortRun& run() { return *run_; }
  // Sorts the whole text into sa (see sort_run).
  int sort() {
    thread_.reset();
    return sort_run(*run_);
  }
  // The calling thread's view, made on first use from the run as it is then.
  SortThread& thread() {
    if (!thread_) thread_.reset(new SortThread(*run_));
    return *thread_;
  }

 private:
  std::unique_ptr<SortRun> run_;
  std::unique_ptr<SortThread> thread_;
};

}  // namespace deep_shallow

#endif
