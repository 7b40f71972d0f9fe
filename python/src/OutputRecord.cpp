/*
 * Fields are cut off the right end of the line by moving e to the left, and what remains is the
 * string. The record points into the caller's line, which must outlive it. After a false return
 * the record may be partly filled.
 */
#include "OutputRecord.h"

#include <cstring>

namespace {

// A decimal number of 1 to 18 digits in [b, e).
bool read_number(const char* b, const char* e, int64_t* v) {
  // Eighteen digits stay below 10^18, so x cannot overflow an int64_t.
  if (b >= e || e - b > 18) return false;
  int64_t x = 0;
  for (const char* p = b; p < e; ++p) {
    if (*p < '0' || *p > '9') return false;
    x = x * 10 + (*p - '0');
  }
  *v = x;
  return true;
}

// The last occurrence of c in [b, e), or null.
const char* last_of(const char* b, const char* e, char c) {
  return b < e ? static_cast<const char*>(memrchr(b, c, static_cast<size_t>(e - b))) : nullptr;
}

}  // namespace

bool parse_output_record(const char* b, const char* e, const OutputForm& form, OutputRecord* r) {
  r->samples.clear();
  if (form.samples) {
    // No sample token holds a '|', so the last one in the line opens them.
    const char* bar = last_of(b, e, '|');
    if (!bar || bar == b || bar[-1] != ' ') return false;
    const char* p = bar + 1;
    while (p < e) {
      if (*p != ' ') return false;
      const char* colon = static_cast<const char*>(memchr(p, ':', static_cast<size_t>(e - p)));
      if (!colon) return false;
      const char* end =
          static_cast<const char*>(memchr(colon, ' ', static_cast<size_t>(e - colon)));
      if (!end) end = e;
      int64_t sample = 0, count = 0;
      if (!read_number(p + 1, colon, &sample) || !read_number(colon + 1, end, &count) ||
          static_cast<uint64_t>(sample) >= form.sample_total) {
        return false;
      }
      r->samples.emplace_back(static_cast<size_t>(sample), count);
      // The space at end opens the next token: " 0:3 2:1" gives (0, 3), then (2, 1).
      p = end;
    }
    e = bar - 1;
  }
  r->frequencies.resize(form.databases);
  // The last tab belongs to the last database, so d runs downwards. In compact form with two
  // databases, "ab", 1, 3, 0 split by tabs gives frequencies {3, 0} and shortest 1.
  for (size_t d = form.databases; d-- > 0;) {
    const char* tab = last_of(b, e, '\t');
    if (!tab || !read_number(tab + 1, e, &r->frequencies[d])) return false;
    e = tab;
  }
  int64_t shortest = 0;
  if (form.compact) {
    const char* tab = last_of(b, e, '\t');
    if (!tab || !read_number(tab + 1, e, &shortest)) return false;
    e = tab;
  }
  r->string = b;
  r->length = static_cast<size_t>(e - b);
  r->shortest = form.compact ? static_cast<size_t>(shortest) : r->length;
  // Refuses an empty string too, since no shortest length fits between 1 and 0.
  return r->shortest >= 1 && r->shortest <= r->length;
}
