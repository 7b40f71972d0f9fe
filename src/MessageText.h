// How messages quote what the user gave: one line, of bounded length.
#ifndef STRMINE_MESSAGETEXT_H
#define STRMINE_MESSAGETEXT_H

#include <string>

// Control bytes shown escaped (\n, \t, \xHH), so that a message stays one line.
std::string one_line(const std::string& s);

// A path (or any text given by the user) for a message: one_line, and a text of more than a
// few hundred bytes shown by its start and its end around "...".
std::string path_for_message(const std::string& path);

#endif
