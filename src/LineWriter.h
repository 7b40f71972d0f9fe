// The lines written for the strings of one LCP interval: the strings themselves, optionally
// followed by their frequencies and by their occurrences in each file.
#ifndef STRMINE_LINEWRITER_H
#define STRMINE_LINEWRITER_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FindBytes.h"
#include "IntervalTraversal.h"
#include "ProgressReporter.h"
#include "SeparatorIndex.h"
#include "Strands.h"

// The frequencies of an interval's strings, one per database, and whether they pass the
// predicates; those of its reverse palindromes apart (the same unless both strands are in the
// text and a unit must hold a string more than once).
struct StringFrequencies {
  const long long* freq;
  bool passes;
  const long long* palindromes;
  bool palindromes_pass;
};

// Index: the suffix array's element type.
template <class Index>
class LineWriter {
 public:
  // Occurrences of the strings being written in each file that holds some: (file, count), by
  // file.
  using Hits = std::vector<std::pair<size_t, long long>>;

  LineWriter(const TraversalInput& in, const TraversalRules& rules)
      : t_(in.t),
        SA_(suffixes<Index>(in)),
        rules_(rules),
        databases_(static_cast<int>(in.db_start.size()) - 1),
        sample_start_(in.sample_start),
        sample_name_(in.sample_name),
        compact_(rules.compact),
        size_(rules.count_only ? in.size : nullptr),
        separators_(in.separators),
        held_first_(static_cast<Index>(in.held_first)) {
    if (rules.sample_counts) sample_hits_.assign(sample_name_->size(), 0);
  }
  ~LineWriter() {
    if (size_) {
      size_->strings += strings_;
      size_->lines += lines_;
      size_->bytes += bytes_;
    }
    progress_output(unreported_strings_, unreported_bytes_);
  }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // The strings of the interval of ranks l .. k - 1 of depth h below a parent of depth
  // h_parent: the prefixes of the suffix of rank k - 1 (every suffix of the interval has the
  // same first h bytes) with lengths h_parent + 1 to h, h first cut
  // before the suffix's first separator (or the terminator). left_distinct: the occurrences are
  // not all preceded by one byte. f: the frequencies; only the strings whose frequencies pass
  // are written. after_line() is called after each line.
  template <class Sink, class AfterLine>
  void report(Sink& out, Index l, Index k, Index h_parent, Index h, bool left_distinct,
              const StringFrequencies& f, AfterLine after_line) {
    const Index at = SA_[k - 1];
    const unsigned char* s = t_ + at;
    const Index depth = h;
    // Every string ends with a separator, so only a leaf's depth, which runs to the
    // terminator, is cut; an interval's depth never takes in a separator. Past max_length + 1
    // bytes the cut changes nothing that is written, and a huge string's leaves must not cost
    // its length each.
    // An interval as deep as a long repeat (copies of a string end alike) asks the index where
    // its string ends rather than scanning the repeat once per interval.
    const long long scan = rules_.max_length >= h ? h : rules_.max_length + 1;
    const long long quick = separators_ ? std::min<long long>(scan, kQuickScan) : scan;
    const void* sep = memchr(s, 1, static_cast<size_t>(quick));
    if (sep) {
      h = static_cast<Index>(static_cast<const unsigned char*>(sep) - s);
    } else if (quick < scan) {
      const long long end = separators_->next(at + static_cast<Index>(quick)) - at;
      if (end < scan) h = static_cast<Index>(end);
    }
    long long lo = std::max<long long>(h_parent + 1, rules_.min_length);
    const long long hi = std::min<long long>(h, rules_.max_length);
    if (rules_.maximal) {
      // Only the interval's deepest string is followed by different bytes (or ends a string);
      // it is maximal when it is also preceded by different bytes (or starts a string).
      if (!left_distinct || hi != h) return;
      lo = std::max<long long>(lo, h);
    }
    if (lo > hi) return;
    if (rules_.sample_counts) {
      if (l >= held_first_) {
        collect_samples(l, k);
      } else {
        collect_samples(s, depth);
      }
    }
    write_run(out, s, lo, hi, f, after_line);
  }

  // What a nested report would overwrite.
  const Hits& hits() const { return hits_; }
  void restore(const Hits& hits) { hits_ = hits; }

 private:
  // The strings s[0 .. len) for len = lo .. hi share their frequencies and occurrences: one
  // run. Each output mode writes a run here: plainly, one line per string; compactly, one line
  // for the run; or not at all, only counted.
  template <class Sink, class AfterLine>
  void write_run(Sink& out, const unsigned char* s, long long lo, long long hi,
                 const StringFrequencies& f, AfterLine after_line) {
    if (!rules_.both_strands) {
      if (f.passes) write_part(out, s, lo, hi, f.freq, false, after_line);
      return;
    }
    // Both strands: a string and its reverse complement have the same counts, and only the
    // smaller is written. The canonical strings of the run make runs of their own; a reverse
    // palindrome makes one alone, since its occurrences on the two strands are the same
    // positions and count once, and its frequencies may differ.
    for (long long a = lo; a <= hi;) {
      if (!canonical(s, static_cast<size_t>(a))) {
        ++a;
      } else if (reverse_palindrome(s, static_cast<size_t>(a))) {
        if (f.palindromes_pass) write_part(out, s, a, a, f.palindromes, true, after_line);
        ++a;
      } else {
        long long b = a;
        while (b < hi && canonical(s, static_cast<size_t>(b + 1)) &&
               !reverse_palindrome(s, static_cast<size_t>(b + 1)))
          ++b;
        if (f.passes) write_part(out, s, a, b, f.freq, false, after_line);
        a = b + 1;
      }
    }
  }

  // A run, or a part of one, with its sample counts halved when asked.
  template <class Sink, class AfterLine>
  void write_part(Sink& out, const unsigned char* s, long long lo, long long hi,
                  const long long* freq, bool halve, AfterLine after_line) {
    if (size_) {
      count_run(lo, hi, freq, halve);
      return;
    }
    report_progress(hi - lo + 1, 0);
    if (compact_) {
      out.write(s, static_cast<size_t>(hi));
      out.put('\t');
      put_number(out, lo);
      write_columns(out, freq, halve);
      out.end_line();
      after_line();
      return;
    }
    for (long long len = lo; len <= hi; ++len) {
      out.write(s, static_cast<size_t>(len));
      write_columns(out, freq, halve);
      out.end_line();
      after_line();
    }
  }

  // Writes the columns after a string: its frequencies, its sample counts.
  template <class Sink>
  void write_columns(Sink& out, const long long* freq, bool halve) {
    if (rules_.counts) {
      for (int d = 0; d < databases_; ++d) {
        out.put('\t');
        put_number(out, freq[d]);
      }
    }
    if (rules_.sample_counts) write_samples(out, halve);
  }

  static long long digits(long long v) {
    long long k = 1;
    while (v >= 10) {
      v /= 10;
      ++k;
    }
    return k;
  }

  // Adds the lines and bytes that write_run would write.
  void count_run(long long lo, long long hi, const long long* freq, bool halve) {
    long long columns = 1;  // the newline
    if (rules_.counts) {
      for (int d = 0; d < databases_; ++d) columns += 1 + digits(freq[d]);
    }
    if (rules_.sample_counts) {
      columns += 2;
      for (const auto& sh : hits_) {
        columns += 2 + static_cast<long long>((*sample_name_)[sh.first].size()) +
                   digits(halve ? sh.second / 2 : sh.second);
      }
    }
    const long long strings = hi - lo + 1;
    long long bytes;
    if (compact_) {
      lines_ += 1;
      bytes = hi + 1 + digits(lo) + columns;
    } else {
      lines_ += strings;
      bytes = (lo + hi) * strings / 2 + strings * columns;
    }
    strings_ += strings;
    bytes_ += bytes;
    report_progress(strings, bytes);
  }

  // The progress report's strings (and, when counted, bytes), passed on now and then.
  void report_progress(long long strings, long long bytes) {
    unreported_strings_ += static_cast<uint64_t>(strings);
    unreported_bytes_ += static_cast<uint64_t>(bytes);
    if (unreported_strings_ >= (1u << 16)) {
      progress_output(unreported_strings_, unreported_bytes_);
      unreported_strings_ = unreported_bytes_ = 0;
    }
  }

  // Writes a number in decimal.
  template <class Sink>
  static void put_number(Sink& out, long long v) {
    char buf[24];
    int k = 0;
    do {
      buf[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
    while (k > 0) out.put(buf[--k]);
  }

  // Occurrences of the interval's strings in each file, for ranks l .. k - 1.
  void collect_samples(Index l, Index k) {
    touched_.clear();
    const std::vector<TextPos>& start = *sample_start_;
    for (Index r = l; r < k; ++r) {
      const Index p = SA_[r];
      const size_t s =
          static_cast<size_t>(std::upper_bound(start.begin(), start.end(), p) - start.begin()) - 1;
      if (sample_hits_[s]++ == 0) touched_.push_back(s);
    }
    take_hits();
  }

  // The same for an interval whose first ranks are not held (a walk of one partition): the
  // occurrences of its string s[0 .. h) (no separator in it) in the text.
  void collect_samples(const unsigned char* s, Index h) {
    touched_.clear();
    const std::vector<TextPos>& start = *sample_start_;
    const unsigned char* from = t_;
    const unsigned char* end = t_ + start.back();
    while (from < end) {
      const unsigned char* hit = find_bytes(from, end, s, static_cast<size_t>(h));
      if (!hit) break;
      const TextPos p = hit - t_;
      const size_t f =
          static_cast<size_t>(std::upper_bound(start.begin(), start.end(), p) - start.begin()) - 1;
      if (sample_hits_[f]++ == 0) touched_.push_back(f);
      from = t_ + p + 1;
    }
    take_hits();
  }

  // The hits of the files touched, in file order; sample_hits_ is all 0 again.
  void take_hits() {
    std::sort(touched_.begin(), touched_.end());
    hits_.clear();
    for (size_t s : touched_) {
      hits_.emplace_back(s, sample_hits_[s]);
      sample_hits_[s] = 0;
    }
  }

  template <class Sink>
  void write_samples(Sink& out, bool halve) {
    out.write(" |", 2);
    for (const auto& sh : hits_) {
      const std::string& name = (*sample_name_)[sh.first];
      out.put(' ');
      out.write(name.data(), name.size());
      out.put(':');
      put_number(out, halve ? sh.second / 2 : sh.second);
    }
  }

  const unsigned char* t_;
  const Index* SA_;
  const TraversalRules& rules_;
  const int databases_;
  const std::vector<TextPos>* sample_start_;
  const std::vector<std::string>* sample_name_;
  std::vector<long long> sample_hits_;  // by file, all 0 between reports
  std::vector<size_t> touched_;
  Hits hits_;
  const bool compact_;
  AnswerSize* const size_;                      // counting only: where the counts go at the end
  const SeparatorIndex* const separators_;      // where strings end; null: scanned
  static constexpr long long kQuickScan = 256;  // bytes scanned before the index is asked
  const Index held_first_;                      // the first rank whose suffix is held
  long long strings_ = 0, lines_ = 0, bytes_ = 0;
  uint64_t unreported_strings_ = 0, unreported_bytes_ = 0;
};

#endif
