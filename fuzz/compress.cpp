#include "compress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace {

std::string gzip(const std::string& plain) {
  z_stream z{};
  std::string out(compressBound(static_cast<uLong>(plain.size())) + 64, '\0');
  deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);  // 31: gzip wrapper
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string bzip2(const std::string& plain) {
  unsigned int len = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
  std::string out(len, '\0');
  BZ2_bzBuffToBuffCompress(&out[0], &len, const_cast<char*>(plain.data()),
                           static_cast<unsigned int>(plain.size()), 1, 0, 0);
  out.resize(len);
  return out;
}

std::string xz(const std::string& plain) {
  std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
  size_t pos = 0;
  lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr,
                          reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                          reinterpret_cast<uint8_t*>(&out[0]), &pos, out.size());
  out.resize(pos);
  return out;
}

std::string zstd(const std::string& plain) {
  std::string out(ZSTD_compressBound(plain.size()), '\0');
  out.resize(ZSTD_compress(&out[0], out.size(), plain.data(), plain.size(), 3));
  return out;
}

}  // namespace

std::string compress(int codec, const std::string& plain) {
  switch (codec) {
    case 1:
      return gzip(plain);
    case 2:
      return bzip2(plain);
    case 3:
      return xz(plain);
    case 4:
      return zstd(plain);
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
