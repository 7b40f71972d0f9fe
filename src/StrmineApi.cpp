// The library's entry points (include/strmine/strmine.h) over the run of MiningRun.
#include <strmine/strmine.h>

#include <new>

#include "ExitStatus.h"
#include "MiningOptions.h"
#include "MiningRun.h"
#include "OutputWriter.h"
#include "ProgressReporter.h"
#include "RunMessages.h"

#ifndef STRMINE_VERSION
#define STRMINE_VERSION "unknown"
#endif

namespace strmine {

static_assert(kOk == kExitOk && kUsageError == kExitUsage && kOutputError == kExitWriteError &&
                  kStopped == kExitBrokenPipe && kLoadError == kExitLoadFailure,
              "the library's statuses are the program's exit statuses");

int run(const Options& options, Sink& out, std::vector<Error>* errors) {
  std::vector<Error> found;
  int status = kLoadError;
  try {
    MiningOptions opt(options);
    opt.output.clear();  // the program's file: the run writes to the sink
    OutputWriter writer;
    writer.open_sink(&out);
    // The report ends however the run does (a sink may throw).
    struct Report {
      explicit Report(bool on) : on(on) {
        if (on) progress_configure(1);
      }
      ~Report() {
        if (on) progress_finish();
      }
      bool on;
    } report(options.progress == 1);
    status = run_mining(opt, writer, &found);
  } catch (const std::bad_alloc&) {
    Error e;
    e.kind = ErrorKind::OutOfMemory;
    e.detail = "mining run";
    e.message = options_message(e);
    found.push_back(std::move(e));
    status = kLoadError;
  }
  if (errors) errors->insert(errors->end(), found.begin(), found.end());
  return status;
}

const char* version() {
  return STRMINE_VERSION;
}

}  // namespace strmine
