// The options form's whole run (several databases, frequency ranges, length bounds, counts)
// against the brute-force frequencies of every substring.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "MiningOptions.h"
#include "MiningRun.h"
#include "ParallelFor.h"
#include "checks.h"
#include "compress.h"
#include "fuzz_util.h"
#include "reference.h"

namespace {

const size_t kMaxDatabase = 256;
const char* const kAlphabets[4] = {"", "ab\n>@+", "abc\n", "\303\251a\n\t"};
const InputFormat kFormats[4] = {InputFormat::Raw, InputFormat::Fasta, InputFormat::Auto,
                                 InputFormat::Fastq};
const int kReferenceFormats[4] = {1, 2, 0, 3};  // the same formats for parse_database

}  // namespace

int check_run_options(const uint8_t* data, size_t size) {
  const size_t kControl = 6;
  std::vector<uint8_t> c(kControl, 0);
  std::copy(data, data + std::min(size, kControl), c.begin());
  const int format = c[0] & 3;
  const std::string letters = kAlphabets[(c[0] >> 2) & 3];
  const size_t ndb = (c[0] & 16) ? 3 : 2;
  const bool ranges = (c[0] & 32) == 0;

  // The databases: the rest of the input cut at kDatabaseSplit, each mapped onto the alphabet.
  std::vector<std::string> files;
  std::string rest(reinterpret_cast<const char*>(data) + std::min(size, kControl),
                   size - std::min(size, kControl));
  const std::string split(kDatabaseSplit, 2);
  for (size_t d = 0; d < ndb; ++d) {
    const size_t cut = d + 1 < ndb ? rest.find(split) : std::string::npos;
    std::string f = rest.substr(0, std::min(cut, kMaxDatabase));
    rest = cut == std::string::npos ? "" : rest.substr(cut + 2);
    for (char& ch : f) {
      const unsigned char u = static_cast<unsigned char>(ch);
      if (!letters.empty()) ch = letters[u % letters.size()];
    }
    if (has_compression_magic(f)) f[0] = 'x';
    files.push_back(f);
  }

  MiningOptions opt;
  std::string setting = "format " + std::to_string(format);
  std::vector<std::vector<std::string>> strings;
  bool refused = false;
  for (size_t d = 0; d < ndb; ++d) {
    const std::string name = "db" + std::to_string(d + 1);
    opt.databases.push_back(DatabaseSpec{{InputFile{write_temp_file(name, files[d]), name}}, name});
    const ParsedDatabase p = parse_database(files[d], kReferenceFormats[format], true);
    refused |= p.refused;
    strings.push_back(p.strings);
    if (ranges) {
      const int64_t max = (c[1 + d] >> 2) & 7;
      FrequencyRange r{c[1 + d] & 3, max == 7 ? kUnbounded : max};
      if (r.max < r.min) std::swap(r.min, r.max);  // an empty range is a usage error
      opt.ranges.push_back(r);
      setting += ", range " + std::to_string(opt.ranges.back().min) + ".." +
                 (max == 7 ? "inf" : std::to_string(max));
    }
    setting += ", \"" + escape(files[d]) + "\"";
  }
  opt.format = kFormats[format];
  opt.min_length = 1 + (c[4] & 3);
  opt.max_length = ((c[4] >> 2) & 7) == 7 ? kUnbounded : opt.min_length + ((c[4] >> 2) & 7);
  opt.counts = true;
  opt.threads = 1 + c[5] % 4;
  opt.progress = 0;
  setting += ", lengths " + std::to_string(opt.min_length) + ".." +
             (opt.max_length == kUnbounded ? "inf" : std::to_string(opt.max_length)) + ", " +
             std::to_string(opt.threads) + " threads";
  auto fail = [&](const std::string& what) {
    return fuzz_failure("run (options)", setting + ": " + what, data, size);
  };
  if (!check_options(opt).empty()) return fail("options refused: " + check_options(opt));

  // Through the library: the output in memory, the failures as records.
  strmine::StringSink sink;
  std::vector<strmine::Error> errors;
  const int status = strmine::run(opt, sink, &errors);
  const std::string& out = sink.text;
  if (refused) {
    if (status != kExitLoadFailure)
      return fail("status " + std::to_string(status) + " for a malformed input");
    return 0;
  }
  if (status != kExitOk) return fail("status " + std::to_string(status));
  if (!errors.empty()) return fail("a run that succeeded gave an error record");

  std::vector<std::string> expected;
  for (const auto& [s, f] : brute_force_frequencies(strings)) {
    const long long len = static_cast<long long>(s.size());
    bool pass = len >= opt.min_length && len <= opt.max_length;
    for (size_t d = 0; d < opt.ranges.size(); ++d) {
      pass &= f[d] >= opt.ranges[d].min && f[d] <= opt.ranges[d].max;
    }
    if (!pass) continue;
    std::string line = s;
    for (long long x : f) line += "\t" + std::to_string(x);
    expected.push_back(line);
  }
  std::sort(expected.begin(), expected.end());
  const std::string problem = compare_lines(out, expected);
  return problem.empty() ? 0 : fail(problem);
}
