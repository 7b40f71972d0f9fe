#include "MiningRun.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "CountingPass.h"
#include "IntervalTraversal.h"
#include "LCPlinear.h"
#include "OutputWriter.h"
#include "ParallelFor.h"
#include "RMQ_n_1.h"
#include "StringNumbers.h"

void (*frequent_stage_observer)(const char* stage) = nullptr;

namespace {

void stage_done(const char* stage) {
  if (frequent_stage_observer) frequent_stage_observer(stage);
}

[[noreturn]] void out_of_memory() {
  fflush(stdout);
  fprintf(stderr, "Not enough memory for the mining run... exit\n");
  exit(kExitLoadFailure);
}

}  // namespace

void stage_done_after_load() {
  stage_done("load + suffix array");
}

void mine_suffix_array(const SuffixArrayView& v, const TraversalRules& rules, OutputWriter& out) {
  const int n = v.length + 1;  // suffixes, the terminator's included
  std::unique_ptr<int[]> LCP(LCPlinear(v.SA, v.t, n).constructDB());
  if (!LCP) exit(kExitLoadFailure);  // the LCP builder has reported it
  stage_done("lcp");

  std::vector<RepeatCounts> repeats;
  try {
    std::unique_ptr<RMQ_n_1> rmq(new RMQ_n_1(LCP.get(), static_cast<DTidx>(n) + 1));
    stage_done("rmq");
    CountingInput ci;
    ci.t = v.t;
    ci.SA = v.SA;
    ci.n = n;
    ci.LCP = LCP.get();
    ci.rmq = rmq.get();
    ci.db_start = v.db_start;
    std::unique_ptr<StringNumbers> strings;
    if (v.per_file) {
      ci.unit_start = v.sample_start;
      ci.units = static_cast<int>(v.sample_start->size()) - 1;
    } else {
      strings.reset(new StringNumbers(v.t, v.length));
      ci.strings = strings.get();
      ci.units = static_cast<int>(v.strings);
    }
    count_repeats(ci, repeats);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  stage_done("counting pass");

  try {
    TraversalInput ti;
    ti.t = v.t;
    ti.SA = v.SA;
    ti.n = n;
    ti.LCP = LCP.get();
    ti.db_start = v.db_start;
    ti.repeats = &repeats;
    ti.db_units = v.db_units;
    ti.sample_start = v.sample_start;
    ti.sample_name = v.sample_name;
    traverse_intervals(ti, rules, out);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  out.finish();
  stage_done("traversal + output");
}

int run_mining(const MiningOptions&) {
  fprintf(stderr, "strmine: the options form is not available yet\n");
  return kExitLoadFailure;
}
