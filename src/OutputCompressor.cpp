/*
 * Maps file names and option words to a compression, gives the range of levels of each, and builds
 * the matching compressor. For gzip, xz and bzip2 that is a ChunkCompressor given a chunk size and
 * a function that makes encoders; zstd has a compressor of its own. The xz and bzip2 encoders turn
 * each chunk into a complete stream, which works because both formats allow streams to stand one
 * after another in a file.
 */
#include "OutputCompressor.h"

#include <bzlib.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "BgzfEncoder.h"
#include "ChunkCompressor.h"
#include "ZstdOutputCompressor.h"

namespace {

// The name must be longer than the suffix, so a file called just ".gz" does not count as
// compressed.
bool ends_with(const std::string& s, const char* suffix) {
  const size_t n = strlen(suffix);
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// Uncompressed bytes per gzip chunk (four BGZF blocks) and per xz stream; a bzip2 stream holds
// one block of the level's size.
const size_t kGzipChunk = 4 * BgzfEncoder::kBlockSize;
// Also the upper limit of the dictionary in XzEncoder, so a larger chunk raises the memory each
// encoder needs.
const size_t kXzChunk = 1 << 20;

class XzEncoder : public ChunkEncoder {
 public:
  explicit XzEncoder(int level) {
    // lzma_lzma_preset returns true on failure, not on success.
    if (lzma_lzma_preset(&options_, static_cast<uint32_t>(level))) {
      throw std::runtime_error("xz: no such level");
    }
    // The dictionary need not exceed a stream: a level's larger dictionary would only cost
    // memory on every thread.
    options_.dict_size = std::min<uint32_t>(options_.dict_size, kXzChunk);
  }
  // Appends one whole .xz stream to out: the string is grown by the worst-case size, filled from
  // its old end on, then cut to what was written. Bytes already in out are kept.
  void encode(const char* in, size_t len, std::string* out) override {
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
    const size_t at = out->size();
    out->resize(at + lzma_stream_buffer_bound(len));
    // liblzma takes pos as an offset into the whole buffer and moves it past the bytes written.
    // That is why the full out->size() is the limit passed, and why pos alone is the final size.
    size_t pos = at;
    const lzma_ret r = lzma_stream_buffer_encode(
        filters, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(in), len,
        reinterpret_cast<uint8_t*>(&(*out)[0]), &pos, out->size());
    if (r == LZMA_MEM_ERROR) throw std::bad_alloc();
    if (r != LZMA_OK)
      throw std::runtime_error("xz: compression failed (" + std::to_string(r) + ")");
    out->resize(pos);
  }

 private:
  lzma_options_lzma options_;
};

class Bzip2Encoder : public ChunkEncoder {
 public:
  explicit Bzip2Encoder(int level) : level_(level) {}
  void encode(const char* in, size_t len, std::string* out) override {
    const size_t at = out->size();
    // The worst case bzip2 documents: one percent more than the input plus 600 bytes. For 899000
    // bytes that is 899000 + 8990 + 600 = 908590.
    const size_t bound = len + len / 100 + 600;
    out->resize(at + bound);
    // Holds the room available on the way in and the bytes written on the way out. It counts from
    // at, unlike pos in XzEncoder, so at is added back in the last resize.
    unsigned int size = static_cast<unsigned int>(bound);
    const int r = BZ2_bzBuffToBuffCompress(&(*out)[at], &size, const_cast<char*>(in),
                                           static_cast<unsigned int>(len), level_, 0, 0);
    if (r == BZ_MEM_ERROR) throw std::bad_alloc();
    if (r != BZ_OK) {
      throw std::runtime_error("bzip2: compression failed (" + std::to_string(r) + ")");
    }
    out->resize(at + size);
  }

 private:
  int level_;
};

}  // namespace

OutputCompression compression_for_path(const std::string& path) {
  if (ends_with(path, ".gz") || ends_with(path, ".bgz")) return OutputCompression::Gzip;
  if (ends_with(path, ".zst")) return OutputCompression::Zstd;
  if (ends_with(path, ".xz")) return OutputCompression::Xz;
  if (ends_with(path, ".bz2")) return OutputCompression::Bzip2;
  return OutputCompression::None;
}

// Compares with the words compression_name returns, so the two cannot disagree. When no word
// matches, *c is left as it was.
bool compression_by_name(const std::string& name, OutputCompression* c) {
  for (OutputCompression k :
       {OutputCompression::None, OutputCompression::Gzip, OutputCompression::Zstd,
        OutputCompression::Xz, OutputCompression::Bzip2}) {
    if (name == compression_name(k)) {
      *c = k;
      return true;
    }
  }
  return false;
}

// A known word wins over the file name: "none" with "x.gz" gives None. An empty or unknown word
// falls back to the name.
OutputCompression output_compression(const std::string& compress, const std::string& output) {
  OutputCompression c = OutputCompression::None;
  if (compress.empty() || !compression_by_name(compress, &c)) c = compression_for_path(output);
  return c;
}

const char* compression_name(OutputCompression c) {
  switch (c) {
    case OutputCompression::Gzip:
      return "gzip";
    case OutputCompression::Zstd:
      return "zstd";
    case OutputCompression::Xz:
      return "xz";
    case OutputCompression::Bzip2:
      return "bzip2";
    case OutputCompression::None:
      break;
  }
  return "none";
}

// Bzip2 has no level 0, and make relies on that when it works out the chunk size.
int min_compression_level(OutputCompression c) {
  return c == OutputCompression::Zstd || c == OutputCompression::Bzip2 ? 1 : 0;
}

int max_compression_level(OutputCompression c) {
  switch (c) {
    case OutputCompression::Gzip:
      return 12;
    case OutputCompression::Zstd:
      return 19;
    case OutputCompression::Xz:
    case OutputCompression::Bzip2:
      return 9;
    case OutputCompression::None:
      break;
  }
  return 0;
}

int default_compression_level(OutputCompression c) {
  switch (c) {
    case OutputCompression::Gzip:
      return 6;
    case OutputCompression::Zstd:
      return 3;
    case OutputCompression::Xz:
      return 6;
    case OutputCompression::Bzip2:
      return 9;
    case OutputCompression::None:
      break;
  }
  return 0;
}

// The functions that make encoders capture level by value, so they stay valid after this call
// returns. sink and failure are moved into the one compressor that is built.
std::unique_ptr<OutputCompressor> OutputCompressor::make(OutputCompression c, int level,
                                                         int threads, Sink sink, Failure failure) {
  switch (c) {
    case OutputCompression::Gzip:
      return std::unique_ptr<OutputCompressor>(new ChunkCompressor(
          kGzipChunk, threads,
          [level] { return std::unique_ptr<ChunkEncoder>(new BgzfEncoder(level)); },
          BgzfEncoder::end_of_file(), std::move(sink), std::move(failure)));
    case OutputCompression::Zstd:
      return std::unique_ptr<OutputCompressor>(
          new ZstdOutputCompressor(level, threads, std::move(sink), std::move(failure)));
    case OutputCompression::Xz:
      return std::unique_ptr<OutputCompressor>(new ChunkCompressor(
          kXzChunk, threads,
          [level] { return std::unique_ptr<ChunkEncoder>(new XzEncoder(level)); }, "",
          std::move(sink), std::move(failure)));
    case OutputCompression::Bzip2:
      // Just under the block size of the level: level 9 gives 900000 - 1000 = 899000 bytes. The
      // level must be at least 1, as 0 would wrap around to a huge size.
      return std::unique_ptr<OutputCompressor>(new ChunkCompressor(
          static_cast<size_t>(level) * 100000 - 1000, threads,
          [level] { return std::unique_ptr<ChunkEncoder>(new Bzip2Encoder(level)); }, "",
          std::move(sink), std::move(failure)));
    case OutputCompression::None:
      break;
  }
  return nullptr;
}
