/*
 * Cuts the input into pieces of at most kBlockSize bytes and appends each to the caller's string
 * as a complete gzip member, built in place. The compressor lives as long as the encoder and is
 * reused for each block, so one encoder must not serve two threads at once. The end block is not
 * appended by encode().
 */
#include "BgzfEncoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A block: the gzip header with the BC extra field (18 bytes), the deflate data, CRC-32 and
// size (8 bytes); at most 64 KiB in all.
const size_t kHeader = 18;
const size_t kFooter = 8;
const size_t kMaxBlock = 65536;

// Low byte first, as gzip stores its numbers: 0x1234 becomes 34 12.
void put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, uint32_t v) {
  put16(p, v & 0xffff);
  put16(p + 2, v >> 16);
}

}  // namespace

const std::string& BgzfEncoder::end_of_file() {
  static const std::string eof(
      "\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00\x42\x43\x02\x00"
      "\x1b\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00",
      28);
  return eof;
}

BgzfEncoder::BgzfEncoder(int level) : compressor_(libdeflate_alloc_compressor(level)) {
  if (!compressor_) throw std::bad_alloc();
}

BgzfEncoder::~BgzfEncoder() {
  libdeflate_free_compressor(compressor_);
}

void BgzfEncoder::encode(const char* in, size_t len, std::string* out) {
  static const unsigned char kHeaderBytes[kHeader] = {0x1f, 0x8b, 8, 4,   0,   0, 0, 0, 0,
                                                      0xff, 6,    0, 'B', 'C', 2, 0, 0, 0};
  while (len > 0) {
    const size_t n = std::min(len, kBlockSize);
    const size_t at = out->size();
    // Room for the largest block, cut back below. Resizing may move the string, so the pointer is
    // taken afresh for each block.
    out->resize(at + kMaxBlock);
    unsigned char* b = reinterpret_cast<unsigned char*>(&(*out)[at]);
    memcpy(b, kHeaderBytes, kHeader);
    size_t data =
        libdeflate_deflate_compress(compressor_, in, n, b + kHeader, kMaxBlock - kHeader - kFooter);
    // Zero means the result did not fit in 65536 - 18 - 8 = 65510 bytes; stored, a full piece
    // takes 65280 + 5 = 65285.
    if (data == 0) {
      // Incompressible: one stored deflate block (final, type 0), which always fits.
      b[kHeader] = 1;
      put16(b + kHeader + 1, static_cast<unsigned>(n));
      put16(b + kHeader + 3, static_cast<unsigned>(~n & 0xffff));
      memcpy(b + kHeader + 5, in, n);
      data = n + 5;
    }
    const size_t size = kHeader + data + kFooter;
    // Size less one, so that 65536 still fits 16 bits.
    put16(b + 16, static_cast<unsigned>(size - 1));
    put32(b + kHeader + data, libdeflate_crc32(0, in, n));
    put32(b + kHeader + data + 4, static_cast<uint32_t>(n));
    out->resize(at + size);
    in += n;
    len -= n;
  }
}
