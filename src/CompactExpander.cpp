/*
 * Expands compact answer files one after another into a single output. Each file is read in 1 MiB
 * blocks and cut at newlines, and each whole line is either recognised as the header or checked
 * and written out once per prefix length. The column count found in a header decides how the later
 * lines of that file are split, so lines must be handled in order. The first failure ends the run,
 * and the output is finished only when every file succeeded.
 */
#include "CompactExpander.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ExitStatus.h"

namespace {

const char kHeader[] = "string\tshortest";

}  // namespace

int expand_compact_answers(const std::vector<DatabaseSpec>& answers, int threads, OutputWriter& out,
                           std::string* failure) {
  CompactExpander expander(out);
  for (const DatabaseSpec& a : answers) {
    for (const InputFile& f : a.files) {
      InputReader in(threads);
      std::string error;
      if (!in.open(f.path.c_str())) {
        error = "cannot open " + f.name + ": " + in.error();
      } else {
        expander.expand(in, f.name, &error);
      }
      if (!error.empty()) {
        *failure = error;
        return kExitLoadFailure;
      }
    }
  }
  out.finish();
  return kExitOk;
}

bool CompactExpander::expand(InputReader& in, const std::string& name, std::string* error) {
  // Line number and column count belong to one input; header_written_ is kept, so a later input's
  // header is read but not written again.
  line_number_ = 0;
  columns_ = -1;
  std::vector<unsigned char> buf(1 << 20);
  std::string carry;  // the start of a line that goes on in the next block
  std::string why;
  const auto bad = [&]() {
    *error = name + ":" + std::to_string(line_number_) + ": " + why;
    return false;
  };
  for (;;) {
    const long long got = in.read(buf.data(), buf.size());
    if (got < 0) {
      *error = name + ": " + in.error();
      return false;
    }
    if (got == 0) break;
    const char* p = reinterpret_cast<const char*>(buf.data());
    const char* end = p + got;
    while (p < end) {
      const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!nl) {
        carry.append(p, end);
        break;
      }
      bool ok;
      if (carry.empty()) {
        ok = line(p, static_cast<size_t>(nl - p), &why);
      } else {
        // The newline that ends the carried line is in this block; the carry must be emptied
        // afterwards or the next line would be glued to it.
        carry.append(p, nl);
        ok = line(carry.data(), carry.size(), &why);
        carry.clear();
      }
      if (!ok) return bad();
      p = nl + 1;
    }
  }
  // A last line without a newline is still a line.
  if (!carry.empty() && !line(carry.data(), carry.size(), &why)) return bad();
  return true;
}

bool CompactExpander::line(const char* s, size_t len, std::string* why) {
  ++line_number_;
  const size_t header_len = sizeof kHeader - 1;
  if (line_number_ == 1 && len >= header_len && memcmp(s, kHeader, header_len) == 0 &&
      (len == header_len || s[header_len] == '\t')) {
    columns_ = 0;
    for (size_t i = header_len; i < len; ++i) columns_ += s[i] == '\t';
    if (!header_written_) {
      out_.write("string", 6);
      out_.write(s + header_len, len - header_len);
      out_.end_line();
      header_written_ = true;
    }
    return true;
  }
  // The tab after the string: the first one, or with the header's columns known the one before
  // the last columns_ tabs.
  const char* tab = nullptr;
  if (columns_ < 0) {
    tab = static_cast<const char*>(memchr(s, '\t', len));
  } else {
    int left = columns_;
    // With columns_ = 2, "S, K, A, B" joined by tabs passes the tabs before B and A and stops at
    // the one before K.
    for (size_t i = len; i-- > 0;) {
      if (s[i] == '\t' && left-- == 0) {
        tab = s + i;
        break;
      }
    }
  }
  if (!tab) {
    *why = "not a line of a compact answer (no tab after the string)";
    return false;
  }
  const size_t longest = static_cast<size_t>(tab - s);
  const char* k = tab + 1;
  const char* end = s + len;
  long long shortest = 0;
  const char* digit = k;
  // The bound stops the loop long before shortest could overflow; a digit left over then fails the
  // check below.
  while (digit < end && *digit >= '0' && *digit <= '9' && shortest <= (1LL << 40)) {
    shortest = shortest * 10 + (*digit - '0');
    ++digit;
  }
  if (digit == k || shortest < 1 || static_cast<size_t>(shortest) > longest ||
      (digit < end && *digit != '\t' && *digit != ' ')) {
    *why = "not a line of a compact answer (no length from 1 to the string's after it)";
    return false;
  }
  // The rest keeps its leading tab or space: "ACGT", 2, 7 gives AC, ACG and ACGT, each followed by
  // a tab and 7.
  const size_t rest = static_cast<size_t>(end - digit);
  for (size_t n = static_cast<size_t>(shortest); n <= longest; ++n) {
    out_.write(s, n);
    out_.write(digit, rest);
    out_.end_line();
  }
  return true;
}
