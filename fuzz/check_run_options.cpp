// The options form's whole run (several databases, frequency ranges, length bounds, counts,
// the sequence readings; plain, compact or counted answers) against the brute-force frequencies
// of every substring, and the same run made in partitions or slices against the whole run.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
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
  const size_t ndb = (c[0] & 16) ? 3 : 2;
  const bool ranges = (c[0] & 32) == 0;
  // Bits 6 and 7: the sequence reading; DNA readings take bytes that make soft-masked, gapped
  // DNA of records.
  const int reading = c[0] >> 6;  // 0 as it is, 1 --dna, 2 --dna --both-strands, 3 --ignore-case
  const bool dna = reading == 1 || reading == 2, both_strands = reading == 2;
  const std::string letters = dna ? "ACGTAcgtN-\n>@+" : kAlphabets[(c[0] >> 2) & 3];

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
  std::vector<std::vector<std::vector<std::string>>> strings;  // the pieces of each string
  bool refused = false;
  for (size_t d = 0; d < ndb; ++d) {
    const std::string name = "db" + std::to_string(d + 1);
    opt.databases.push_back(DatabaseSpec{{InputFile{write_temp_file(name, files[d]), name}}, name});
    const ParsedDatabase p = parse_database(files[d], kReferenceFormats[format], true);
    refused |= p.refused;
    strings.emplace_back();
    for (const std::string& x : p.strings)
      strings.back().push_back(sequence_pieces(x, dna, both_strands, reading == 3));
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
  opt.dna = dna;
  opt.both_strands = both_strands;
  opt.ignore_case = reading == 3;
  setting += ", reading " + std::to_string(reading);
  opt.min_length = 1 + (c[4] & 3);
  opt.max_length = ((c[4] >> 2) & 7) == 7 ? kUnbounded : opt.min_length + ((c[4] >> 2) & 7);
  opt.counts = true;
  opt.threads = 1 + c[5] % 4;
  opt.compact = (c[5] & 4) != 0;
  opt.count = (c[5] & 8) != 0;
  opt.progress = 0;
  setting += ", lengths " + std::to_string(opt.min_length) + ".." +
             (opt.max_length == kUnbounded ? "inf" : std::to_string(opt.max_length)) + ", " +
             std::to_string(opt.threads) + " threads" + (opt.compact ? ", compact" : "") +
             (opt.count ? ", counted" : "");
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
  // Bits 4 to 7 of the last control byte: the run made again in partitions of that many
  // suffixes, or (plain answers) in that many slices joined; the same bytes either way.
  if ((c[5] >> 4) != 0) {
    const int k = c[5] >> 4;
    MiningOptions again = opt;
    std::string joined;
    if (opt.count || (k & 1)) {
      again.partition_suffixes = k;
      strmine::StringSink part;
      if (strmine::run(again, part, nullptr) != kExitOk) return fail("the partitioned run failed");
      joined = part.text;
    } else {
      for (int i = 1; i <= k / 2 + 1; ++i) {
        again.slice_index = i;
        again.slice_count = k / 2 + 1;
        strmine::StringSink part;
        if (strmine::run(again, part, nullptr) != kExitOk) return fail("a slice failed");
        joined += part.text;
      }
    }
    if (joined != out) {
      return fail("made in " + std::string(opt.count || (k & 1) ? "partitions of " : "slices: ") +
                  std::to_string(k) + ", \"" + escape(joined) + "\" instead of \"" + escape(out) +
                  "\"");
    }
  }

  std::vector<std::string> expected;
  for (const auto& [s, f] : brute_force_frequencies(strings)) {
    const long long len = static_cast<long long>(s.size());
    bool pass = len >= opt.min_length && len <= opt.max_length;
    for (size_t d = 0; d < opt.ranges.size(); ++d) {
      pass &= f[d] >= opt.ranges[d].min && f[d] <= opt.ranges[d].max;
    }
    // Both strands: a string and its reverse complement are written once, the smaller.
    if (!pass || (both_strands && reverse_complement(s) < s)) continue;
    std::string line = s;
    for (long long x : f) line += "\t" + std::to_string(x);
    expected.push_back(line);
  }
  std::sort(expected.begin(), expected.end());
  std::string answer = out;
  long long n_lines = 0;
  if (opt.count) {
    // The size of the answer: of the plain one, or of the compact one as a second run writes it.
    long long bytes = 0;
    for (const std::string& l : expected) bytes += static_cast<long long>(l.size()) + 1;
    const long long n = static_cast<long long>(expected.size());
    long long got[3] = {-1, -1, -1};
    if (sscanf(out.c_str(), "strings\t%lld\nlines\t%lld\nbytes\t%lld\n", &got[0], &got[1],
               &got[2]) != 3 ||
        out.back() != '\n' || std::count(out.begin(), out.end(), '\n') != 3)
      return fail("not a counted answer: \"" + escape(out) + "\"");
    if (got[0] != n)
      return fail("counted " + std::to_string(got[0]) + " strings, not " + std::to_string(n));
    if (opt.compact) {
      opt.count = false;
      strmine::StringSink compact;
      std::vector<strmine::Error> compact_errors;
      if (strmine::run(opt, compact, &compact_errors) != kExitOk)
        return fail("the compact run failed");
      answer = compact.text;
      n_lines = std::count(answer.begin(), answer.end(), '\n');
      bytes = static_cast<long long>(answer.size());
    } else {
      n_lines = n;
    }
    if (got[1] != n_lines || got[2] != bytes)
      return fail("counted \"" + escape(out) + "\" for " + std::to_string(n_lines) + " lines of " +
                  std::to_string(bytes) + " bytes");
    if (!opt.compact) return 0;
  }
  std::string plain = answer;
  if (opt.compact) {
    // Each line: the longest string, a tab, the shortest length, then a tab and a frequency per
    // database; the string may hold tabs, so it ends before the last ndb + 1 tabs.
    plain.clear();
    for (size_t p = 0; p < answer.size();) {
      const size_t nl = answer.find('\n', p);
      if (nl == std::string::npos) return fail("the compact answer does not end with a newline");
      const std::string line = answer.substr(p, nl - p);
      p = nl + 1;
      size_t tab = line.size();
      for (size_t k = 0; k <= ndb && tab != std::string::npos; ++k)
        tab = tab == 0 ? std::string::npos : line.rfind('\t', tab - 1);
      if (tab == std::string::npos) return fail("compact line \"" + escape(line) + "\"");
      const size_t end = line.find('\t', tab + 1);
      const std::string k = line.substr(tab + 1, end - tab - 1);
      const size_t shortest = k.empty() || k.size() > 9 ? 0 : std::stoul(k);
      if (k.find_first_not_of("0123456789") != std::string::npos || shortest < 1 || shortest > tab)
        return fail("compact line \"" + escape(line) + "\"");
      for (size_t len = shortest; len <= tab; ++len)
        plain += line.substr(0, len) + line.substr(end) + "\n";
    }
  }
  const std::string problem = compare_lines(plain, expected);
  return problem.empty() ? 0 : fail(problem);
}
