// zstd output: one frame, compressed by zstd's own worker threads.
#ifndef STRMINE_ZSTDOUTPUTCOMPRESSOR_H
#define STRMINE_ZSTDOUTPUTCOMPRESSOR_H

#include <zstd.h>

#include <string>

#include "OutputCompressor.h"

class ZstdOutputCompressor : public OutputCompressor {
 public:
  ZstdOutputCompressor(int level, int threads, Sink sink, Failure failure);
  ~ZstdOutputCompressor() override;
  ZstdOutputCompressor(const ZstdOutputCompressor&) = delete;
  ZstdOutputCompressor& operator=(const ZstdOutputCompressor&) = delete;

  void write(const char* s, size_t len) override;
  void finish() override;

 private:
  // Compresses in[pos..] with the directive; returns what zstd still has to flush.
  size_t step(ZSTD_inBuffer* in, ZSTD_EndDirective directive);

  Sink sink_;
  Failure failure_;
  ZSTD_CCtx* cctx_;
  std::string buf_;
};

#endif
