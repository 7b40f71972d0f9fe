// Text quoted in messages, which may hold any byte: control bytes are shown escaped, so that
// a message stays one line.
#ifndef STRMINE_MESSAGETEXT_H
#define STRMINE_MESSAGETEXT_H

#include <string>

// s with '\n' and '\t' shown as \n and \t, other control bytes as \xHH.
std::string one_line(const std::string& s);

#endif
