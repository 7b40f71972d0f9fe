// The exit statuses of the program, one per kind of outcome of a run.
#ifndef STRMINE_EXITSTATUS_H
#define STRMINE_EXITSTATUS_H

const int kExitOk = 0;
const int kExitUsage = 2;          // a usage error of the options form
const int kExitWriteError = 3;     // the output could not be written
const int kExitBrokenPipe = 141;   // the reader closed the output early (SIGPIPE ignored)
const int kExitLoadFailure = 255;  // a database could not be loaded, or memory ran out

#endif
