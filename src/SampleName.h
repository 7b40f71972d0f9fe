// Sample names as --sample-counts writes them.
#ifndef STRMINE_SAMPLENAME_H
#define STRMINE_SAMPLENAME_H

#include <string>

// The name with backslash escapes, as `ls -b` writes file names: a backslash as \\, a tab,
// newline or carriage return as \t, \n or \r, any other control byte (below 32, and 127) as
// \ and three octal digits. So a name can neither end an output line nor fake a field; every
// other byte (spaces, ':', UTF-8) is written as it is.
std::string escape_sample_name(const std::string& name);

#endif
