// What the Python module asks of one run, and how the run ended; the one place where the
// module meets the library.
#ifndef STRMINE_PYTHON_MININGREQUEST_H
#define STRMINE_PYTHON_MININGREQUEST_H

#include <cstdint>
#include <string>
#include <vector>

class LineQueue;

struct MiningRequest {
  // Databases in order, each its files in order. Files are named by their numbers over the
  // whole run ("0", "1", ...), which keeps the sample counts' columns unambiguous.
  std::vector<std::vector<std::string>> databases;
  std::string format = "auto";                      // auto, raw, fasta or fastq
  std::vector<std::pair<int64_t, int64_t>> ranges;  // max < 0: unbounded
  double support = -1, growth = -1, entropy = -1;   // < 0: not given
  bool maximal = false;
  int64_t min_length = 1;
  int64_t max_length = -1;  // < 0: unbounded
  bool per_file = false;
  int64_t min_count = 1;
  bool dna = false;
  bool both_strands = false;
  bool ignore_case = false;
  bool sample_counts = false;
  int threads = 0;     // 0: all hardware threads
  int64_t memory = 0;  // bytes the run may take; 0: the default
};

// How a run ended. The message is that of the command line, without its "strmine: ".
struct MiningOutcome {
  enum class Kind { Ok, Cancelled, BadArgument, File, Memory, Internal } kind = Kind::Ok;
  std::string message;
  int error_number = 0;  // errno of a file error, when known
};

// Whether the run writes its lines in the compact form (OutputRecord.h).
bool compact_lines(const MiningRequest& req);

// The reasons the options cannot run, as the command line words them; empty when they can.
std::string check_request(const MiningRequest& req);

// Runs req, writing its output lines (with frequencies, and sample counts when asked) to out;
// returns Cancelled when out was cancelled. Does not close out.
MiningOutcome run_request(const MiningRequest& req, LineQueue& out);

#endif
