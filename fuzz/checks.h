// The fuzz checks: each takes one fuzz input, runs a part of strmine on it and compares the
// result with a reference. They return 0 when the part behaved, and otherwise 1 after writing
// the difference and the input to standard error. The libFuzzer targets and the regression
// test call the same functions.
#ifndef STRMINE_FUZZ_CHECKS_H
#define STRMINE_FUZZ_CHECKS_H

#include <cstddef>
#include <cstdint>

// Control byte: bit 0 selects raw (0) or FASTA (1), bits 1 and 2 feed database 1 and 2 through
// a pipe, bits 3 and 4 give the thread count; the rest is database 1 and database 2.
// The loaded text, counts and string numbers must match the reference parse, or the input
// must be refused with a message when a string holds a byte 0 or 1.
int check_loader(const uint8_t* data, size_t size);

// Control bytes: anchor distance, blind-sort ratio, thread count; the rest is the text. The
// suffix array must equal a naive sort, the text must be unchanged and the overshoot zeroed.
int check_sorter(const uint8_t* data, size_t size);

// Control bytes: format and alphabet, min, max, thread count; the rest is database 1 and
// database 2. The mined lines must be exactly the brute-force set, each once.
int check_run(const uint8_t* data, size_t size);

// Control bytes: format (auto, raw, FASTA, FASTQ), whether the first and the last file come
// through a pipe, the thread count, and a codec per file (none, gzip, xz, zstd); the rest is up to
// four files, the first half for database 1. The options form's loader must give the reference text
// and tables, or refuse a malformed file with a message.
int check_databases(const uint8_t* data, size_t size);

// Control bytes: format, alphabet, two or three databases, a frequency range per database,
// the sequence reading (as it is, DNA, DNA on both strands, case folded), length bounds,
// thread count; the rest is the databases. The options form's run, with counts,
// must write exactly the brute-force lines, each once, or refuse a malformed input (255).
int check_run_options(const uint8_t* data, size_t size);

// Arguments separated by 0 bytes, parsed twice as the options form (in a directory of
// fixture files; arguments with '/' are not tried): the same result both times, and a result
// that holds together (a run passes check_options; a failure has a one-line message).
int check_command_line(const uint8_t* data, size_t size);

// Control bytes: file as is or compressed (codec, two members), damage and its position; the
// rest is the content. An intact stream reads as exactly that content, a plain file as its
// bytes, a truncated stream fails with a reason; nothing crashes.
int check_decompress(const uint8_t* data, size_t size);

// Control bytes: thread count, position width and depth limit; the kind of subset and its
// range or mask; the rest is the text (a 0 byte read as a separator). The sorted subset must
// hold the same positions in suffix order with the naive LCP values.
int check_subset_sort(const uint8_t* data, size_t size);

#endif
