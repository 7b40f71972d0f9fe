// An output file that is replaced only by a complete output: the bytes go to a temporary file
// beside the target, which is renamed over the target when the run has succeeded. A run that
// fails (any exit before commit()) or is ended by SIGINT, SIGTERM, SIGHUP or another
// terminating signal removes the temporary file and leaves the target as it was.
#ifndef STRMINE_ATOMICOUTPUTFILE_H
#define STRMINE_ATOMICOUTPUTFILE_H

#include <string>

class AtomicOutputFile {
 public:
  AtomicOutputFile() = default;
  ~AtomicOutputFile();  // removes the temporary file unless committed
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  // Opens the output for path. A regular file (or a path that does not exist yet) gets a
  // temporary file in the same directory: with the permissions a new file would get (0666 less
  // the umask), or those of the existing file, whose group (and owner, where allowed) it also
  // takes. A symbolic link is followed, so the file it names is replaced and the link kept.
  // Anything else (a device such as /dev/null, a named pipe, a terminal) is written directly.
  // Returns the descriptor, or -1 with errno set (an existing file that may not be written:
  // EACCES, as opening it would give).
  int open(const std::string& path);

  // Makes the written output the target's content: renames the temporary file over it (the
  // descriptor must be closed by the caller first). False with errno set when the rename fails.
  bool commit();

  // Removes the temporary file (if any) and forgets it.
  void discard();

  bool is_temporary() const { return !temp_.empty(); }
  // After a failed open(): whether the target was fine and the temporary file could not be made.
  bool temporary_failed() const { return temp_failed_; }
  const std::string& target() const { return target_; }

 private:
  std::string target_;  // the file to replace (a symbolic link resolved)
  std::string temp_;    // empty: written directly, or nothing pending
  bool temp_failed_ = false;
};

#endif
