/*
 * Turns test content into compressed streams with the test helpers, and recognises streams by
 * their first bytes alone. The wider prefix test ends by calling the narrower one, so a prefix
 * matched there also counts as compressed.
 */
#include "compress.h"

#include <cstring>

// The tests' compressors (zlib, libbzip2, liblzma, libzstd).
#include "loader_test_util.h"

// A codec outside 1 to 4 falls to the default and returns the bytes unchanged.
std::string compress(int codec, const std::string& plain) {
  switch (codec) {
    case 1:
      return gzip_member(plain);
    case 2:
      return bzip2_data(plain);
    case 3:
      return xz_data(plain);
    case 4:
      return zstd_data(plain);
    default:
      return plain;
  }
}

bool has_compression_magic(const std::string& bytes) {
  // Input shorter than the magic number compares unequal, so no length check is needed.
  auto starts = [&](const char* m, size_t n) { return bytes.compare(0, n, m, n) == 0; };
  // An empty input gives 0, which fails the 0x50 test below and so keeps compare(1, ...) from
  // throwing out_of_range.
  const unsigned char b0 = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  return starts("\x1f\x8b", 2) || starts("BZh", 3) ||
         starts(
             "\xfd"
             "7zXZ",
             5) ||
         starts("\x28\xb5\x2f\xfd", 4) ||
         ((b0 & 0xF0) == 0x50 && bytes.compare(1, 3, "\x2a\x4d\x18") == 0) ||
         unsupported_compression_magic(bytes);
}

bool unsupported_compression_magic(const std::string& bytes) {
  static const char* const kMagics[] = {
      "\x04\x22\x4d\x18", "\x02\x21\x4c\x18", "PK\x03\x04",   "PK\x05\x06",
      "PK\x07\x08",       "\x1f\x9d",         "\x1f\xa0",     "\x1f\x1e",
      "\x1f\x8b",         "LZIP\x01",         "Rar!\x1a\x07", "7z\xbc\xaf\x27\x1c"};
  // strlen stops at the first zero byte, so an entry of this table cannot contain one.
  for (const char* m : kMagics) {
    if (bytes.compare(0, strlen(m), m) == 0) return true;
  }
  // Magic numbers that hold a zero byte.
  return bytes.compare(0, 3, std::string("\x5d\0\0", 3)) == 0 ||
         bytes.compare(0, 9, std::string("\x89LZO\0\r\n\x1a\n", 9)) == 0 ||
         bytes.compare(0, 10, std::string("\xff\x06\0\0sNaPpY", 10)) == 0;
}
