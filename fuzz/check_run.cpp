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

  const ParsedDatabase ref1 = parse_database(db1, format, false),
                       ref2 = parse_database(db2, format, false);
  const std::vector<std::string> expected = brute_force_mine(ref1.strings, ref2.strings, min, max);
  const std::string f1 = write_database(1, db1), f2 = write_database(2, db2);

  std::string out;
  {
    StdoutCapture capture;
    FrequentStringsLinear().frequent(const_cast<char*>(f1.c_str()), const_cast<char*>(f2.c_str()),
                                     format, min, max, threads);
    out = capture.finish();
  }

  const std::string problem = compare_lines(out, expected);
  return problem.empty() ? 0 : fail(problem);
}
