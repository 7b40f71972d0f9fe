// The fuzz checks: each takes one fuzz input, runs a part of strmine on it and compares the
// result with a reference. They return 0 when the part behaved, and otherwise 1 after writing
// the difference and the input to standard error. The libFuzzer targets and the regression
// test call the same functions.
#ifndef STRMINE_FUZZ_CHECKS_H
#define STRMINE_FUZZ_CHECKS_H

#include <cstddef>
#include <cstdint>

// Control byte: bit 0 selects raw (0) or FASTA (1); the rest is database 1 and database 2.
// The loaded text, counts and string numbers must match the reference parse, or the input
// must be refused with a message when a string holds a byte 0 or 1.
int check_loader(const uint8_t* data, size_t size);

// Control bytes: anchor distance, blind-sort ratio, thread count; the rest is the text. The
// suffix array must equal a naive sort, the text must be unchanged and the overshoot zeroed.
int check_sorter(const uint8_t* data, size_t size);

// Control bytes: format and alphabet, min, max, thread count; the rest is database 1 and
// database 2. The mined lines must be exactly the brute-force set, each once.
int check_run(const uint8_t* data, size_t size);

#endif
