/*
 * Slow, direct models of parsing and mining that the checks compare against. File bytes become a
 * list of strings plus a refused flag; those strings can be joined into one separated text or cut
 * into pieces, whose substrings are then counted by full enumeration. Counts are kept per original
 * string, not per piece or occurrence, and results come out of an ordered map, so mined lines are
 * already sorted.
 */
#include "reference.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace {

// The lines of bytes; with cut_returns, without a carriage return that ends a line.
std::vector<std::string> lines_of(const std::string& bytes, bool cut_returns = true) {
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < bytes.size()) {
    size_t nl = bytes.find('\n', p);
    // A last line without a newline still counts, while a final newline adds no empty line:
    // "a\n\nb" and "a\n\nb\n" both give a, an empty string and b.
    if (nl == std::string::npos) nl = bytes.size();
    lines.push_back(bytes.substr(p, nl - p));
    if (cut_returns && !lines.back().empty() && lines.back().back() == '\r')
      lines.back().pop_back();
    p = nl + 1;
  }
  return lines;
}

// Bytes 1 and 0 end strings and the whole text in database_text, so a string containing either
// would make that text ambiguous.
bool holds_separator_byte(const std::string& s) {
  return s.find('\0') != std::string::npos || s.find('\1') != std::string::npos;
}

}  // namespace

ParsedDatabase parse_raw(const std::string& bytes, bool cut_returns) {
  ParsedDatabase db;
  db.strings = lines_of(bytes, cut_returns);
  for (const std::string& s : db.strings) db.refused |= holds_separator_byte(s);
  return db;
}

ParsedDatabase parse_fasta(const std::string& bytes) {
  ParsedDatabase db;
  bool in_record = false;
  // Lines before the first header are dropped without a separator check, and header text is
  // ignored. Sequence lines are joined: ">x\nAC\nGT" gives the one string ACGT. A header with no
  // sequence leaves an empty string.
  for (const std::string& line : lines_of(bytes)) {
    if (!line.empty() && line[0] == '>') {
      db.strings.emplace_back();
      in_record = true;
    } else if (in_record) {
      db.refused |= holds_separator_byte(line);
      db.strings.back() += line;
    }
  }
  return db;
}

ParsedDatabase parse_fastq(const std::string& bytes) {
  ParsedDatabase db;
  // The phase, not the first character alone, decides what a line means, because a quality line
  // may itself begin with @ or +.
  enum { Start, Seq, Qual } phase = Start;
  size_t qual = 0;
  for (const std::string& line : lines_of(bytes)) {
    if (phase == Start) {
      if (line.empty()) continue;
      if (line[0] != '@') db.refused = true;
      db.strings.emplace_back();
      phase = Seq;
    } else if (phase == Seq) {
      if (!line.empty() && line[0] == '+') {
        qual = 0;
        // An empty sequence expects no quality, so the next record may start at once; a blank
        // quality line is then skipped in Start.
        phase = db.strings.back().empty() ? Start : Qual;
      } else if (!line.empty() && line[0] == '@') {
        db.refused = true;
      } else {
        db.refused |= holds_separator_byte(line);
        db.strings.back() += line;
      }
    } else {
      // Quality may span several lines and ends when its length reaches that of the sequence. For
      // ACGT, lines of 2 and 2 finish the record, while 2 and 3 overshoot to 5 and refuse the
      // file.
      qual += line.size();
      if (qual > db.strings.back().size()) db.refused = true;
      if (qual >= db.strings.back().size()) phase = Start;
    }
    if (db.refused) break;
  }
  // Input that stops inside a sequence or its quality is refused as well.
  db.refused |= phase != Start;
  return db;
}

ParsedDatabase parse_database(const std::string& file, int format, bool options_form) {
  // A UTF-8 byte order mark is removed first, so it neither hides the format character nor joins
  // the first string.
  const std::string bytes = file.compare(0, 3, "\xef\xbb\xbf") == 0 ? file.substr(3) : file;
  const size_t p = bytes.find_first_not_of("\r\n");
  const char c = p == std::string::npos ? 0 : bytes[p];
  // Format 0 is chosen by the first byte that is not a line break: > gives FASTA, @ gives FASTQ,
  // and anything else, including a file of line breaks only, gives raw.
  if (format == 0) format = c == '>' ? 2 : c == '@' ? 3 : 1;
  // In the options form, explicit FASTA must begin with a header; a file that is empty or holds
  // only line breaks passes with no strings.
  if (options_form && format == 2 && p != std::string::npos && c != '>') {
    ParsedDatabase refused;
    refused.refused = true;
    return refused;
  }
  switch (format) {
    case 2:
      return parse_fasta(bytes);
    case 3:
      return parse_fastq(bytes);
    default:
      return parse_raw(bytes, options_form);
  }
}

std::string database_text(const ParsedDatabase& db1, const ParsedDatabase& db2) {
  std::string t;
  for (const ParsedDatabase* db : {&db1, &db2}) {
    // Strings ab in the first database and c in the second give ab, 1, c, 1, 0, with no extra mark
    // between databases.
    for (const std::string& s : db->strings) t += s + '\1';
  }
  t += '\0';
  return t;
}

std::vector<int32_t> naive_suffix_array(const uint8_t* text, size_t n) {
  std::vector<int32_t> sa(n);
  std::iota(sa.begin(), sa.end(), 0);
  std::sort(sa.begin(), sa.end(), [&](int32_t a, int32_t b) {
    const size_t la = n - static_cast<size_t>(a), lb = n - static_cast<size_t>(b);
    const int c = memcmp(text + a, text + b, std::min(la, lb));
    // When one suffix is a prefix of the other, the shorter sorts first. Distinct positions have
    // distinct lengths, so no two tie: "aba" gives 2, 0, 1.
    return c != 0 ? c < 0 : la < lb;
  });
  return sa;
}

std::map<std::string, std::vector<long long>> brute_force_frequencies(
    const std::vector<std::vector<std::string>>& dbs) {
  std::vector<std::vector<std::vector<std::string>>> units(dbs.size());
  for (size_t d = 0; d < dbs.size(); ++d) {
    // Each string becomes a unit of one piece, so both overloads share the same counting.
    for (const std::string& s : dbs[d]) units[d].push_back({s});
  }
  return brute_force_frequencies(units);
}

std::map<std::string, std::vector<long long>> brute_force_frequencies(
    const std::vector<std::vector<std::vector<std::string>>>& dbs) {
  // `last` is the last string counted for each database, so that a string counts once however
  // often it holds a substring.
  struct Counts {
    std::vector<long long> freq, last;
  };
  const size_t m = dbs.size();
  // The keys are views into the caller's strings, which avoids copying each substring while
  // counting; they are copied into owned strings only for the result.
  std::unordered_map<std::string_view, Counts> counts;
  long long id = 0;
  for (size_t d = 0; d < m; ++d) {
    for (const std::vector<std::string>& pieces : dbs[d]) {
      for (const std::string& str : pieces) {
        const std::string_view s = str;
        for (size_t i = 0; i < s.size(); ++i) {
          for (size_t len = 1; i + len <= s.size(); ++len) {
            Counts& c = counts[s.substr(i, len)];
            // A new entry gets a zero count per database, and -1 as a last id that no real string
            // has.
            if (c.freq.empty()) c.freq.assign(m, 0), c.last.assign(m, -1);
            if (c.last[d] != id) c.last[d] = id, ++c.freq[d];
          }
        }
      }
      // Advanced after all pieces of a string, so a substring found in two of them, or on both
      // strands, counts once. No substring spans two pieces.
      ++id;
    }
  }
  std::map<std::string, std::vector<long long>> result;
  for (const auto& [s, c] : counts) result.emplace(std::string(s), c.freq);
  return result;
}

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  const char* from = "ACGTacgt";
  const char* to = "TGCAtgca";
  for (char& c : r) {
    // strchr would match the terminator for a zero byte, hence the test. Bytes outside the table
    // stay as they are and case is kept: AACGn becomes nCGTT.
    const char* p = c ? strchr(from, c) : nullptr;
    if (p) c = to[p - from];
  }
  return r;
}

std::vector<std::string> sequence_pieces(const std::string& s, bool dna, bool both_strands,
                                         bool ignore_case) {
  std::vector<std::string> pieces;
  if (dna) {
    std::string piece;
    for (char c : s) {
      const char u = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      // Any other character ends the current piece, and runs of them add no empty pieces: acNNgt
      // gives AC and GT.
      if (u != 0 && strchr("ACGT", u)) {
        piece += u;
      } else if (!piece.empty()) {
        pieces.push_back(piece);
        piece.clear();
      }
    }
    if (!piece.empty()) pieces.push_back(piece);
  } else {
    pieces.push_back(s);
    if (ignore_case) {
      for (char& c : pieces.back()) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
  }
  if (both_strands) {
    // The count is fixed before the loop because the vector grows in it; otherwise the added
    // strands would be reversed again without end.
    const size_t n = pieces.size();
    for (size_t i = 0; i < n; ++i) pieces.push_back(reverse_complement(pieces[i]));
  }
  return pieces;
}

std::vector<std::string> brute_force_mine(const std::vector<std::string>& db1,
                                          const std::vector<std::string>& db2, long long min,
                                          long long max) {
  std::vector<std::string> mined;
  for (const auto& [s, f] : brute_force_frequencies({db1, db2})) {
    // With min 1 and max 0, {ab, b} against {a} yields ab and b, since a also occurs in the second
    // database. Only substrings that occur somewhere are considered, even when min is 0.
    if (f[0] >= min && f[1] <= max) mined.push_back(s);
  }
  return mined;
}
