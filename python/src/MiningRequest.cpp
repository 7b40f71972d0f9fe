// The module on the library's run function: its options record filled, its output taken by a
// sink that fills the queue, its error records turned into an outcome.
#include "MiningRequest.h"

#include <strmine/strmine.h>

#include <cstring>
#include <exception>
#include <new>

#include "LineQueue.h"

namespace {

// Hands the run's output to the queue; the queue's cancellation stops the run.
class QueueSink : public strmine::Sink {
 public:
  explicit QueueSink(LineQueue& q) : q_(q) {}
  bool write(const char* data, size_t size) override { return q_.write(data, size); }
  size_t chunk_bytes() const override { return q_.chunk_bytes(); }
  bool stopped() const override { return q_.cancelled(); }

 private:
  LineQueue& q_;
};

strmine::Options to_options(const MiningRequest& req) {
  strmine::Options opt;
  size_t number = 0;
  for (const std::vector<std::string>& paths : req.databases) {
    strmine::DatabaseSpec db;
    for (const std::string& p : paths) {
      db.files.push_back(strmine::InputFile{p, std::to_string(number++)});
      db.name += (db.name.empty() ? "" : ",") + p;
    }
    opt.databases.push_back(std::move(db));
  }
  opt.format = req.format == "raw"     ? strmine::InputFormat::Raw
               : req.format == "fasta" ? strmine::InputFormat::Fasta
               : req.format == "fastq" ? strmine::InputFormat::Fastq
                                       : strmine::InputFormat::Auto;
  for (const auto& r : req.ranges) {
    opt.ranges.push_back(
        strmine::FrequencyRange{r.first, r.second < 0 ? strmine::kUnbounded : r.second});
  }
  opt.support = req.support;
  opt.growth = req.growth;
  opt.entropy = req.entropy;
  opt.maximal = req.maximal;
  opt.min_length = req.min_length;
  opt.max_length = req.max_length < 0 ? strmine::kUnbounded : req.max_length;
  opt.per_file = req.per_file;
  opt.min_count = req.min_count;
  opt.dna = req.dna;
  opt.both_strands = req.both_strands;
  opt.ignore_case = req.ignore_case;
  opt.counts = true;
  opt.compact = compact_lines(req);
  opt.sample_counts = req.sample_counts;
  opt.threads = req.threads;
  opt.memory = req.memory;
  opt.progress = 0;
  return opt;
}

// The errno whose text is detail (a file error's reason), or 0.
int errno_of(const std::string& detail) {
  for (int e = 1; e < 256; ++e) {
    if (detail == strerror(e)) return e;
  }
  return 0;
}

}  // namespace

// The compact form carries a run of prefixes in one line (maximal strings come one per line).
bool compact_lines(const MiningRequest& req) {
  return !req.maximal;
}

std::string check_request(const MiningRequest& req) {
  return strmine::check_options(to_options(req));
}

MiningOutcome run_request(const MiningRequest& req, LineQueue& out) {
  using Kind = MiningOutcome::Kind;
  QueueSink sink(out);
  std::vector<strmine::Error> errors;
  int status;
  try {
    status = strmine::run(to_options(req), sink, &errors);
  } catch (const std::bad_alloc&) {
    return MiningOutcome{Kind::Memory, "not enough memory", 0};
  } catch (const std::exception& e) {
    return MiningOutcome{Kind::Internal, e.what(), 0};
  } catch (...) {
    return MiningOutcome{Kind::Internal, "the run failed", 0};
  }
  MiningOutcome o;
  if (status == strmine::kOk) return o;
  if (status == strmine::kStopped && out.cancelled()) {
    o.kind = Kind::Cancelled;
    return o;
  }
  if (errors.empty()) {
    o.kind = Kind::Internal;
    o.message = "the run failed with status " + std::to_string(status);
    return o;
  }
  const strmine::Error& e = errors.front();
  o.message = e.message;
  switch (e.kind) {
    case strmine::ErrorKind::Options:
      o.kind = Kind::BadArgument;
      break;
    case strmine::ErrorKind::OutOfMemory:
      o.kind = Kind::Memory;
      break;
    case strmine::ErrorKind::Open:
    case strmine::ErrorKind::Read:
      o.kind = Kind::File;
      o.error_number = errno_of(e.detail);
      break;
    case strmine::ErrorKind::Sorter:
    case strmine::ErrorKind::Stopped:
      o.kind = Kind::Internal;
      break;
    default:  // the content of a file, a list file, a pipe given twice, the output
      o.kind = Kind::File;
      break;
  }
  return o;
}
