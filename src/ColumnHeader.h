// The first line that --header writes: the names of the output's columns, tab-separated.
#ifndef STRMINE_COLUMNHEADER_H
#define STRMINE_COLUMNHEADER_H

#include <string>

#include "MiningOptions.h"

// "string", with compact lines (not maximal) "shortest", then with counts a column per database
// named as it was given (its file, its files joined by commas, or its list file), and a newline.
// Names are escaped as sample names are (SampleName.h), so that a name can neither end the line
// nor split a column.
std::string column_header(const MiningOptions& opt);

#endif
