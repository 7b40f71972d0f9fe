// Standard input, output and error as descriptors 0, 1 and 2 before anything is opened.
#ifndef STRMINE_STANDARDDESCRIPTORS_H
#define STRMINE_STANDARDDESCRIPTORS_H

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// run opens becomes one of them (an output file that received the messages meant for a closed
// standard error, say). A closed standard output gets /dev/null for reading only: writing the
// results to it still fails, and is reported, instead of losing them silently.
void guard_standard_descriptors();

#endif
