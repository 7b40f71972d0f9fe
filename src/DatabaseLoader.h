// Loads any number of string databases, each of one or more files (raw text, FASTA or FASTQ,
// plain or compressed), into one database text.
#ifndef STRMINE_DATABASELOADER_H
#define STRMINE_DATABASELOADER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "MiningOptions.h"
#include "TextPos.h"

// Most strings a database text may hold (they are numbered in 32 bits).
const long long kMaxStrings = INT32_MAX;

// The database text of any number of databases: every string followed by the separator 1,
// the terminator 0 at `length`, then `overshoot` writable bytes (zeroed).
struct DatabaseText {
  unsigned char* t = nullptr;  // malloc'ed, length + 1 + overshoot bytes; freed by the destructor
  TextPos length = 0;          // bytes before the terminator
  int overshoot = 0;
  std::vector<TextPos> db_start;      // databases + 1 entries; back() = length
  std::vector<long long> db_strings;  // strings (records / lines) of each database
  // files + 1 entries: first text position of each file's strings, in order over all
  // databases; back() = length (an empty file: equal neighbours).
  std::vector<TextPos> sample_start;
  std::vector<int> sample_db;  // database of each file
  // InputFile::name of each file, escaped as the output writes it (escape_sample_name).
  std::vector<std::string> sample_name;
  std::vector<long long> sample_strings;  // strings of each file
  // Strings + 1 entries when a string may span several separators (TextTransform::splits):
  // the first text position of each string, back() = length; else empty, and every separator
  // ends a string.
  std::vector<TextPos> string_start;

  DatabaseText() = default;
  ~DatabaseText();
  DatabaseText(DatabaseText&& o) noexcept;
  DatabaseText& operator=(DatabaseText&& o) noexcept;
  DatabaseText(const DatabaseText&) = delete;
  DatabaseText& operator=(const DatabaseText&) = delete;

  // Hands the text to the caller, who frees it with free(); the object keeps no text.
  unsigned char* release();
  long long strings() const;  // over all databases
};

// How the strings of the files become the database text (options form).
struct TextTransform {
  bool dna = false;           // lower case folds to upper; bytes other than A, C, G, T end pieces
  bool ignore_case = false;   // ASCII letters fold to lower case (not with dna)
  bool both_strands = false;  // each string is followed by its reverse complement (A, C, G, T)
  // A string may span several separators (its pieces, its reverse complement): the text's
  // string_start tells where each begins.
  bool splits() const { return dna || both_strands; }
};

// A failure of a load: its kind, the file, the line, the reason (strerror or the decoder's or
// parser's words), the sizes concerned; worded by the caller (RunMessages). OutOfMemory has
// the detail "database text" (bytes: the size wanted, 0 when a buffer of the loader itself
// could not be had, or when a stream was refused once its text passed the memory of the
// run). TooLarge: more strings than kMaxStrings (bytes: their number).
using LoadError = strmine::Error;
using strmine::ErrorKind;

// Loads every database, in order, each database's files in order, on up to `threads` threads,
// by the rules of the command form (MiningOptions.h). format Auto decides per file from its
// first content byte (after decompression) that is not a line end: '>' FASTA, '@' FASTQ
// (options form only), else raw. With format_unknown (the five-argument form's type was
// neither 1 nor 2) the files are opened and examined, then the unknown format is the failure.
// On failure appends what failed to *errors and returns false; nothing is leaked and *out is
// left empty. Never exits. Every database must have its files (list files resolved).
bool load_databases(const std::vector<DatabaseSpec>& dbs, InputFormat format, LoadForm form,
                    int overshoot, int threads, DatabaseText* out, std::vector<LoadError>* errors,
                    bool format_unknown = false, const TextTransform& transform = TextTransform());

#endif
