// A list file of samples: one "name path" pair per line, naming the files of one database.
#ifndef STRMINE_LISTFILE_H
#define STRMINE_LISTFILE_H

#include <strmine/strmine.h>

#include <cstddef>
#include <string>
#include <vector>

class ListFile {
 public:
  struct Entry {
    std::string name;  // sample name: the first word of the line
    std::string path;  // the rest of the line, relative paths resolved against the list's directory
    int line;          // line number in the list file, from 1
  };

  // Largest list file read: a list of a million samples fits many times over, and a path
  // such as /dev/zero does not fill the memory.
  static constexpr size_t kMaxBytes = size_t(64) << 20;

  // Reads the list file at `path`. On failure returns false and sets *error to one line that
  // names the list file (and the line, for a malformed one), without a newline; *error_line
  // (when given) to that line, else 0.
  static bool read(const std::string& path, std::vector<Entry>* entries, std::string* error,
                   int* error_line = nullptr);

  // Parses the text of a list file; `path` is the list file's name, used for relative paths and
  // in messages. A line is blank, a comment (first non-blank byte '#'), or a sample name and a
  // path separated by blanks; the path runs to the end of the line (trailing blanks and a
  // carriage return dropped), so it may hold spaces. Names must be unique within the list, and
  // the list must name at least one file.
  static bool parse(const std::string& text, const std::string& path, std::vector<Entry>* entries,
                    std::string* error, int* error_line = nullptr);

  // The loading step of the databases that name a list file: reads each list, in the order of
  // the databases, and appends its samples to its database's files (the list is then cleared).
  // Sample names must be unique in the run; files given directly share a name when they share
  // a path (they are the same file). On failure returns false after appending one List error
  // (its message names the list file and the line).
  static bool resolve(std::vector<strmine::DatabaseSpec>* dbs, std::vector<strmine::Error>* errors);
};

#endif
