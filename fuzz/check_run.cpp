// The whole mining run against a brute-force count of every substring.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "FrequentStringsLinear.h"
#include "ParallelFor.h"
#include "checks.h"
#include "compress.h"
#include "fuzz_util.h"
#include "reference.h"

namespace {

// Longest database file: keeps the brute-force count fast.
const size_t kMaxDatabase = 512;

// Alphabets that the input bytes are mapped onto (index from the control byte); the empty one
// keeps the bytes, except 0 and 1, which would make the run refuse the input and exit.
const char* const kAlphabets[4] = {"", "ab\n>", "abc\n", "\303\251a\n>"};

std::string map_bytes(const std::string& bytes, int alphabet) {
  std::string s = bytes.substr(0, kMaxDatabase);
  const std::string letters = kAlphabets[alphabet];
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (letters.empty()) {
      if (u <= 1) c = static_cast<char>(u + 2);
    } else {
      c = letters[u % letters.size()];
    }
  }
  // A file that begins like a compressed stream would be decompressed (and most likely
  // refused, which ends the run's process).
  if (has_compression_magic(s)) s[0] = 'x';
  return s;
}

}  // namespace

int check_run(const uint8_t* data, size_t size) {
  const FuzzInput in = split_input(data, size, 4);
  const int format = (in.control[0] & 1) ? 2 : 1;
  const int alphabet = (in.control[0] >> 1) & 3;
  const int min = 1 + in.control[1] % 6;
  const int max = in.control[2] == 255 ? INT_MAX : 1 + in.control[2] % 6;
  const int threads = 1 + in.control[3] % 4;
  const std::string db1 = map_bytes(in.db1, alphabet), db2 = map_bytes(in.db2, alphabet);
  const std::string settings = "format " + std::to_string(format) + ", min " + std::to_string(min) +
                               ", max " + std::to_string(max) + ", " + std::to_string(threads) +
                               " threads, databases \"" + escape(db1) + "\" and \"" + escape(db2) +
                               "\": ";
  auto fail = [&](const std::string& what) {
    return fuzz_failure("run", settings + what, data, size);
  };

  const ParsedDatabase ref1 = parse_database(db1, format), ref2 = parse_database(db2, format);
  const std::vector<std::string> expected = brute_force_mine(ref1.strings, ref2.strings, min, max);
  const std::string f1 = write_database(1, db1), f2 = write_database(2, db2);

  set_thread_count(threads);
  std::string out;
  {
    StdoutCapture capture;
    FrequentStringsLinear().frequent(const_cast<char*>(f1.c_str()), const_cast<char*>(f2.c_str()),
                                     format, min, max);
    out = capture.finish();
  }

  if (!out.empty() && out.back() != '\n') return fail("the output does not end with a newline");
  std::vector<std::string> lines;
  for (size_t p = 0; p < out.size();) {
    const size_t nl = out.find('\n', p);
    lines.push_back(out.substr(p, nl - p));
    p = nl + 1;
  }
  std::sort(lines.begin(), lines.end());
  const auto dup = std::adjacent_find(lines.begin(), lines.end());
  if (dup != lines.end()) return fail("\"" + escape(*dup) + "\" written more than once");
  if (lines != expected) {
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), lines.begin(), lines.end(),
                        std::back_inserter(missing));
    std::set_difference(lines.begin(), lines.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    std::string what =
        std::to_string(missing.size()) + " missing, " + std::to_string(extra.size()) + " extra";
    if (!missing.empty()) what += "; e.g. missing \"" + escape(missing[0]) + "\"";
    if (!extra.empty()) what += "; e.g. extra \"" + escape(extra[0]) + "\"";
    return fail(what);
  }
  return 0;
}
