// The wording of a run's failures in each command form: the options form's one line
// "strmine: ..." on standard error per failure, and the five-argument form's lines, most of
// them "<--> Error: ... !" on standard output.
#ifndef STRMINE_RUNMESSAGES_H
#define STRMINE_RUNMESSAGES_H

#include <cstdio>
#include <string>
#include <vector>

#include "MiningOptions.h"

// The options form's message for a failure, without "strmine: " and newline (Error::message).
std::string options_message(const strmine::Error& e);

// Writes the failures of a run in the wording of its form, in order, each line flushed: the
// options form's lines on err; the five-argument form's on out, but the reasons of open and
// read failures also on err, and (with fatal_line) "FATAL ERROR IN SUFFIX ARRAY CONSTRUCTION"
// at the end when the failure came before the suffix array was built. files: the run's two
// files, which the five-argument form names when a file cannot be opened.
void report_failures(const std::vector<strmine::Error>& errors, LoadForm form,
                     const std::vector<std::string>& files, FILE* out, FILE* err,
                     bool fatal_line = true);

#endif
