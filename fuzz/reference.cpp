#include "reference.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace {

std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < bytes.size()) {
    size_t nl = bytes.find('\n', p);
    if (nl == std::string::npos) nl = bytes.size();
    lines.push_back(bytes.substr(p, nl - p));
    p = nl + 1;
  }
  return lines;
}

bool holds_separator_byte(const std::string& s) {
  return s.find('\0') != std::string::npos || s.find('\1') != std::string::npos;
}

}  // namespace

ParsedDatabase parse_raw(const std::string& bytes) {
  ParsedDatabase db;
  db.strings = lines_of(bytes);
  for (const std::string& s : db.strings) db.refused |= holds_separator_byte(s);
  return db;
}

ParsedDatabase parse_fasta(const std::string& bytes) {
  ParsedDatabase db;
  bool in_record = false;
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
        phase = db.strings.back().empty() ? Start : Qual;
      } else if (!line.empty() && line[0] == '@') {
        db.refused = true;
      } else {
        db.refused |= holds_separator_byte(line);
        db.strings.back() += line;
      }
    } else {
      qual += line.size();
      if (qual > db.strings.back().size()) db.refused = true;
      if (qual >= db.strings.back().size()) phase = Start;
    }
    if (db.refused) break;
  }
  db.refused |= phase != Start;
  return db;
}

ParsedDatabase parse_database(const std::string& bytes, int format) {
  if (format == 0) {
    const size_t p = bytes.find_first_not_of("\r\n");
    const char c = p == std::string::npos ? 0 : bytes[p];
    format = c == '>' ? 2 : c == '@' ? 3 : 1;
  }
  switch (format) {
    case 2:
      return parse_fasta(bytes);
    case 3:
      return parse_fastq(bytes);
    default:
      return parse_raw(bytes);
  }
}

std::string database_text(const ParsedDatabase& db1, const ParsedDatabase& db2) {
  std::string t;
  for (const ParsedDatabase* db : {&db1, &db2}) {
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
    return c != 0 ? c < 0 : la < lb;
  });
  return sa;
}

std::vector<std::string> brute_force_mine(const std::vector<std::string>& db1,
                                          const std::vector<std::string>& db2, long long min,
                                          long long max) {
  // Per distinct substring of db1: in how many strings of each database it occurs; `last`
  // is the last string counted, so that a string counts once however often it holds it.
  struct Counts {
    long long f1 = 0, f2 = 0;
    long long last1 = -1, last2 = -1;
  };
  std::unordered_map<std::string_view, Counts> counts;
  for (size_t j = 0; j < db1.size(); ++j) {
    const std::string_view s = db1[j];
    for (size_t i = 0; i < s.size(); ++i) {
      for (size_t len = 1; i + len <= s.size(); ++len) {
        Counts& c = counts[s.substr(i, len)];
        if (c.last1 != static_cast<long long>(j)) c.last1 = static_cast<long long>(j), ++c.f1;
      }
    }
  }
  for (size_t j = 0; j < db2.size(); ++j) {
    const std::string_view s = db2[j];
    for (size_t i = 0; i < s.size(); ++i) {
      for (size_t len = 1; i + len <= s.size(); ++len) {
        auto it = counts.find(s.substr(i, len));
        if (it == counts.end()) break;  // longer strings from i are not in db1 either
        Counts& c = it->second;
        if (c.last2 != static_cast<long long>(j)) c.last2 = static_cast<long long>(j), ++c.f2;
      }
    }
  }
  std::vector<std::string> mined;
  for (const auto& [s, c] : counts) {
    if (c.f1 >= min && c.f2 <= max) mined.emplace_back(s);
  }
  std::sort(mined.begin(), mined.end());
  return mined;
}
