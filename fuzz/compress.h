// Compression of test content with the reference libraries, for the reader's checks.
#ifndef STRMINE_FUZZ_COMPRESS_H
#define STRMINE_FUZZ_COMPRESS_H

#include <string>

// codec 0: none (the bytes themselves), 1: gzip, 2: bzip2, 3: xz, 4: zstd.
std::string compress(int codec, const std::string& plain);

// Whether the bytes begin like a compressed stream (gzip, bzip2, xz, zstd or a zstd skippable
// frame), so that the reader would decompress them rather than take them as they are.
bool has_compression_magic(const std::string& bytes);
// Whether bytes begin with the magic number of a compression the reader refuses (lz4, zip...).
bool unsupported_compression_magic(const std::string& bytes);

#endif
