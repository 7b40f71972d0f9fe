#include "ZstdOutputCompressor.h"

#include <zstd_errors.h>

ZstdOutputCompressor::ZstdOutputCompressor(int level, int threads, Sink sink, Failure failure)
    : sink_(std::move(sink)), failure_(std::move(failure)), cctx_(ZSTD_createCCtx()) {
  if (!cctx_) failure_("not enough memory to compress the output", true);
  ZSTD_CCtx_setParameter(cctx_, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(cctx_, ZSTD_c_checksumFlag, 1);
  // Workers run beside the writing thread; with one thread, the writer compresses.
  if (threads > 1) {
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_nbWorkers, threads);
    // Jobs of 4 MiB rather than the level's 8 MiB: every worker holds its job's input and
    // output, so this saves about 5 MB a worker and keeps the workers as busy.
    ZSTD_CCtx_setParameter(cctx_, ZSTD_c_jobSize, 4 << 20);
  }
  buf_.resize(ZSTD_CStreamOutSize());
}

ZstdOutputCompressor::~ZstdOutputCompressor() {
  ZSTD_freeCCtx(cctx_);
}

size_t ZstdOutputCompressor::step(ZSTD_inBuffer* in, ZSTD_EndDirective directive) {
  ZSTD_outBuffer out{&buf_[0], buf_.size(), 0};
  const size_t left = ZSTD_compressStream2(cctx_, &out, in, directive);
  if (ZSTD_isError(left)) {
    const ZSTD_ErrorCode code = ZSTD_getErrorCode(left);
    failure_(std::string("zstd: ") + ZSTD_getErrorName(left), code == ZSTD_error_memory_allocation);
  }
  if (out.pos > 0) sink_(static_cast<const char*>(out.dst), out.pos);
  return left;
}

void ZstdOutputCompressor::write(const char* s, size_t len) {
  ZSTD_inBuffer in{s, len, 0};
  while (in.pos < in.size) step(&in, ZSTD_e_continue);
}

void ZstdOutputCompressor::finish() {
  ZSTD_inBuffer in{nullptr, 0, 0};
  while (step(&in, ZSTD_e_end) != 0) {
  }
}
