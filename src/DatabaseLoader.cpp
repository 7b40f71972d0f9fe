#include "DatabaseLoader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <utility>

#include "DnaAlphabet.h"
#include "HugePages.h"
#include "InputReader.h"
#include "ParallelFor.h"
#include "ProgressReporter.h"
#include "SampleName.h"
#include "Strands.h"

DatabaseText::~DatabaseText() {
  free(t);
}

DatabaseText::DatabaseText(DatabaseText&& o) noexcept {
  *this = std::move(o);
}

DatabaseText& DatabaseText::operator=(DatabaseText&& o) noexcept {
  if (this != &o) {
    free(t);
    t = std::exchange(o.t, nullptr);
    length = std::exchange(o.length, 0);
    overshoot = std::exchange(o.overshoot, 0);
    db_start = std::move(o.db_start);
    db_strings = std::move(o.db_strings);
    sample_start = std::move(o.sample_start);
    sample_db = std::move(o.sample_db);
    sample_name = std::move(o.sample_name);
    sample_strings = std::move(o.sample_strings);
    string_start = std::move(o.string_start);
  }
  return *this;
}

unsigned char* DatabaseText::release() {
  return std::exchange(t, nullptr);
}

long long DatabaseText::strings() const {
  long long n = 0;
  for (long long s : db_strings) n += s;
  return n;
}

namespace {

const size_t kParseBlock = 1 << 22;  // bytes read at a time for FASTA and FASTQ
const size_t kRawStep = 1 << 24;     // bytes read at a time for raw text
const size_t kMarkBlock = 1 << 20;   // raw text marked per work item
const size_t kMinGrowth = 1 << 20;

// The failures of one load, as records for the caller to word.
class Reporter {
 public:
  explicit Reporter(std::vector<LoadError>* errors) : errors_(errors) {}

  // file: the input file, for the list file that named it (if any).
  void open_failed(const std::string& path, const std::string& why,
                   const InputFile* file = nullptr) {
    LoadError& e = add(ErrorKind::Open, path, why);
    if (file && !file->list.empty()) {
      e.list = file->list;
      e.line = file->line;
    }
  }
  void unreadable(const std::string& path, const std::string& why) {
    add(ErrorKind::Read, path, why);
  }
  // Bad content of a file: corrupt compressed data, a malformed FASTQ record.
  void bad_input(const std::string& path, const std::string& why) {
    add(ErrorKind::Content, path, why);
  }
  void bad_byte(const std::string& path, long long line) {
    add(ErrorKind::Byte, path, "").line = line;
  }
  void too_many_strings(long long strings) { add(ErrorKind::TooLarge, "", "").bytes = strings; }
  void no_memory(long long bytes) {
    add(ErrorKind::OutOfMemory, "", "database text").bytes = bytes;
  }
  void same_pipe(const std::string& a, const std::string& b) {
    add(ErrorKind::SamePipe, b, "").other = a;
  }
  void unknown_format() { add(ErrorKind::Format, "", ""); }
  // A byte that --both-strands cannot complement: the string (line or record) that holds it.
  void no_complement(const std::string& path, const char* unit, long long n, unsigned char c) {
    char byte[8];
    snprintf(byte, sizeof byte, c > 32 && c < 127 ? "'%c'" : "0x%02x", c);
    add(ErrorKind::Content, path,
        std::string(unit) + " " + std::to_string(n) + " holds the byte " + byte +
            ", which has no complement; --both-strands takes A, C, G and T (with --dna other "
            "bytes end strings)")
        .line = unit[0] == 'l' ? n : 0;
  }

 private:
  LoadError& add(ErrorKind kind, const std::string& path, const std::string& detail) {
    LoadError e;
    e.kind = kind;
    e.path = path;
    e.detail = detail;
    errors_->push_back(std::move(e));
    return errors_->back();
  }

  std::vector<LoadError>* errors_;
};

// The growing database text. Past the memory of the run (memory_allowance) it stops storing
// and only counts, so that the refusal can name the size the text would have had.
class TextBuilder {
 public:
  explicit TextBuilder(int overshoot)
      : overshoot_(static_cast<size_t>(overshoot)), limit_(text_limit(overshoot_)) {}
  ~TextBuilder() { free(t_); }

  size_t length() const { return len_; }
  bool overflow() const { return overflow_; }
  bool out_of_memory() const { return nomem_; }
  long long total() const { return total_; }
  long long wanted() const { return wanted_; }
  unsigned char* data() { return t_; }

  // Makes room for the text to reach `bytes` without a further allocation. Only a hint: when
  // the memory is not there, the text grows as it is read.
  void reserve(size_t bytes) {
    if (overflow_ || bytes <= cap_) return;
    const size_t cap = std::min(bytes, limit_);
    if (void* p = realloc(t_, cap + 1 + overshoot_)) {
      t_ = static_cast<unsigned char*>(p);
      cap_ = cap;
      advise_huge_pages(t_, cap_);  // the sorters read the text at random places
    }
  }

  // Room for up to `want` bytes at the end of the text (or a scratch area once the text is
  // over the limit); at least one byte unless memory ran out (then null).
  unsigned char* room(size_t want, size_t* avail) {
    if (!overflow_ && cap_ == len_) {
      if (len_ + 1 > limit_) {
        start_overflow();
      } else {
        size_t target = std::max(len_ + std::max(want, kMinGrowth), 2 * cap_);
        if (!grow(std::min(target, limit_))) return nullptr;
      }
    }
    if (overflow_) {
      if (scratch_.size() < want) scratch_.resize(want);
      *avail = want;
      return scratch_.data();
    }
    *avail = std::min(want, cap_ - len_);
    return t_ + len_;
  }
  void commit(size_t n) {
    total_ += static_cast<long long>(n);
    if (!overflow_) len_ += n;
  }
  // Adds n bytes, to be written by the caller, at the end of the text (none once the text is
  // over the limit). False when memory ran out.
  bool extend(size_t n) {
    if (!overflow_ && len_ + n > cap_ && !make_room(n)) return false;
    commit(n);
    return true;
  }
  // Drops the bytes from len on (len <= length()).
  void truncate(size_t len) {
    total_ -= static_cast<long long>(len_ - len);
    len_ = len;
  }

  bool append(const unsigned char* p, size_t n) {
    if (!overflow_ && len_ + n > cap_ && !make_room(n)) return false;
    if (!overflow_) memcpy(t_ + len_, p, n);
    commit(n);
    return true;
  }
  bool append_byte(unsigned char c) {
    if (!overflow_ && len_ == cap_ && !make_room(1)) return false;
    if (!overflow_) t_[len_] = c;
    commit(1);
    return true;
  }

  // Ends the text with its terminator and zeroed overshoot, at its exact size.
  unsigned char* finish() {
    if (!t_ || cap_ != len_) {
      void* p = realloc(t_, len_ + 1 + overshoot_);
      if (!p) {
        nomem_ = true;
        wanted_ = static_cast<long long>(len_ + 1 + overshoot_);
        return nullptr;
      }
      t_ = static_cast<unsigned char*>(p);
      cap_ = len_;
    }
    memset(t_ + len_, 0, 1 + overshoot_);
    return std::exchange(t_, nullptr);
  }

 private:
  bool make_room(size_t n) {
    if (len_ + n > limit_) {
      start_overflow();
      return true;
    }
    size_t target = std::max({len_ + n, 2 * cap_, kMinGrowth});
    return grow(std::min(target, limit_));
  }
  bool grow(size_t cap) {
    void* p = realloc(t_, cap + 1 + overshoot_);
    if (!p) {
      nomem_ = true;
      wanted_ = static_cast<long long>(cap + 1 + overshoot_);
      return false;
    }
    t_ = static_cast<unsigned char*>(p);
    cap_ = cap;
    advise_huge_pages(t_, cap_);  // the sorters read the text at random places
    return true;
  }
  void start_overflow() {
    overflow_ = true;
    free(t_);
    t_ = nullptr;
    cap_ = len_ = 0;
  }

  // The most text bytes that the memory of the run holds, with the terminator and overshoot.
  static size_t text_limit(size_t overshoot) {
    const uint64_t m = std::min<uint64_t>(memory_allowance(), SIZE_MAX / 2);
    return m > overshoot + 1 ? static_cast<size_t>(m) - overshoot - 1 : 0;
  }

  size_t overshoot_;
  size_t limit_;
  unsigned char* t_ = nullptr;
  size_t cap_ = 0, len_ = 0;
  long long total_ = 0;  // text bytes, also those past the memory of the run
  long long wanted_ = 0;
  bool overflow_ = false, nomem_ = false;
  std::vector<unsigned char> scratch_;
};

// Whether any byte is 0 or 1 (vectorised by the compiler).
inline bool has_low_byte(const unsigned char* p, size_t n) {
  unsigned char m = 255;
  for (size_t i = 0; i < n; ++i) m = std::min(m, p[i]);
  return m <= 1;
}

// A carriage return that ends a line (before its newline, or at the end of the file) is not
// part of the line. A line's bytes come in pieces, so a return that ends a piece is held back
// until the next piece shows whether the line ends there.
class LineReturn {
 public:
  // The piece [p, *e) of a line, followed by the line's newline when ends_line. Moves *e back
  // over a return that ends the piece; returns whether a return held back from the line's
  // previous piece is part of the line (it comes before p).
  bool cut(const unsigned char* p, const unsigned char** e, bool ends_line) {
    const bool held = held_ && *e > p;
    held_ = false;
    if (*e > p && (*e)[-1] == '\r') {
      --*e;
      held_ = !ends_line;
    }
    return held;
  }

 private:
  bool held_ = false;
};

// FASTA: a line that begins with '>' is a header and is dropped; it closes the record before
// it. The sequence lines of a record are joined; lines before the first header are dropped;
// the end of the file closes the last record.
class FastaParser {
 public:
  explicit FastaParser(TextBuilder& tb) : tb_(tb) {}
  long long strings() const { return records_; }
  long long line() const { return line_; }

  // False on a byte 0 or 1 in a sequence line (line() tells which) or when memory ran out.
  bool feed(const unsigned char* p, size_t n) {
    const unsigned char* end = p + n;
    while (p < end) {
      if (at_start_) {
        at_start_ = false;
        if (*p == '>') {
          if (seen_ && !tb_.append_byte(1)) return false;
          seen_ = true;
          ++records_;
          copy_ = false;
        } else {
          copy_ = seen_;
        }
      }
      const unsigned char* nl =
          static_cast<const unsigned char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
      const unsigned char* e = nl ? nl : end;
      if (copy_) {
        if (cr_.cut(p, &e, nl != nullptr) && !tb_.append_byte('\r')) return false;
        if (e > p) {
          if (has_low_byte(p, static_cast<size_t>(e - p))) {
            bad_ = true;
            return false;
          }
          if (!tb_.append(p, static_cast<size_t>(e - p))) return false;
        }
      }
      if (!nl) break;
      at_start_ = true;
      ++line_;
      p = nl + 1;
    }
    return true;
  }
  bool finish() { return !seen_ || tb_.append_byte(1); }
  bool bad_byte() const { return bad_; }

 private:
  TextBuilder& tb_;
  LineReturn cr_;
  bool at_start_ = true, seen_ = false, copy_ = false, bad_ = false;
  long long records_ = 0, line_ = 1;
};

// FASTQ: records of a header line ('@'), sequence lines, a '+' line and quality lines whose
// lengths add up to the sequence's; only the sequence is kept. Empty lines between records
// are skipped.
class FastqParser {
 public:
  explicit FastqParser(TextBuilder& tb) : tb_(tb) {}
  long long strings() const { return strings_; }
  long long line() const { return line_; }
  const std::string& error() const { return error_; }
  bool bad_byte() const { return bad_; }

  bool feed(const unsigned char* p, size_t n) {
    const unsigned char* end = p + n;
    while (p < end) {
      if (at_start_) {
        at_start_ = false;
        if (!line_begins(*p)) return false;
      }
      const unsigned char* nl =
          static_cast<const unsigned char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
      const unsigned char* e = nl ? nl : end;
      line_bytes_ += static_cast<long long>(e - p);
      const bool held = cr_.cut(p, &e, nl != nullptr);
      const size_t k = static_cast<size_t>(e - p) + held;
      if (phase_ == Seq && k > 0) {
        if (held && !tb_.append_byte('\r')) return false;
        if (has_low_byte(p, k - held)) {
          bad_ = true;
          return false;
        }
        if (!tb_.append(p, k - held)) return false;
        seq_len_ += static_cast<long long>(k);
      } else if (phase_ == Qual) {
        qual_len_ += static_cast<long long>(k);
      }
      if (!nl) break;
      if (!line_ends()) return false;
      at_start_ = true;
      ++line_;
      p = nl + 1;
    }
    return true;
  }

  bool finish() {
    if (!at_start_ && !line_ends()) return false;
    switch (phase_) {
      case Start:
        return true;
      case Header:
      case Seq:
        return fail("truncated record (no '+' line)");
      case Plus:
      case Qual:
        return mismatch();
    }
    return true;
  }

 private:
  enum Phase { Start, Header, Seq, Plus, Qual };

  bool line_begins(unsigned char c) {
    switch (phase_) {
      case Start:
        line_bytes_ = 0;
        blank_ = c == '\n' || c == '\r';  // an empty line between records
        if (blank_) return true;
        if (c != '@') {
          ++record_;
          return fail("expected '@' at the start of a record");
        }
        ++record_;
        phase_ = Header;
        return true;
      case Seq:
        if (c == '+') {
          phase_ = Plus;
        } else if (c == '@') {
          return fail("missing '+' line");
        }
        return true;
      case Qual:
        qual_before_line_ = qual_len_;
        header_like_ = c == '@';
        return true;
      default:
        return true;
    }
  }
  bool line_ends() {
    switch (phase_) {
      case Start:
        // An empty line, or one of a single return.
        if (blank_ && line_bytes_ > 1) {
          ++record_;
          return fail("expected '@' at the start of a record");
        }
        return true;
      case Header:
        phase_ = Seq;
        seq_len_ = 0;
        return true;
      case Plus:
        qual_len_ = 0;
        if (seq_len_ == 0) return complete();
        phase_ = Qual;
        return true;
      case Qual:
        if (qual_len_ < seq_len_) return true;
        if (qual_len_ > seq_len_) {
          // A quality line that is too short is followed by the next record's header, which is
          // read as more quality: the length to report is the one before that line.
          if (header_like_ && qual_before_line_ > 0) qual_len_ = qual_before_line_;
          return mismatch();
        }
        return complete();
      default:
        return true;
    }
  }
  bool complete() {
    phase_ = Start;
    ++strings_;
    return tb_.append_byte(1);
  }
  bool mismatch() {
    return fail("quality length " + std::to_string(qual_len_) + " differs from sequence length " +
                std::to_string(seq_len_));
  }
  bool fail(const std::string& why) {
    error_ = "record " + std::to_string(record_) + ": " + why;
    return false;
  }

  TextBuilder& tb_;
  LineReturn cr_;
  Phase phase_ = Start;
  bool at_start_ = true, bad_ = false, blank_ = false;
  bool header_like_ = false;  // the current quality line begins with '@'
  long long record_ = 0, strings_ = 0, line_ = 1, seq_len_ = 0, qual_len_ = 0;
  long long qual_before_line_ = 0;  // quality bytes before the current line
  long long line_bytes_ = 0;        // bytes of a line between records, its return included
  std::string error_;
};

// One work item of the raw marking: a piece of one file's bytes.
struct MarkItem {
  size_t begin, end;
  size_t lines = 0;       // newlines (before the first bad byte, if any)
  size_t bad = SIZE_MAX;  // position of the first byte 0 or 1
  size_t returns = 0;     // carriage returns before a newline of the item
  bool first_newline = false, last_return = false;
  size_t kept = 0;  // bytes left after the returns that end lines are taken out
};

void mark_item(unsigned char* t, MarkItem& it, bool returns) {
  unsigned char* p = t + it.begin;
  const size_t n = it.end - it.begin;
  if (has_low_byte(p, n)) {
    size_t lines = 0;
    for (size_t i = 0; i < n; ++i) {
      if (p[i] == '\n') {
        ++lines;
      } else if (p[i] <= 1) {
        it.bad = it.begin + i;
        break;
      }
    }
    it.lines = lines;
    return;
  }
  if (returns && n > 0) {
    it.first_newline = p[0] == '\n';
    it.last_return = p[n - 1] == '\r';
  }
  if (returns && memchr(p, '\r', n)) {
    for (size_t i = 1; i < n; ++i) it.returns += p[i] == '\n' && p[i - 1] == '\r';
  }
  size_t lines = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    const bool nl = c == '\n';
    lines += nl;
    p[i] = nl ? 1 : c;
  }
  it.lines = lines;
}

// Takes the returns that end lines out of an item's marked bytes, in place; next_separator
// tells whether the byte after the item ends a line.
void drop_returns(unsigned char* t, MarkItem& it, bool next_separator) {
  size_t w = it.begin;
  for (size_t r = it.begin; r < it.end; ++r) {
    const bool ends = r + 1 < it.end ? t[r + 1] == 1 : next_separator;
    if (t[r] == '\r' && ends) continue;
    t[w++] = t[r];
  }
  it.kept = w - it.begin;
}

// Turns the newlines of raw text t[begin, end) into separators, on up to `threads` threads;
// with returns, a carriage return before a newline is taken out and *end moved back. The text
// ends with a newline. Returns the number of lines, or -1 with *bad_line set to the line of the
// first byte 0 or 1.
long long mark_raw(unsigned char* t, size_t begin, size_t* end, bool returns, int threads,
                   long long* bad_line) {
  std::vector<MarkItem> items;
  for (size_t b = begin; b < *end; b += kMarkBlock)
    items.push_back({b, std::min(*end, b + kMarkBlock)});
  parallel_for(
      items.size(), [&](size_t i, int) { mark_item(t, items[i], returns); }, threads);
  long long lines = 0;
  size_t crlf = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const MarkItem& it = items[i];
    lines += static_cast<long long>(it.lines);
    if (it.bad != SIZE_MAX) {
      *bad_line = lines + 1;
      return -1;
    }
    crlf += it.returns + (it.last_return && i + 1 < items.size() && items[i + 1].first_newline);
  }
  if (crlf > 0) {
    parallel_for(
        items.size(),
        [&](size_t i, int) {
          drop_returns(t, items[i], i + 1 < items.size() && items[i + 1].first_newline);
        },
        threads);
    size_t w = begin;
    for (const MarkItem& it : items) {
      memmove(t + w, t + it.begin, it.kept);
      w += it.kept;
    }
    *end = w;
  }
  return lines;
}

// The loading of all files into one text.
class Loader {
 public:
  Loader(LoadForm form, std::vector<LoadError>* errors, int overshoot, int threads,
         const TextTransform& tf)
      : rep_(errors),
        overshoot_(static_cast<size_t>(overshoot)),
        tb_(overshoot),
        threads_(threads),
        five_(form == LoadForm::FiveArgument),
        tf_(tf) {}

  Reporter& reporter() { return rep_; }
  int threads() const { return threads_; }

  // Reads one opened file in the given (resolved) format; adds its strings to *strings.
  bool load_file(InputReader& in, const std::string& path, InputFormat fmt, long long* strings) {
    reported_ = 0;
    const size_t begin = tb_.length();
    const long long total = tb_.total();
    long long n = 0;
    bool ok = fmt == InputFormat::Raw ? load_raw(in, path, &n) : load_records(in, path, fmt, &n);
    in.close();
    ok = ok && transform(path, fmt, begin, total);
    *strings += n;
    return ok;
  }

  bool finish(DatabaseText* out) {
    if (tb_.overflow()) return no_memory_for(tb_.total());
    out->length = static_cast<TextPos>(tb_.length());
    out->t = tb_.finish();
    if (!out->t) return no_memory();
    if (tf_.splits()) {
      out->string_start = std::move(string_start_);
      out->string_start.push_back(out->length);
    }
    return true;
  }

  bool no_memory() {
    rep_.no_memory(tb_.wanted());
    return false;
  }
  // The text would hold `bytes` bytes, more than the memory of the run.
  bool no_memory_for(long long bytes) {
    rep_.no_memory(bytes + 1 + overshoot_);
    return false;
  }
  size_t position() const { return tb_.length(); }

 private:
  bool read_failed(InputReader& in, const std::string& path) {
    if (in.codec() == InputReader::Codec::None && !in.unsupported_format()) {
      rep_.unreadable(path, in.error());
    } else {
      rep_.bad_input(path, in.error());
    }
    return false;
  }

  // Past the memory of the run a plain regular file is read on to count the text it would
  // make; a pipe or device is refused at once, since it may never end, and so is a compressed
  // file, whose content may be a thousand times its size.
  bool stream_over_limit(const InputReader& in) {
    if (!tb_.overflow() || (in.is_regular() && in.codec() == InputReader::Codec::None)) {
      return false;
    }
    rep_.no_memory(0);
    return true;
  }

  bool load_raw(InputReader& in, const std::string& path, long long* strings) {
    const size_t begin = tb_.length();
    if (in.codec() == InputReader::Codec::None && in.is_regular() && in.status().st_size > 0) {
      // The reverse complements take as much again.
      tb_.reserve(begin +
                  (static_cast<size_t>(in.status().st_size) + 1) * (tf_.both_strands ? 2 : 1));
    }
    int last = -1;
    for (;;) {
      size_t avail = 0;
      unsigned char* dst = tb_.room(kRawStep, &avail);
      if (!dst) return no_memory();
      long long r = in.read(dst, avail);
      report_progress(in);
      if (r < 0) return read_failed(in, path);
      if (r == 0) break;
      last = dst[r - 1];
      tb_.commit(static_cast<size_t>(r));
      if (stream_over_limit(in)) return false;
    }
    // A last line without a newline still ends at the end of its file.
    if (last >= 0 && last != '\n' && !tb_.append_byte('\n')) return no_memory();
    if (tb_.overflow()) return true;
    long long bad_line = 0;
    size_t end = tb_.length();
    long long lines = mark_raw(tb_.data(), begin, &end, !five_, threads_, &bad_line);
    if (lines < 0) {
      rep_.bad_byte(path, bad_line);
      return false;
    }
    tb_.truncate(end);
    *strings += lines;
    return true;
  }

  bool load_records(InputReader& in, const std::string& path, InputFormat fmt, long long* strings) {
    if (block_.size() < kParseBlock) block_.resize(kParseBlock);
    FastaParser fasta(tb_);
    FastqParser fastq(tb_);
    const bool fq = fmt == InputFormat::Fastq;
    for (;;) {
      long long r = in.read(block_.data(), block_.size());
      report_progress(in);
      if (r < 0) return read_failed(in, path);
      if (r == 0) break;
      const size_t n = static_cast<size_t>(r);
      if (!(fq ? fastq.feed(block_.data(), n) : fasta.feed(block_.data(), n))) {
        return parse_failed(path, fq, fasta, fastq);
      }
      if (stream_over_limit(in)) return false;
    }
    if (!(fq ? fastq.finish() : fasta.finish())) return parse_failed(path, fq, fasta, fastq);
    *strings += fq ? fastq.strings() : fasta.strings();
    return true;
  }

  bool parse_failed(const std::string& path, bool fq, const FastaParser& fasta,
                    const FastqParser& fastq) {
    if (tb_.out_of_memory()) return no_memory();
    if (fq ? fastq.bad_byte() : fasta.bad_byte()) {
      rep_.bad_byte(path, fq ? fastq.line() : fasta.line());
    } else {
      rep_.bad_input(path, fastq.error());
    }
    return false;
  }

  // Bytes taken from the file (compressed bytes of a compressed file) since the last report.
  void report_progress(const InputReader& in) {
    progress_advance(in.bytes_consumed() - reported_);
    reported_ = in.bytes_consumed();
  }

  // Applies the text transform to the file's strings, from text position begin on (total: the
  // text bytes counted before the file).
  bool transform(const std::string& path, InputFormat fmt, size_t begin, long long total) {
    if (!tf_.dna && !tf_.ignore_case && !tf_.both_strands) return true;
    if (tb_.overflow()) {
      // Only counted: the reverse complements double what the file adds.
      if (tf_.both_strands) tb_.commit(static_cast<size_t>(tb_.total() - total));
      return true;
    }
    unsigned char* t = tb_.data();
    size_t end = tb_.length();
    const size_t first = string_start_.size();
    if (tf_.dna) {
      end = split_at_non_bases(t, begin, end, &string_start_);
      tb_.truncate(end);
    } else {
      if (tf_.ignore_case) fold_to_lower(t + begin, end - begin);
      if (tf_.both_strands) {
        const size_t bad = first_without_complement(t + begin, end - begin);
        if (bad < end - begin) {
          const long long string = 1 + std::count(t + begin, t + begin + bad, 1);
          rep_.no_complement(path, fmt == InputFormat::Raw ? "line" : "record", string,
                             t[begin + bad]);
          return false;
        }
        for (size_t p = begin; p < end; ++p) {
          if (p == begin || t[p - 1] == 1) string_start_.push_back(static_cast<TextPos>(p));
        }
      }
    }
    if (!tf_.both_strands) return true;
    if (!tb_.extend(end - begin)) return no_memory();
    if (tb_.overflow()) return true;
    add_reverse_complements(tb_.data(), begin, end, string_start_.data() + first,
                            string_start_.size() - first);
    return true;
  }

  Reporter rep_;
  size_t overshoot_;
  TextBuilder tb_;
  int threads_;
  bool five_;  // the five-argument form's rules
  std::vector<unsigned char> block_;
  uint64_t reported_ = 0;
  const TextTransform tf_;
  std::vector<TextPos> string_start_;  // when strings may span several separators
};

InputFormat resolve_format(InputReader& in, InputFormat format, bool five) {
  if (format != InputFormat::Auto) return format;
  int c = in.first_content_byte();
  if (c == '>') return InputFormat::Fasta;
  if (c == '@' && !five) return InputFormat::Fastq;
  return InputFormat::Raw;
}

// The options form's --format fasta on a file that does not begin with a header would drop
// everything before the first header, perhaps the whole file: it is refused instead. (FASTQ's
// parser refuses such a file itself; the five-argument form keeps its rule.)
bool fits_forced_format(InputReader& in, InputFormat format, bool five, const std::string& path,
                        Reporter& rep) {
  if (five || format != InputFormat::Fasta) return true;
  const int c = in.first_content_byte();
  if (c < 0 || c == '>') return true;  // empty, or a read failure that the load reports
  rep.bad_input(path, "not FASTA (--format fasta): the first line does not begin with '>'");
  return false;
}

struct FileRef {
  const InputFile* file;
  int db;
};

// The progress total: the sum of the files' sizes, or 0 (unknown) once a file is not regular
// (a pipe, a device).
const uint64_t kUnknownSize = ~uint64_t(0);
uint64_t add_size(uint64_t total, const struct stat& st) {
  if (total == kUnknownSize || !S_ISREG(st.st_mode) || st.st_size < 0) return kUnknownSize;
  return total + static_cast<uint64_t>(st.st_size);
}

// Records where the next file (of database d) begins; databases before d without files begin
// there too.
void start_file(DatabaseText* out, int d, size_t pos) {
  out->sample_start.push_back(static_cast<TextPos>(pos));
  while (out->db_start.size() <= static_cast<size_t>(d)) {
    out->db_start.push_back(static_cast<TextPos>(pos));
  }
}

// The five-argument form: every file is opened and examined before anything is checked.
bool load_five(const std::vector<FileRef>& files, InputFormat format, bool format_unknown,
               Loader& ld, DatabaseText* out) {
  Reporter& rep = ld.reporter();
  std::vector<std::unique_ptr<InputReader>> in;
  bool open_ok = true;
  for (const FileRef& f : files) {
    in.emplace_back(new InputReader(ld.threads()));
    if (!in.back()->open(f.file->path.c_str())) {
      rep.open_failed(f.file->path, in.back()->error());
      open_ok = false;
    }
  }
  if (!open_ok) return false;
  if (format_unknown) {
    rep.unknown_format();
    return false;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (in[i]->is_directory()) {
      rep.unreadable(files[i].file->path, strerror(EISDIR));
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const struct stat &a = in[i]->status(), &b = in[j]->status();
      if (in[i]->is_stream() && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        rep.same_pipe(files[j].file->path, files[i].file->path);
        return false;
      }
    }
  }
  // Raw text from plain regular files is at least as long as the files: refuse it before
  // reading when that is already more than the memory of the run.
  if (format == InputFormat::Raw) {
    long long sum = 0;
    bool plain = true;
    for (auto& r : in) {
      plain = plain && r->is_regular() && r->detect() && r->codec() == InputReader::Codec::None;
      sum += static_cast<long long>(r->status().st_size);
    }
    if (plain && static_cast<uint64_t>(sum) > memory_allowance()) return ld.no_memory_for(sum);
  }
  uint64_t total = 0;
  for (auto& r : in) total = add_size(total, r->status());
  progress_stage("loading", total == kUnknownSize ? 0 : total);
  for (size_t i = 0; i < files.size(); ++i) {
    const int d = files[i].db;
    start_file(out, d, ld.position());
    long long n = 0;
    if (!ld.load_file(*in[i], files[i].file->path, resolve_format(*in[i], format, true), &n)) {
      return false;
    }
    out->sample_strings.push_back(n);
    out->db_strings[static_cast<size_t>(d)] += n;
  }
  return true;
}

// The options form: every path is examined first (all failures reported), then each file is
// opened in its turn, so that thousands of files need not be open at once.
bool load_options(const std::vector<FileRef>& files, InputFormat format, Loader& ld,
                  DatabaseText* out) {
  Reporter& rep = ld.reporter();
  bool ok = true;
  uint64_t total = 0;
  std::vector<std::pair<std::pair<dev_t, ino_t>, const std::string*>> pipes;
  for (const FileRef& f : files) {
    const std::string& path = f.file->path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      rep.open_failed(path, strerror(errno), f.file);
      ok = false;
      continue;
    }
    total = add_size(total, st);
    if (S_ISDIR(st.st_mode)) {
      rep.unreadable(path, strerror(EISDIR));
      ok = false;
    } else if (S_ISREG(st.st_mode) && access(path.c_str(), R_OK) != 0) {
      rep.open_failed(path, strerror(errno), f.file);
      ok = false;
    } else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
      for (const auto& p : pipes) {
        if (p.first == std::make_pair(st.st_dev, st.st_ino)) {
          rep.same_pipe(*p.second, path);
          ok = false;
        }
      }
      pipes.push_back({{st.st_dev, st.st_ino}, &path});
    }
  }
  if (!ok) return false;
  progress_stage("loading", total == kUnknownSize ? 0 : total);
  InputReader in(ld.threads());
  for (const FileRef& f : files) {
    const std::string& path = f.file->path;
    start_file(out, f.db, ld.position());
    if (!in.open(path.c_str())) {
      rep.open_failed(path, in.error(), f.file);
      return false;
    }
    long long n = 0;
    if (!fits_forced_format(in, format, false, path, rep)) return false;
    if (!ld.load_file(in, path, resolve_format(in, format, false), &n)) return false;
    out->sample_strings.push_back(n);
    out->db_strings[static_cast<size_t>(f.db)] += n;
  }
  return true;
}

}  // namespace

bool load_databases(const std::vector<DatabaseSpec>& dbs, InputFormat format, LoadForm form,
                    int overshoot, int threads, DatabaseText* out, std::vector<LoadError>* errors,
                    bool format_unknown, const TextTransform& transform) {
  *out = DatabaseText();
  DatabaseText text;
  text.overshoot = overshoot;
  text.db_strings.assign(dbs.size(), 0);
  std::vector<FileRef> files;
  for (size_t d = 0; d < dbs.size(); ++d) {
    for (const InputFile& f : dbs[d].files) {
      files.push_back({&f, static_cast<int>(d)});
      text.sample_db.push_back(static_cast<int>(d));
      text.sample_name.push_back(escape_sample_name(f.name));
    }
  }
  Loader ld(form, errors, overshoot, threads, transform);
  try {
    bool ok = form == LoadForm::FiveArgument ? load_five(files, format, format_unknown, ld, &text)
                                             : load_options(files, format, ld, &text);
    if (!ok || !ld.finish(&text)) return false;
    if (text.strings() > kMaxStrings) {
      ld.reporter().too_many_strings(text.strings());
      return false;
    }
  } catch (const std::bad_alloc&) {
    // A buffer of the loader itself (not the text) could not be had.
    ld.reporter().no_memory(0);
    return false;
  }
  // Databases without files start where the next one does.
  while (text.db_start.size() < dbs.size()) text.db_start.push_back(text.length);
  text.db_start.push_back(text.length);
  text.sample_start.push_back(text.length);
  *out = std::move(text);
  return true;
}
