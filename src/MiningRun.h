// One mining run of the options form: loads the databases, builds the suffix array, the LCP
// array and its range-minimum structure, counts and writes the strings that pass.
#ifndef STRMINE_MININGRUN_H
#define STRMINE_MININGRUN_H

#include "MiningOptions.h"

// Exit statuses of a run.
const int kExitOk = 0;
const int kExitUsage = 2;          // a usage error of the options form
const int kExitWriteError = 3;     // the output could not be written
const int kExitBrokenPipe = 141;   // the reader closed the output early (SIGPIPE ignored)
const int kExitLoadFailure = 255;  // a database could not be loaded, or memory ran out

// Runs the options form with checked options (check_options). Writes its messages to standard
// error and returns the exit status.
int run_mining(const MiningOptions& opt);

#endif
