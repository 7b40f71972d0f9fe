#include "RunMessages.h"

#include <cstdarg>

#include "DatabaseLoader.h"
#include "MessageText.h"

using strmine::Error;

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char small[256];
  va_list again;
  va_copy(again, ap);
  const int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::string s;
  if (n < static_cast<int>(sizeof small)) {
    s.assign(small, n < 0 ? 0 : static_cast<size_t>(n));
  } else {
    s.resize(static_cast<size_t>(n) + 1);
    vsnprintf(&s[0], s.size(), fmt, again);
    s.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return s;
}

void say(FILE* f, const std::string& line) {
  fwrite(line.data(), 1, line.size(), f);
  fflush(f);
}

// The five-argument form's line on standard output for a failure of the load or the suffix
// array ("" for none).
std::string five_line(const Error& e) {
  const char* p = e.path.c_str();
  switch (e.kind) {
    case ErrorKind::Read:
      return format("<--> Error: Could not read %s !\n", p);
    case ErrorKind::Content:
      return format("<--> Error: %s: %s !\n", p, e.detail.c_str());
    case ErrorKind::Byte:
      return format("<--> Error: %s, line %lld: a string holds a byte of value 0 or 1 !\n", p,
                    e.line);
    case ErrorKind::TooLarge:
      return format("<--> Error: The databases hold %lld strings; at most %lld are supported !\n",
                    e.bytes, kMaxStrings);
    case ErrorKind::SamePipe:
      return format("<--> Error: %s and %s are the same pipe, which can be read only once !\n",
                    e.other.c_str(), p);
    case ErrorKind::Format:
      return "Unknown format!\n";
    case ErrorKind::OutOfMemory:
      return "<--> Error: Not enough memory for the " + e.detail + " !\n";
    default:
      return "";
  }
}

// Failures of the run after the suffix array, worded alike in both forms.
bool after_suffix_array(const Error& e) {
  return e.kind == ErrorKind::Output || e.kind == ErrorKind::Stopped ||
         (e.kind == ErrorKind::OutOfMemory && e.detail != "database text" &&
          e.detail != "suffix array");
}

// The line of a failure after the suffix array, in both forms, on standard error ("" for
// none: a stopped output needs none). The shortages of the LCP array and the mining run are
// worded as each form words its messages.
std::string late_line(const Error& e, bool options_form) {
  if (e.kind == ErrorKind::Output) {
    return "strmine: " + (e.message.empty() ? options_message(e) : e.message) + "\n";
  }
  // The options form's messages are all "strmine: " lines; the five-argument form words the
  // LCP array's shortage as its LCP builder does.
  if (e.kind == ErrorKind::OutOfMemory && e.detail == "mining run") {
    return options_form ? "strmine: not enough memory for the mining run\n"
                        : "Not enough memory for the mining run... exit\n";
  }
  if (e.kind == ErrorKind::OutOfMemory && e.detail == "LCP array") {
    return options_form ? "strmine: not enough memory for the LCP array\n"
                        : "Not enough memory for allocating lcp... exit\n";
  }
  return "";
}

}  // namespace

std::string options_message(const Error& e) {
  // Paths as the options form shows them: on one line, a very long one cut in the middle.
  const std::string quoted = path_for_message(e.path);
  const char* p = quoted.c_str();
  const char* d = e.detail.c_str();
  switch (e.kind) {
    case ErrorKind::Open:
      // A file named in a list file: where the list names it first.
      return (e.list.empty() ? std::string()
                             : path_for_message(e.list) + ":" + std::to_string(e.line) + ": ") +
             format("cannot open %s: %s", p, d);
    case ErrorKind::Read:
      return format("cannot read %s: %s", p, d);
    case ErrorKind::Content:
      return format("%s: %s", p, d);
    case ErrorKind::Byte:
      return format("%s: line %lld: a string holds a byte of value 0 or 1", p, e.line);
    case ErrorKind::TooLarge:
      return format("the databases hold %lld strings; at most %lld are supported", e.bytes,
                    kMaxStrings);
    case ErrorKind::SamePipe:
      return format("%s and %s are the same pipe, which can be read only once",
                    path_for_message(e.other).c_str(), p);
    case ErrorKind::Format:
      return "unknown format";
    case ErrorKind::OutOfMemory:
      if (e.detail == "database text" && e.bytes > 0) {
        return format("not enough memory for the database text (%lld bytes)", e.bytes);
      }
      if (e.detail == "database text") return "not enough memory to load the databases";
      return "not enough memory for the " + e.detail;
    case ErrorKind::Output:
      return "error writing output: " + e.detail;
    case ErrorKind::Stopped:
      return "the output was closed before the run was done";
    case ErrorKind::Sorter:
      return "the suffix sorter refused its settings";
    case ErrorKind::Options:
    case ErrorKind::List:
      return e.message;
  }
  return e.message;
}

void report_failures(const std::vector<Error>& errors, LoadForm form,
                     const std::vector<std::string>& files, FILE* out, FILE* err, bool fatal_line) {
  if (form == LoadForm::Options) {
    for (const Error& e : errors) {
      if (after_suffix_array(e)) {
        say(err, late_line(e, true));
      } else if (e.kind != ErrorKind::Sorter) {
        say(err, "strmine: " + (e.message.empty() ? options_message(e) : e.message) + "\n");
      }
    }
    return;
  }
  bool fatal = false;
  for (size_t i = 0; i < errors.size(); ++i) {
    const Error& e = errors[i];
    if (after_suffix_array(e)) {
      say(err, late_line(e, false));
      continue;
    }
    fatal = true;
    if (e.kind == ErrorKind::Open) {
      say(err, format("strmine: cannot open %s: %s\n", e.path.c_str(), e.detail.c_str()));
      // After the last of the open failures, the form's own line names both files.
      if (i + 1 == errors.size() || errors[i + 1].kind != ErrorKind::Open) {
        say(out,
            format("<--> Error: Could not open %s or %s !\n", files.empty() ? "" : files[0].c_str(),
                   files.size() < 2 ? "" : files[1].c_str()));
      }
      continue;
    }
    say(out, five_line(e));
    if (e.kind == ErrorKind::Read) {
      say(err, format("strmine: cannot read %s: %s\n", e.path.c_str(), e.detail.c_str()));
    }
  }
  if (fatal && fatal_line) say(out, "FATAL ERROR IN SUFFIX ARRAY CONSTRUCTION\n");
}
