/*
 * Checks the minimum, turns the arguments into mining options, runs the miner and reports its
 * failures, returning the run's status.
 */
#include "FrequentStringsLinear.h"

#include <cstdio>
#include <vector>

#include "ExitStatus.h"
#include "MiningOptions.h"
#include "MiningRun.h"
#include "OutputWriter.h"
#include "RunMessages.h"

int FrequentStringsLinear::frequent(char* filename1, char* filename2, int format, int min, int max,
                                    int threads) {
  // A minimum of 0 or less ends here, before any output or database is opened, with the message on
  // standard output and status kExitOk.
  if (min < 1) {
    printf("Minimum frequency must be >= 1!\n");
    fflush(stdout);
    return kExitOk;
  }
  MiningOptions opt = five_argument_options(format, filename1, filename2, min, max);
  opt.threads = threads;
  // Before any file is opened: a closed standard output would be taken by database 1.
  OutputWriter out;
  if (!out.open_stdout()) return kExitWriteError;
  std::vector<strmine::Error> errors;
  const int status = run_mining(opt, out, &errors);
  report_failures(errors, LoadForm::FiveArgument, {filename1, filename2}, stdout, stderr);
  return status;
}
