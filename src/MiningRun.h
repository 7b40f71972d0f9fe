// One mining run, of either command form and of the library: reads the list files, loads the
// databases, builds the suffix array and the LCP array, and counts and writes the strings that
// pass.
#ifndef STRMINE_MININGRUN_H
#define STRMINE_MININGRUN_H

#include <cstdint>
#include <string>
#include <vector>

#include "ExitStatus.h"
#include "IntervalTraversal.h"
#include "MiningOptions.h"
#include "OutputWriter.h"
#include "TextPos.h"
#include "deep_shallow/ds_ssort.h"

// The run: checks the options, reads the list files, loads the databases by the rules of
// opt.form and writes to out, which the caller has opened, on opt.threads threads (0: all
// hardware threads). Returns the exit status. On failure appends what failed to *errors (when
// not null), each with its message in the options form's wording; nothing is written to
// standard output or error but the progress report and the reasons that the suffix sorter and
// the LCP builder write themselves. Never exits.
int run_mining(const MiningOptions& opt, OutputWriter& out, std::vector<strmine::Error>* errors);

// A loaded database text with its suffix array.
struct SuffixArrayView {
  unsigned char* t = nullptr;  // text, terminator at length, overshoot after it
  TextPos length = 0;          // bytes before the terminator
  // length + 1 entries: 32-bit (SA) or, past their reach, 64-bit (SA64); one of them is set.
  int32_t* SA = nullptr;
  int64_t* SA64 = nullptr;
  std::vector<TextPos> db_start;                       // databases + 1 entries
  long long strings = 0;                               // strings of all databases
  std::vector<long long> db_units;                     // units of each database (strings, or files)
  bool per_file = false;                               // units are files
  const std::vector<TextPos>* sample_start = nullptr;  // files + 1 entries (null: not needed)
  const std::vector<std::string>* sample_name = nullptr;
  // Strings + 1 entries when a string may span several separators (its pieces, its reverse
  // complement): the first position of each string; null when every separator ends one.
  const std::vector<TextPos>* string_start = nullptr;
  int sorted_depth = 0;  // 0: SA is fully sorted; else on its suffixes' first sorted_depth bytes
  // A run in partitions: the output bytes each chunk of a partition's walk keeps before it waits
  // for its turn (0: chosen by the partition's size).
  size_t output_buffer = 0;
};

// When set, called with the name of each stage of a mining run as the stage ends (used by the
// benchmarks to time the stages). Null by default.
extern void (*frequent_stage_observer)(const char* stage);

struct DatabaseText;
// The view of a loaded text and its suffix array; units are files when per_file is set.
SuffixArrayView view_of(const DatabaseText& text, int* SA, bool per_file);
// The suffix array of a loaded text (malloc'ed), built with the sorter's settings (on their
// threads), or null when its memory is not available. With sorter.Depth_limit > 0 the
// suffixes are sorted on their first Depth_limit bytes only, which is all that strings of up
// to Depth_limit - 1 bytes need (see sorted_depth_for).
int* build_suffix_array(const DatabaseText& text, const DsSettings& sorter);

// Whether the text is past the 32-bit sorter's reach: its suffix array takes 64-bit entries.
bool needs_wide_suffix_array(const DatabaseText& text);
// The 64-bit suffix array of a loaded text (malloc'ed, completely sorted, on one thread), or
// null when its memory is not available.
int64_t* build_wide_suffix_array(const DatabaseText& text);

// How deep the suffixes must be sorted for strings of at most max_length bytes: max_length + 1
// when the sorter can stop there, else 0 (completely).
int sorted_depth_for(int64_t max_length);

// Builds the (narrow) LCP array, then counts the repeats while it writes the strings that pass
// the rules to out, then finishes out, on up to `threads` threads. Returns
// the exit status; when memory runs out (status 255) or the output fails, appends the failure
// to *errors (when not null).
int mine_suffix_array(const SuffixArrayView& v, const TraversalRules& rules, int threads,
                      OutputWriter& out, std::vector<strmine::Error>* errors = nullptr);

class PartitionSource;
// The same over a suffix array never held whole (v.SA is not read), made partition by
// partition from the text; writes the same bytes.
int mine_partitions(const SuffixArrayView& v, PartitionSource& source, const TraversalRules& rules,
                    int threads, OutputWriter& out, std::vector<strmine::Error>* errors = nullptr);

// A share of the machine's available memory, the default of a run's memory: three quarters
// of MemAvailable (0 when it cannot be read).
long long default_memory();
// What a run made in suffix partitions holds beside its partitions' arrays, in bytes.
struct PartitionedRunNeeds {
  // Held all the run: the text, the string numbers, the separators' index, the plan, the
  // table of short strings, the output buffers and the allocator's slack.
  long long shared = 0;
  // Held while the partitions are planned, before any is made: the counts of keys per block.
  long long planning = 0;
  // Held while a partition is sorted: the sorter's bit vector over the text and its counts.
  long long sorting = 0;
  // Per suffix of a partition sorted past 256 bytes: the sorter's lists of groups still tied
  // there (long repeats), 0 when the sort is bounded above that.
  long long deep_sort_per_suffix = 0;
  // Per suffix of a partition: its position and LCP value, held while it is sorted and walked.
  long long held_per_suffix = 16;
  // The bytes of a position (and of a rank of the walk) in a partition: 4 or 8.
  long long position_bytes = 8;
  // The units (strings, or files) that the walk's tables of units met may hold at once: as
  // many as the threads times the units, and no more than the partition's suffixes.
  long long walk_units = 0;
  // The blocks of the text whose keys the plan counts, each in a table of its own (and so the
  // blocks each partition is gathered from): 0, one per thread; fewer where memory is short.
  int plan_blocks = 0;
};
// The needs of a run over a text of the given length, counted from the length alone (the
// shares of a text of log lines, with one unit per 64 bytes).
PartitionedRunNeeds partitioned_run_needs(long long length, int threads);
// The most suffixes of one partition for a run of a text of the given length within memory
// bytes: 0 when the whole run fits (or memory is 0: unknown), -1 when not even a partition of
// one suffix does. The peak of a partitioned run is needs.shared plus needs.planning or, if
// larger, per suffix of its largest partition held_per_suffix, a byte of output, and the
// larger of the sorter's part (8 bytes, a position and deep_sort_per_suffix per suffix, and
// needs.sorting) and the walk's (two slots of 8 bytes and a rank per unit met).
long long partition_suffixes_for(long long memory, long long length,
                                 const PartitionedRunNeeds& needs);
long long partition_suffixes_for(long long memory, long long length);
// As partition_suffixes_for, but when not even a partition of one suffix fits beside the plan's
// tables of `threads` blocks, the plan takes fewer blocks, halved until a partition fits (down
// to one; set in needs->plan_blocks and needs->planning): a run on many threads within little
// memory is made with fewer tables, rather than not at all.
long long partition_suffixes_within(long long memory, long long length, int threads,
                                    PartitionedRunNeeds* needs);
// The output bytes each chunk of a partition's walk may keep in a run of partitions of up to s
// suffixes on `threads` threads within memory bytes: what the walk leaves of memory, over four
// chunks per thread (a thread's own, two parked, and the lines past the limit), at most 4 MiB.
// 0 (the walk's own choice, within the output counted per suffix) when that is less than 64 KiB.
size_t partition_output_buffer(long long memory, const PartitionedRunNeeds& needs, long long s,
                               int threads);

#endif
