#include "MiningRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ColumnHeader.h"
#include "CompactExpander.h"
#include "DatabaseLoader.h"
#include "IntervalTraversal.h"
#include "ListFile.h"
#include "NarrowLCP.h"
#include "OutputWriter.h"
#include "ParallelFor.h"
#include "ProgressReporter.h"
#include "RunMessages.h"
#include "SuffixPartitions.h"
#include "WideSuffixArray.h"
#include "constructSAdeepShallow.h"
#include "deep_shallow/ds_ssort.h"

void (*frequent_stage_observer)(const char* stage) = nullptr;

namespace {

// The largest peak of a whole run per input byte (text, suffix array, LCP, the walk's
// structures) measured on 32-bit positions (6.1 on protein, 6.5 to 6.9 on DNA, 7.3 on short
// periods, 8.1 on text-like lines on 15 threads), and on 64-bit ones past the 32-bit sorter's
// reach (10.8 on 1.25 GiB of DNA lines): a run is made whole only where its peak stays within
// the memory given.
constexpr double kWholeRunBytesPerByte = 8.2;
constexpr double kWideWholeRunBytesPerByte = 12.5;
// Per suffix of a partition being sorted: the subset sorter's cached words (8 bytes) and, on
// long repeats, its ranks (a position each).
constexpr long long kSortBytesPerSuffix = 8;
// Per suffix of a partition being sorted to a depth past 256 bytes, where its suffixes may
// share long prefixes (long repeats): the lists of tied groups of the sorter's second stage
// (measured 117 bytes on two exact copies of 60 MB, 57 on a collection of mutated genomes).
constexpr long long kDeepSortBytesPerSuffix = 120;
// Per unit met by the walk of a partition: the tables of units met (a slot of 8 bytes and a
// rank, half of them free, and the table before it doubled): twice the slot (measured about
// 26 bytes with 64-bit ranks on log lines).
constexpr long long kWalkSlotsPerUnit = 2;
// Per suffix of a partition being walked: the output its chunks keep (a quarter byte and
// some fixed bytes per worker).
constexpr long long kOutputBytesPerSuffix = 1;
// Beside the structures counted, the table of short strings and the allocator's slack.
constexpr long long kPartitionedRunMargin = 64ll << 20;
// A table of the plan: the counts of a block's keys (at most 2^20 of 8 bytes), and their sum.
constexpr long long kPlanTableBytes = 8ll << 20;

// The separators (byte 1) of the text.
long long separator_count(const unsigned char* t, long long length, int threads) {
  const size_t blocks =
      static_cast<size_t>(workers_for(static_cast<size_t>(length >> 20) + 1, threads));
  std::vector<long long> count(blocks, 0);
  parallel_for(
      blocks,
      [&](size_t b, int) {
        const size_t lo = block_begin(static_cast<size_t>(length), blocks, b);
        const size_t hi = block_begin(static_cast<size_t>(length), blocks, b + 1);
        count[b] = std::count(t + lo, t + hi, 1);
      },
      threads);
  long long total = 0;
  for (long long c : count) total += c;
  return total;
}

void stage_done(const char* stage) {
  if (frequent_stage_observer) frequent_stage_observer(stage);
}

// Appends a failure (when there is a list to append to) and returns status.
int failed(std::vector<strmine::Error>* errors, int status, strmine::ErrorKind kind,
           const std::string& detail = "") {
  if (errors) {
    strmine::Error e;
    e.kind = kind;
    e.detail = detail;
    e.message = options_message(e);
    errors->push_back(std::move(e));
  }
  return status;
}

// The status and the record of a run that its sink stopped.
int stopped(std::vector<strmine::Error>* errors) {
  return failed(errors, kExitBrokenPipe, strmine::ErrorKind::Stopped);
}

// The status and the record of a failed output.
int output_failed(const OutputFailure& f, std::vector<strmine::Error>* errors) {
  if (f.stopped || (f.message.empty() && f.err == EPIPE)) return stopped(errors);
  if (!errors) return f.out_of_memory ? kExitLoadFailure : kExitWriteError;
  strmine::Error e;
  e.kind = strmine::ErrorKind::Output;
  if (f.message.empty()) {
    e.detail = strerror(f.err);
    e.message = "error writing output: " + e.detail;
  } else {
    e.message = f.message;
  }
  errors->push_back(std::move(e));
  return f.out_of_memory ? kExitLoadFailure : kExitWriteError;
}

// Counts the repeats while it writes the strings that pass the rules to out, then finishes
// out: over the suffix array and LCP (source null), or over the partitions of source.
int count_and_write(const SuffixArrayView& v, const NarrowLCP* LCP, PartitionSource* source,
                    const TraversalRules& rules, int threads, OutputWriter& out,
                    std::vector<strmine::Error>* errors) {
  const TextPos n = v.length + 1;  // suffixes, the terminator's included
  if (!source) progress_stage("counting and writing strings", 0);
  try {
    TraversalInput ti;
    ti.t = v.t;
    ti.SA = v.SA;
    ti.SA64 = v.SA64;
    ti.n = n;
    ti.LCP = LCP;
    ti.db_start = v.db_start;
    ti.db_units = v.db_units;
    if (v.per_file) {
      ti.unit_start = v.sample_start;
      ti.units = static_cast<long long>(v.sample_start->size()) - 1;
    } else if (v.string_start) {
      ti.string_start = v.string_start;
      ti.units = static_cast<long long>(v.string_start->size()) - 1;
    } else {
      ti.units = v.strings;
    }
    ti.sample_start = v.sample_start;
    ti.sample_name = v.sample_name;
    ti.threads = threads;
    ti.buffer = v.output_buffer;
    AnswerSize size;
    ti.size = &size;
    if (source) {
      traverse_partitions(ti, rules, out, *source);
    } else {
      traverse_intervals(ti, rules, out);
    }
    if (rules.count_only) {
      const std::string counted = "strings\t" + std::to_string(size.strings.load()) + "\nlines\t" +
                                  std::to_string(size.lines.load()) + "\nbytes\t" +
                                  std::to_string(size.bytes.load()) + "\n";
      out.write_lines(counted.data(), counted.size());
    }
    out.finish();
  } catch (const std::bad_alloc&) {
    return failed(errors, kExitLoadFailure, strmine::ErrorKind::OutOfMemory, "mining run");
  } catch (const OutputFailure& f) {
    return output_failed(f, errors);
  }
  stage_done("counting + traversal + output");
  return kExitOk;
}

}  // namespace

int mine_suffix_array(const SuffixArrayView& v, const TraversalRules& rules, int threads,
                      OutputWriter& out, std::vector<strmine::Error>* errors) {
  const TextPos n = v.length + 1;  // suffixes, the terminator's included
  const auto no_memory = [errors]() {
    return failed(errors, kExitLoadFailure, strmine::ErrorKind::OutOfMemory, "mining run");
  };
  progress_stage("LCP array", 0);
  std::unique_ptr<NarrowLCP> LCP;
  try {
    // A suffix array sorted on a prefix only has its LCP values capped at that depth.
    if (v.SA64) {
      LCP.reset(new NarrowLCP(v.SA64, v.t, n, threads, 0, 0, v.sorted_depth));
    } else {
      LCP.reset(new NarrowLCP(v.SA, v.t, n, threads, 0, 0, v.sorted_depth));
    }
  } catch (const std::bad_alloc&) {
    return no_memory();
  }
  if (!LCP->ok()) {
    return failed(errors, kExitLoadFailure, strmine::ErrorKind::OutOfMemory, "LCP array");
  }
  stage_done("lcp");
  if (out.stop_asked()) return stopped(errors);

  // The repeats are counted as the intervals are walked.
  return count_and_write(v, LCP.get(), nullptr, rules, threads, out, errors);
}

int mine_partitions(const SuffixArrayView& v, PartitionSource& source, const TraversalRules& rules,
                    int threads, OutputWriter& out, std::vector<strmine::Error>* errors) {
  return count_and_write(v, nullptr, &source, rules, threads, out, errors);
}

long long default_memory() {
  FILE* f = fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  long long kib = 0;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
  }
  fclose(f);
  return kib / 4 * 3 * 1024;
}

PartitionedRunNeeds partitioned_run_needs(long long length, int threads) {
  PartitionedRunNeeds needs;
  const long long units = length / 64 + 1;
  const long long workers = std::max(threads, 1);
  needs.shared = length + length / 6                        // the text, the string numbers
                 + units * (length >= (1ll << 32) ? 8 : 4)  // the separators' index
                 + (8ll << 20)                              // the plan
                 + workers * (128ll << 10)                  // the output buffers
                 + kPartitionedRunMargin;
  needs.planning = (workers + 1) * kPlanTableBytes;
  needs.sorting = length / 8 + length / 32;
  needs.deep_sort_per_suffix = kDeepSortBytesPerSuffix;
  needs.position_bytes = SuffixPartitions::positions_fit_32(length) ? 4 : 8;
  needs.held_per_suffix = needs.position_bytes + (length >= (1ll << 32) - 1 ? 8 : 4);
  needs.walk_units = units * workers;
  return needs;
}

long long partition_suffixes_for(long long memory, long long length,
                                 const PartitionedRunNeeds& needs) {
  const double whole = length + 1 > ConstructSAdeepShallow::kMaxSuffixes ? kWideWholeRunBytesPerByte
                                                                         : kWholeRunBytesPerByte;
  if (memory <= 0 || static_cast<double>(length) * whole <= memory) return 0;
  // The peak with partitions of s suffixes.
  const auto peak = [&](long long s) {
    const long long sort =
        needs.sorting +
        (kSortBytesPerSuffix + needs.position_bytes + needs.deep_sort_per_suffix) * s;
    const long long walk =
        kWalkSlotsPerUnit * (8 + needs.position_bytes) * std::min(s, needs.walk_units);
    return needs.shared +
           std::max(needs.planning,
                    (needs.held_per_suffix + kOutputBytesPerSuffix) * s + std::max(sort, walk));
  };
  if (peak(1) > memory) return -1;
  long long lo = 1, hi = length + 1;  // peak(lo) fits
  while (lo < hi) {
    const long long mid = lo + (hi - lo + 1) / 2;
    if (peak(mid) <= memory) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

size_t partition_output_buffer(long long memory, const PartitionedRunNeeds& needs, long long s,
                               int threads) {
  if (memory <= 0 || s <= 0) return 0;
  const long long walk =
      kWalkSlotsPerUnit * (8 + needs.position_bytes) * std::min(s, needs.walk_units);
  const long long spare = memory - needs.shared - needs.held_per_suffix * s - walk;
  const long long cap = std::min<long long>(spare / (4ll * std::max(threads, 1)), 4ll << 20);
  return cap >= (1ll << 16) ? static_cast<size_t>(cap) : 0;
}

long long partition_suffixes_for(long long memory, long long length) {
  return partition_suffixes_for(memory, length, partitioned_run_needs(length, 1));
}

long long partition_suffixes_within(long long memory, long long length, int threads,
                                    PartitionedRunNeeds* needs) {
  const long long s = partition_suffixes_for(memory, length, *needs);
  for (int blocks = std::max(threads, 1) / 2; s < 0 && blocks >= 1; blocks /= 2) {
    PartitionedRunNeeds fewer = *needs;
    fewer.plan_blocks = blocks;
    fewer.planning = (blocks + 1) * kPlanTableBytes;
    const long long f = partition_suffixes_for(memory, length, fewer);
    if (f > 0) {
      *needs = fewer;
      return f;
    }
  }
  return s;
}

SuffixArrayView view_of(const DatabaseText& text, int* SA, bool per_file) {
  SuffixArrayView v;
  v.t = text.t;
  v.length = text.length;
  v.SA = SA;
  v.db_start = text.db_start;
  v.strings = text.strings();
  v.per_file = per_file;
  if (per_file) {
    v.db_units.assign(text.db_start.size() - 1, 0);
    for (int d : text.sample_db) ++v.db_units[static_cast<size_t>(d)];
  } else {
    v.db_units = text.db_strings;
  }
  v.sample_start = &text.sample_start;
  v.sample_name = &text.sample_name;
  if (!text.string_start.empty()) v.string_start = &text.string_start;
  return v;
}

int sorted_depth_for(int64_t max_length) {
  // The sorter's depth limit stops its shallow sort, which goes as deep as its limit at most.
  return max_length < DsSettings().Shallow_limit ? static_cast<int>(max_length) + 1 : 0;
}

int* build_suffix_array(const DatabaseText& text, const DsSettings& sorter) {
  progress_stage("suffix array", 0);
  ConstructSAdeepShallow constr(sorter);
  int* SA = nullptr;
  try {
    SA = constr.construct(text.t, static_cast<int>(text.length + 1), nullptr);
  } catch (const std::bad_alloc&) {
    SA = nullptr;  // reported by the caller like any other shortage of the suffix array
  }
  stage_done("load + suffix array");
  return SA;
}

bool needs_wide_suffix_array(const DatabaseText& text) {
  return text.length + 1 > ConstructSAdeepShallow::kMaxSuffixes;
}

int64_t* build_wide_suffix_array(const DatabaseText& text) {
  progress_stage("suffix array", 0);
  int64_t* SA = wide_suffix_array(text.t, text.length + 1);
  stage_done("load + suffix array");
  return SA;
}

namespace {

// What a run of the text in partitions holds beside them (the text's own structures are
// counted at their size).
PartitionedRunNeeds needs_of(const DatabaseText& text, const MiningOptions& opt, int threads) {
  const long long length = text.length;
  PartitionedRunNeeds needs = partitioned_run_needs(length, threads);
  const long long workers = std::max(threads, 1);
  const std::vector<TextPos>* arrays[] = {&text.db_start, &text.sample_start, &text.string_start};
  long long loaded = 0;
  for (const std::vector<TextPos>* a : arrays)
    loaded += static_cast<long long>(a->capacity() * sizeof(TextPos));
  for (const auto& name : text.sample_name) loaded += static_cast<long long>(name.capacity() + 32);
  const long long separators = separator_count(text.t, length, threads);
  const long long units =
      opt.per_file ? static_cast<long long>(text.sample_start.size()) : text.strings() + 1;
  needs.shared = length + 1 + text.overshoot + loaded +
                 (opt.per_file ? 0 : length / 6 + 64)            // the string numbers
                 + separators * (length >= (1ll << 32) ? 8 : 4)  // the separators' index
                 + (8ll << 20) + workers * (128ll << 10)         // the plan, the output buffers
                 + kPartitionedRunMargin;
  needs.planning = (workers + 1) * (8ll << 20);
  needs.held_per_suffix =
      needs.position_bytes +
      (SuffixPartitions::lcp_fits_32(text.t, length, sorted_depth_for(opt.max_length), threads)
           ? 4
           : 8);
  needs.walk_units = std::min(units, (1ll << 62) / workers) * workers;
  // A sort bounded at 256 bytes or less ties no group for the second stage.
  const int depth = sorted_depth_for(opt.max_length);
  if (depth > 0 && depth <= 256) needs.deep_sort_per_suffix = 0;
  return needs;
}

}  // namespace

int run_mining(const MiningOptions& given, OutputWriter& out, std::vector<strmine::Error>* errors) {
  const std::string why = check_options(given);
  if (!why.empty()) {
    if (errors) {
      strmine::Error e;
      e.message = why;
      errors->push_back(std::move(e));
    }
    return kExitUsage;
  }
  MiningOptions opt = given;
  std::vector<strmine::Error> found;
  const auto load_failed = [&]() {
    for (strmine::Error& e : found) {
      if (e.message.empty()) e.message = options_message(e);
      if (errors) errors->push_back(std::move(e));
    }
    return kExitLoadFailure;
  };
  if (!ListFile::resolve(&opt.databases, &found)) return load_failed();
  const int threads = opt.threads > 0 ? opt.threads : hardware_threads();
  try {
    const OutputCompression compression = output_compression(opt.compress, opt.output);
    if (compression != OutputCompression::None) {
      out.compress(
          compression,
          opt.compress_level >= 0 ? opt.compress_level : default_compression_level(compression),
          threads);
    }
  } catch (const OutputFailure& f) {
    return output_failed(f, errors);
  }
  if (opt.expand) {
    progress_stage("expanding", 0);
    std::string why;
    int status;
    try {
      status = expand_compact_answers(opt.databases, threads, out, &why);
    } catch (const OutputFailure& f) {
      return output_failed(f, errors);
    }
    if (!why.empty() && errors) {
      strmine::Error e;
      e.kind = strmine::ErrorKind::Content;
      e.message = why;
      errors->push_back(std::move(e));
    }
    return status;
  }

  // The sorter's settings: anchor distance 500, blind-sort ratio 2000, on the run's threads.
  DsSettings sorter;
  sorter.threads = threads;
  // The options form and the library word a failure of the sort themselves.
  sorter.messages = opt.form == LoadForm::FiveArgument;
  const int overshoot = init_ds_ssort(500, 2000, &sorter);
  if (overshoot == 0) return failed(errors, kExitLoadFailure, strmine::ErrorKind::Sorter);
  // The memory the run may take: the default is a share of what is available before the text
  // is loaded (the text is part of it).
  const long long memory = opt.memory > 0 ? opt.memory : default_memory();
  DatabaseText text;
  TextTransform transform;
  transform.dna = opt.dna;
  transform.ignore_case = opt.ignore_case && !opt.dna;
  transform.both_strands = opt.both_strands;
  if (!load_databases(opt.databases, opt.format, opt.form, overshoot, threads, &text, &found,
                      opt.format_unknown, transform)) {
    return load_failed();
  }
  if (out.stop_asked()) return stopped(errors);
  // A suffix array that would not fit is made in partitions, and so is a slice.
  long long max_suffixes = opt.partition_suffixes;
  PartitionedRunNeeds needs;
  bool needs_counted = false;
  if (max_suffixes == 0) {
    needs = needs_of(text, opt, threads);
    needs_counted = true;
    max_suffixes = partition_suffixes_within(memory, text.length, threads, &needs);
  }
  if (max_suffixes < 0) {
    return failed(errors, kExitLoadFailure, strmine::ErrorKind::OutOfMemory, "suffix array");
  }
  if (max_suffixes == 0 && opt.slice_count > 0) max_suffixes = text.length + 1;
  // Strings of at most max_length bytes need the suffixes sorted only that deep, and one more
  // (the 64-bit sorter of a whole run sorts them completely).
  const bool wide = max_suffixes == 0 && (opt.wide_suffix_array || needs_wide_suffix_array(text));
  const int sorted_depth = wide ? 0 : sorted_depth_for(opt.max_length);
  sorter.Depth_limit = sorted_depth;
  std::unique_ptr<int, decltype(&free)> SA(nullptr, &free);
  std::unique_ptr<int64_t, decltype(&free)> SA64(nullptr, &free);
  std::unique_ptr<SuffixPartitions> parts;
  size_t output_buffer = 0;
  if (max_suffixes > 0) {
    progress_stage("suffix partitions", 0);
    try {
      parts.reset(new SuffixPartitions(text.t, text.length, max_suffixes, sorted_depth, threads,
                                       opt.slice_index, opt.slice_count, needs.plan_blocks));
    } catch (const std::bad_alloc&) {
      return failed(errors, kExitLoadFailure, strmine::ErrorKind::OutOfMemory, "suffix array");
    }
    if (opt.wide_suffix_array) parts->hold_wide_positions();
    // A bucket of suffixes too large for the memory given (a forced size may be exceeded).
    if (parts->oversized() && opt.partition_suffixes == 0) {
      return failed(errors, kExitLoadFailure, strmine::ErrorKind::OutOfMemory, "suffix array");
    }
    // The walk's output keeps what memory is left beside the largest partition.
    if (!needs_counted) needs = needs_of(text, opt, threads);
    output_buffer = partition_output_buffer(memory, needs, parts->largest(), threads);
  } else {
    if (wide) {
      SA64.reset(build_wide_suffix_array(text));
    } else {
      SA.reset(build_suffix_array(text, sorter));
    }
    if (!SA && !SA64) {
      return failed(errors, kExitLoadFailure, strmine::ErrorKind::OutOfMemory, "suffix array");
    }
  }
  if (out.stop_asked()) return stopped(errors);
  TraversalRules rules;
  rules.ranges = opt.ranges;
  rules.ranges.resize(opt.databases.size());
  rules.support = opt.support;
  rules.growth = opt.growth;
  rules.entropy = opt.entropy;
  rules.maximal = opt.maximal;
  rules.min_length = opt.min_length;
  rules.min_count = opt.min_count;
  rules.max_length = opt.max_length;
  rules.counts = opt.counts;
  rules.sample_counts = opt.sample_counts;
  rules.both_strands = opt.both_strands;
  rules.compact = opt.compact;
  rules.count_only = opt.count;
  if (opt.header && !opt.count && opt.slice_index <= 1) {
    try {
      const std::string header = column_header(opt);
      out.write_lines(header.data(), header.size());
    } catch (const OutputFailure& f) {
      return output_failed(f, errors);
    }
  }
  SuffixArrayView view = view_of(text, SA.get(), opt.per_file);
  view.SA64 = SA64.get();
  view.sorted_depth = sorted_depth;
  view.output_buffer = output_buffer;
  if (parts) return mine_partitions(view, *parts, rules, threads, out, errors);
  return mine_suffix_array(view, rules, threads, out, errors);
}
