#include "compress.h"

// The tests' compressors (zlib, libbzip2, liblzma, libzstd).
#include "loader_test_util.h"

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
  auto starts = [&](const char* m, size_t n) { return bytes.compare(0, n, m, n) == 0; };
  const unsigned char b0 = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  return starts("\x1f\x8b", 2) || starts("BZh", 3) ||
         starts(
             "\xfd"
             "7zXZ",
             5) ||
         starts("\x28\xb5\x2f\xfd", 4) ||
         ((b0 & 0xF0) == 0x50 && bytes.compare(1, 3, "\x2a\x4d\x18") == 0);
}
