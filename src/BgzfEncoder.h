// BGZF: gzip in blocks of at most 64 KiB, each a gzip member whose header records its size, so
// that the file can be indexed (bgzip, tabix, samtools) and is read by any gzip decoder.
#ifndef STRMINE_BGZFENCODER_H
#define STRMINE_BGZFENCODER_H

#include <string>

#include "ChunkCompressor.h"

struct libdeflate_compressor;

class BgzfEncoder : public ChunkEncoder {
 public:
  // Uncompressed bytes of one block, as bgzip writes them.
  static constexpr size_t kBlockSize = 0xff00;
  // The empty block that ends a BGZF file.
  static const std::string& end_of_file();

  explicit BgzfEncoder(int level);  // libdeflate's level, 0 to 12
  ~BgzfEncoder() override;
  BgzfEncoder(const BgzfEncoder&) = delete;
  BgzfEncoder& operator=(const BgzfEncoder&) = delete;

  // Appends the blocks of in: whole blocks of kBlockSize and one shorter block for the rest.
  void encode(const char* in, size_t len, std::string* out) override;

 private:
  libdeflate_compressor* compressor_;
};

#endif
