// Obviously correct references for the fuzz checks: the strings of a database file, the suffix
// array by sorting, and the mined set by counting every substring.
#ifndef STRMINE_FUZZ_REFERENCE_H
#define STRMINE_FUZZ_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The strings of one database file, or `refused` when a string holds a byte 0 or 1.
struct ParsedDatabase {
  std::vector<std::string> strings;
  bool refused = false;
};

// Raw text: every line is a string; a last line without a newline is a string too. With
// cut_returns, a carriage return that ends a line is not part of it.
ParsedDatabase parse_raw(const std::string& bytes, bool cut_returns);
// In FASTA and FASTQ a carriage return that ends a line is never part of it.
// FASTA: a line that begins with '>' starts a record and is dropped; the other lines of a
// record are joined; lines before the first header are dropped.
ParsedDatabase parse_fasta(const std::string& bytes);
// FASTQ: records of a header line ('@'), sequence lines, a line that begins with '+' and
// quality lines whose lengths add up to the sequence's; the sequence lines are joined into the
// string. Empty lines between records are skipped. Anything else is `refused`.
ParsedDatabase parse_fastq(const std::string& bytes);
// format 1: raw, 2: FASTA, 3: FASTQ, 0: decided by the first byte that is not a line end
// ('>' FASTA, '@' FASTQ, else raw). A UTF-8 byte-order mark at the start is not content. The
// options form takes the returns that end raw lines out, the five-argument form keeps them; in
// the options form a forced FASTA file whose first such byte is not '>' is `refused`.
ParsedDatabase parse_database(const std::string& bytes, int format, bool options_form);

// The database text of two parsed databases: every string followed by byte 1, then byte 0.
std::string database_text(const ParsedDatabase& db1, const ParsedDatabase& db2);

// Start positions of the suffixes of text[0..n-1] in increasing order (unsigned bytes, a
// proper prefix first).
std::vector<int32_t> naive_suffix_array(const uint8_t* text, size_t n);

// Every distinct non-empty string of the databases with the number of strings of each
// database that contain it.
std::map<std::string, std::vector<long long>> brute_force_frequencies(
    const std::vector<std::vector<std::string>>& dbs);
// The same when each string is read as pieces (sequence_pieces): a string contains what one
// of its pieces contains.
std::map<std::string, std::vector<long long>> brute_force_frequencies(
    const std::vector<std::vector<std::vector<std::string>>>& dbs);

// The reverse complement of bases (A, C, G, T in either case; other bytes stay as they are).
std::string reverse_complement(const std::string& s);
// A string as the sequence readings take it: with dna, folded to upper case and cut into its
// runs of A, C, G and T; with ignore_case (not dna), folded to lower case; with both_strands
// the reverse complements of those pieces follow them.
std::vector<std::string> sequence_pieces(const std::string& s, bool dna, bool both_strands,
                                         bool ignore_case);

// Every distinct non-empty string contained in at least min strings of db1 and at most max
// strings of db2, sorted bytewise.
std::vector<std::string> brute_force_mine(const std::vector<std::string>& db1,
                                          const std::vector<std::string>& db2, long long min,
                                          long long max);

#endif
