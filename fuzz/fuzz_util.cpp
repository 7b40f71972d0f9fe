/*
 * Supports the checks around a run: it cuts an input into control bytes and databases, puts files
 * on disk, captures descriptor 1, compares output lines and reports failures. Files go through one
 * lazily created directory object, which records each path it hands out and deletes those files at
 * exit. Captured output is meant for a line comparison that sorts it first, and reports pass
 * through the escaper so that arbitrary bytes stay printable.
 */
#include "fuzz_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

const char kDatabaseSplit[2] = {'\0', '\xff'};

FuzzInput split_input(const uint8_t* data, size_t size, size_t ncontrol) {
  FuzzInput in;
  // Zero fill first, so an input shorter than ncontrol still yields a full set of control bytes
  // and leaves both databases empty.
  in.control.assign(ncontrol, 0);
  const size_t c = size < ncontrol ? size : ncontrol;
  for (size_t i = 0; i < c; ++i) in.control[i] = data[i];
  const std::string rest(reinterpret_cast<const char*>(data) + c, size - c);
  // The length is given explicitly because the first split byte is 0 and would end a C string at
  // once.
  const size_t cut = rest.find(std::string(kDatabaseSplit, 2));
  if (cut == std::string::npos) {
    in.db1 = rest;
  } else {
    in.db1 = rest.substr(0, cut);
    // Only the first split counts: a later one stays inside db2 as ordinary bytes.
    in.db2 = rest.substr(cut + 2);
  }
  return in;
}

namespace {

// This process's directory of temporary files, removed at exit.
class TempDir {
 public:
  TempDir() {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/strmine_fuzzXXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      perror("mkdtemp");
      abort();
    }
    dir_ = buf.data();
  }
  ~TempDir() {
    // rmdir removes only an empty directory, so the files go first. A file created there without
    // path() would keep the directory alive.
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) {
    const std::string p = dir_ + "/" + name;
    // The path is recorded once even when a name is reused, before the file exists.
    if (std::find(files_.begin(), files_.end(), p) == files_.end()) files_.push_back(p);
    return p;
  }

 private:
  std::string dir_;
  std::vector<std::string> files_;
};

TempDir& temp() {
  // Built on first use and destroyed at normal exit; abort() skips the destructor and leaves the
  // directory behind.
  static TempDir dir;
  return dir;
}

}  // namespace

const std::string& temp_dir() {
  return temp().dir();
}

std::string write_temp_file(const std::string& name, const std::string& bytes) {
  const std::string path = temp().path(name);
  FILE* f = fopen(path.c_str(), "wb");
  // Buffered bytes may reach the disk only in fclose, so its result is checked as well as the
  // count from fwrite.
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    perror(path.c_str());
    abort();
  }
  return path;
}

std::string write_database(int which, const std::string& bytes) {
  return write_temp_file("db" + std::to_string(which), bytes);
}

StdoutCapture::StdoutCapture() {
  // Output buffered before the capture must go to the old target, or it would turn up in the
  // captured text.
  fflush(stdout);
  FILE* tmp = tmpfile();
  if (!tmp) {
    perror("tmpfile");
    abort();
  }
  // The duplicate keeps the temporary file open after fclose closes the stream's own descriptor.
  file_ = dup(fileno(tmp));
  fclose(tmp);
  saved_ = dup(1);
  if (file_ < 0 || saved_ < 0 || dup2(file_, 1) < 0) {
    perror("StdoutCapture");
    abort();
  }
}

StdoutCapture::~StdoutCapture() {
  finish();
}

std::string StdoutCapture::finish() {
  std::string out;
  // saved_ is -1 once finished, so a second call, such as the destructor's, returns an empty
  // string and touches no descriptor.
  if (saved_ < 0) return out;
  // Flushed while descriptor 1 still points to the file; after the dup2 the remaining text would
  // escape the capture.
  fflush(stdout);
  dup2(saved_, 1);
  close(saved_);
  saved_ = -1;
  // file_ shares its offset with the descriptor that was written through, so it stands at the end
  // until rewound.
  lseek(file_, 0, SEEK_SET);
  char buf[65536];
  ssize_t r;
  while ((r = read(file_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(r));
  close(file_);
  file_ = -1;
  return out;
}

std::string read_file(const std::string& path) {
  std::string s;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t r;
    while ((r = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, r);
    fclose(f);
  }
  return s;
}

std::string compare_lines(const std::string& out, const std::vector<std::string>& expected) {
  if (!out.empty() && out.back() != '\n') return "the output does not end with a newline";
  std::vector<std::string> lines;
  for (size_t p = 0; p < out.size();) {
    const size_t nl = out.find('\n', p);
    // The newline is always found, since the check above ensures that non-empty output ends with
    // one.
    lines.push_back(out.substr(p, nl - p));
    p = nl + 1;
  }
  std::sort(lines.begin(), lines.end());
  const auto dup = std::adjacent_find(lines.begin(), lines.end());
  if (dup != lines.end()) return "\"" + escape(*dup) + "\" written more than once";
  if (lines == expected) return "";
  std::vector<std::string> missing, extra;
  // Both ranges must be sorted here. Output lines b, a against expected a, c give "1 missing, 1
  // extra", naming c and b.
  std::set_difference(expected.begin(), expected.end(), lines.begin(), lines.end(),
                      std::back_inserter(missing));
  std::set_difference(lines.begin(), lines.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::string what =
      std::to_string(missing.size()) + " missing, " + std::to_string(extra.size()) + " extra";
  if (!missing.empty()) what += "; e.g. missing \"" + escape(missing[0]) + "\"";
  if (!extra.empty()) what += "; e.g. extra \"" + escape(extra[0]) + "\"";
  return what;
}

std::vector<int> open_fds() {
  std::vector<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return fds;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const int fd = atoi(e->d_name);
    // The descriptor that opendir itself holds is listed too, and is left out because it closes
    // below.
    if (fd != dirfd(d)) fds.push_back(fd);
  }
  closedir(d);
  // Sorted for std::includes in fd_leaked, which requires it.
  std::sort(fds.begin(), fds.end());
  return fds;
}

bool fd_leaked(const std::vector<int>& before, const std::vector<int>& after) {
  // True unless after is a subset of before: {0,1,2} then {0,1,2,5} is a leak, while a descriptor
  // that was closed is not.
  return !std::includes(before.begin(), before.end(), after.begin(), after.end());
}

std::string escape(const std::string& bytes) {
  std::string s;
  // Room for a backslash, three digits and the terminating zero; the largest byte, 255, prints as
  // \377.
  char oct[5];
  for (unsigned char c : bytes) {
    if (c == '\\' || c == '"') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c == '\n') {
      s += "\\n";
    } else if (c >= 32 && c < 127) {
      s += static_cast<char>(c);
    } else {
      // Three octal digits, so that a following digit cannot join the escape.
      snprintf(oct, sizeof oct, "\\%03o", c);
      s += oct;
    }
  }
  return s;
}

int fuzz_failure(const char* check, const std::string& what, const uint8_t* data, size_t size) {
  fprintf(stderr, "FUZZ FAILURE (%s): %s\n", check, what.c_str());
  fprintf(stderr, "input (%zu bytes): \"%s\"\n", size,
          escape(std::string(reinterpret_cast<const char*>(data), size)).c_str());
  return 1;
}
