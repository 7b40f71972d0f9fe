// The check that the output file is not one of the run's inputs, which replacing it would
// destroy (and which the run might still be reading).
#ifndef STRMINE_OUTPUTISINPUT_H
#define STRMINE_OUTPUTISINPUT_H

#include <string>

#include "MiningOptions.h"

// When opt.output names an existing regular file that is also an input of the run (a database
// file, a list file or a file it names, by any path: same device and inode, so symbolic and
// hard links are seen through), the message that refuses the run (one line, without
// "strmine: "); else an empty string.
std::string output_is_input(const MiningOptions& opt);

#endif
