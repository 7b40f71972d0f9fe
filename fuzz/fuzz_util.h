// Helpers shared by the fuzz checks: splitting a fuzz input into settings and two databases,
// temporary database files, capturing standard output, and printing bytes readably.
#ifndef STRMINE_FUZZ_FUZZ_UTIL_H
#define STRMINE_FUZZ_FUZZ_UTIL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A fuzz input taken apart: `control` holds its first bytes (0 where the input is shorter),
// the rest is database 1 up to the first occurrence of kDatabaseSplit, then database 2.
struct FuzzInput {
  std::vector<uint8_t> control;
  std::string db1, db2;
};

// Two bytes that end database 1 in a fuzz input. A 0 byte is refused inside a string anyway.
extern const char kDatabaseSplit[2];

FuzzInput split_input(const uint8_t* data, size_t size, size_t ncontrol);

// Writes the bytes to the file `name` in this process's temporary directory and returns the
// file's path. The directory and its files are removed when the process ends.
std::string write_temp_file(const std::string& name, const std::string& bytes);
// The temporary directory itself.
const std::string& temp_dir();

// write_temp_file for the file of database `which` (1 or 2).
std::string write_database(int which, const std::string& bytes);

// Redirects file descriptor 1 into a temporary file from construction to finish(), which
// flushes standard output, restores the old descriptor and returns what was written.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  std::string finish();

 private:
  int saved_ = -1;
  int file_ = -1;
};

// The bytes of a file (empty when it cannot be read).
std::string read_file(const std::string& path);

// Compares the output of a run, lines in any order, with the expected lines (sorted). Returns
// what differs (a missing final newline, a line written twice, missing and extra lines), or
// an empty string.
std::string compare_lines(const std::string& out, const std::vector<std::string>& expected);

// The open file descriptors of the process. One open after a call but not before is a leak.
std::vector<int> open_fds();
// Whether `after` holds a descriptor that `before` does not.
bool fd_leaked(const std::vector<int>& before, const std::vector<int>& after);

// Bytes as C-escaped text, for the report of a finding.
std::string escape(const std::string& bytes);

// Writes "FUZZ FAILURE (check): what" and the escaped bytes to standard error; returns 1, the
// result of a failed check.
int fuzz_failure(const char* check, const std::string& what, const uint8_t* data, size_t size);

#endif
