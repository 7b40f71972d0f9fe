// Scaffold until the library's run function exists: runs the options form through a pipe.
#include "MiningRequest.h"

#include <unistd.h>

#include <cmath>
#include <thread>

#include "LineQueue.h"
#include "MiningOptions.h"
#include "MiningRun.h"
#include "ParallelFor.h"
#include "ProgressReporter.h"

namespace {
MiningOptions to_options(const MiningRequest& req) {
  MiningOptions opt;
  size_t number = 0;
  for (const auto& files : req.databases) {
    DatabaseSpec db;
    for (const std::string& path : files)
      db.files.push_back(InputFile{path, std::to_string(number++)});
    opt.databases.push_back(db);
  }
  opt.format = req.format == "raw"     ? InputFormat::Raw
               : req.format == "fasta" ? InputFormat::Fasta
               : req.format == "fastq" ? InputFormat::Fastq
                                       : InputFormat::Auto;
  for (const auto& r : req.ranges) {
    opt.ranges.push_back(FrequencyRange{r.first, r.second < 0 ? kUnbounded : r.second});
  }
  opt.support = req.support;
  opt.growth = req.growth;
  opt.entropy = req.entropy;
  opt.maximal = req.maximal;
  opt.min_length = req.min_length;
  opt.max_length = req.max_length < 0 ? kUnbounded : req.max_length;
  opt.per_file = req.per_file;
  opt.counts = true;
  opt.compact = compact_lines(req);
  opt.sample_counts = req.sample_counts;
  opt.threads = req.threads;
  opt.progress = 0;
  return opt;
}
}  // namespace

bool compact_lines(const MiningRequest& req) {
  return !req.maximal;
}

std::vector<std::string> unavailable_options() {
  return {"dna", "both_strands", "ignore_case"};
}

std::string check_request(const MiningRequest& req) {
  return check_options(to_options(req));
}

MiningOutcome run_request(const MiningRequest& req, LineQueue& out) {
  MiningOptions opt = to_options(req);
  int fds[2];
  if (pipe(fds) != 0) return MiningOutcome{MiningOutcome::Kind::Internal, "pipe", 0};
  opt.output = "/dev/fd/" + std::to_string(fds[1]);
  progress_configure(0);
  std::thread pump([&] {
    char buf[65536];
    ssize_t r;
    while ((r = read(fds[0], buf, sizeof buf)) > 0) out.write(buf, static_cast<size_t>(r));
  });
  const int status = run_mining(opt);
  close(fds[1]);
  pump.join();
  close(fds[0]);
  MiningOutcome o;
  if (status == 2) o.kind = MiningOutcome::Kind::BadArgument;
  if (status == 255) o.kind = MiningOutcome::Kind::File;
  return o;
}
