// The options form of the command line: parses the arguments into the options of a mining run.
#ifndef STRMINE_COMMANDLINE_H
#define STRMINE_COMMANDLINE_H

#include <string>
#include <vector>

#include "MiningOptions.h"

class CommandLine {
 public:
  enum class Action {
    Run,          // options holds a checked run
    Help,         // write help() to standard output
    Version,      // write version() to standard output
    UsageError,   // message: what is wrong with the arguments
  };

  Action action = Action::Run;
  std::string message;  // one line, without "strmine: " and newline
  MiningOptions options;

  // True when the arguments are in the options form: one of them begins with '-' and a
  // character that is not a digit (an option, or "--"), unless there are five that read as
  // TYPE DB1 DB2 MIN MAX (the first, fourth and fifth numbers). Everything else is the
  // five-argument form.
  static bool is_options_form(int argc, char** argv);

  // Parses the arguments after the program name. Options and databases may come in any order;
  // "--" ends the options. Reads no file: a list file is named in its database.
  static CommandLine parse(const std::vector<std::string>& args);

  // The reference text of --help and the line of --version, each ending in a newline.
  static std::string help();
  static std::string version();
};

#endif
