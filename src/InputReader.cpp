#include "InputReader.h"

#include <bzlib.h>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <sys/resource.h>
#include <unistd.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_WINDOWLOG_LIMIT_DEFAULT and the frame header
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "ParallelFor.h"

// One decompressor. decode() turns input bytes into output bytes until the input or the
// output room is used up or a member (gzip member, bzip2 stream, zstd frame, xz stream) ends.
class InputReader::Decoder {
 public:
  enum Result { Ok, MemberEnd, Corrupt, NoMemory, Unsupported };
  virtual ~Decoder() = default;
  // input_end: no byte follows in[0, in_len).
  virtual Result decode(const unsigned char* in, size_t in_len, bool input_end, size_t* used,
                        unsigned char* out, size_t out_len, size_t* produced) = 0;
  // Whether bytes after a member's end may start another member; false for trailing garbage.
  // p holds at least min(4, bytes left) bytes. Prepares the decoder for that member.
  virtual bool next_member(const unsigned char* p, size_t n) = 0;
  // After Unsupported: what the stream needs that is not there (one line).
  virtual std::string message() const { return std::string(); }
};

namespace {

const size_t kInputBlock = 1 << 20;
const off_t kPipelineMin = 1 << 20;  // compressed bytes
const size_t kDetectBytes = 10;

bool gzip_magic(const unsigned char* p, size_t n) {
  return n >= 3 && p[0] == 0x1f && p[1] == 0x8b && p[2] == 8;
}

// "BZh" and a block size digit, then the magic of a block or of the end of the stream.
bool bzip2_magic(const unsigned char* p, size_t n) {
  static const unsigned char block[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
  static const unsigned char end[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
  return n >= 10 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9' &&
         (memcmp(p + 4, block, 6) == 0 || memcmp(p + 4, end, 6) == 0);
}

bool xz_magic(const unsigned char* p, size_t n) {
  static const unsigned char m[] = {0xfd, '7', 'z', 'X', 'Z', 0};
  return n >= 6 && memcmp(p, m, 6) == 0;
}

bool zstd_magic(const unsigned char* p, size_t n) {
  return n >= 4 && p[0] == 0x28 && p[1] == 0xb5 && p[2] == 0x2f && p[3] == 0xfd;
}

// A skippable frame, which may come before the first zstd frame (the library passes over it).
bool zstd_skippable(const unsigned char* p, size_t n) {
  return n >= 4 && (p[0] & 0xf0) == 0x50 && p[1] == 0x2a && p[2] == 0x4d && p[3] == 0x18;
}

// Compressed and archive formats that are recognised by their magic numbers but not read.
// Each magic holds a byte that no text begins with, so no plain text is mistaken for one.
const char* unsupported_magic(const unsigned char* p, size_t n) {
  struct Magic {
    const char* bytes;
    size_t len;
    const char* name;
  };
  static const Magic kMagics[] = {
      {"\x04\x22\x4d\x18", 4, "lz4"},
      {"\x02\x21\x4c\x18", 4, "lz4 legacy"},
      {"PK\x03\x04", 4, "zip"},
      {"PK\x05\x06", 4, "zip"},
      {"PK\x07\x08", 4, "zip"},
      {"\x1f\x9d", 2, ".Z (compress)"},
      {"\x1f\xa0", 2, "LZH (compress -H)"},
      {"\x1f\x1e", 2, "pack (.z)"},
      {"\x1f\x8b", 2, "gzip (unknown method)"},
      {"LZIP\x01", 5, "lzip"},
      {"\x89LZO\x00\r\n\x1a\n", 9, "lzop"},
      {"7z\xbc\xaf\x27\x1c", 6, "7-zip"},
      {"Rar!\x1a\x07", 6, "rar"},
      {"\x5d\x00\x00", 3, "lzma"},
      {"\xff\x06\x00\x00sNaPpY", 10, "snappy framing"},
  };
  for (const Magic& m : kMagics) {
    if (n >= m.len && memcmp(p, m.bytes, m.len) == 0) return m.name;
  }
  return nullptr;
}

}  // namespace

namespace {
std::unique_ptr<InputReader::Decoder> make_decoder(InputReader::Codec c);
}

InputReader::InputReader(int threads) : threads_(threads) {}

InputReader::~InputReader() {
  close();
}

bool InputReader::open(const char* path) {
  close();
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 || fstat(fd, &st_) != 0) {
    error_ = strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InputReader::close() {
  pipeline_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  decoder_.reset();
  in_.reset(0);
  ahead_.clear();
  ahead_.shrink_to_fit();
  in_pos_ = in_end_ = ahead_pos_ = 0;
  started_ = failed_ = eof_ = member_done_ = bom_checked_ = false;
  codec_ = Codec::None;
  unsupported_ = nullptr;
  consumed_.store(0, std::memory_order_relaxed);
}

const char* InputReader::codec_name(Codec c) {
  switch (c) {
    case Codec::Gzip:
      return "gzip";
    case Codec::Bzip2:
      return "bzip2";
    case Codec::Xz:
      return "xz";
    case Codec::Zstd:
      return "zstd";
    case Codec::None:
      break;
  }
  return "plain";
}

bool InputReader::fail(const std::string& why) {
  failed_ = true;
  error_ = why;
  return false;
}

// Appends file bytes behind in_[in_pos_, in_end_). Returns false at the end of the file or
// on a read error (then failed_ is set).
bool InputReader::fill_input() {
  if (eof_) return false;
  if (in_.size() < kInputBlock) in_.reset(kInputBlock);  // only while it holds nothing
  if (in_pos_ == in_end_) {
    in_pos_ = in_end_ = 0;
  } else if (in_end_ == in_.size()) {
    memmove(in_.data(), in_.data() + in_pos_, in_end_ - in_pos_);
    in_end_ -= in_pos_;
    in_pos_ = 0;
  }
  for (;;) {
    ssize_t r = ::read(fd_, in_.data() + in_end_, in_.size() - in_end_);
    if (r > 0) {
      in_end_ += static_cast<size_t>(r);
      consumed_.fetch_add(static_cast<uint64_t>(r), std::memory_order_relaxed);
      return true;
    }
    if (r == 0) {
      eof_ = true;
      return false;
    }
    if (errno != EINTR) return fail(strerror(errno));
  }
}

// Looks at the first bytes and chooses the decoder.
bool InputReader::start() {
  if (started_) return !failed_;
  started_ = true;
  if (fd_ < 0) return fail(strerror(EBADF));
  while (in_end_ < kDetectBytes && fill_input()) {
  }
  if (failed_) return false;
  const unsigned char* p = in_.data();
  const size_t n = in_end_;
  if (gzip_magic(p, n)) {
    codec_ = Codec::Gzip;
  } else if (bzip2_magic(p, n)) {
    codec_ = Codec::Bzip2;
  } else if (xz_magic(p, n)) {
    codec_ = Codec::Xz;
  } else if (zstd_magic(p, n) || zstd_skippable(p, n)) {
    codec_ = Codec::Zstd;
  } else if ((unsupported_ = unsupported_magic(p, n))) {
    return fail(std::string(unsupported_) +
                " compressed data, which is not supported (only gzip, bzip2, xz and zstd are)");
  }
  if (codec_ == Codec::None) {
    // The detection bytes are content; plain reads go straight into the caller's buffer.
    ahead_.assign(in_.data(), in_.data() + n);
    in_.reset(0);
    in_pos_ = in_end_ = 0;
    return true;
  }
  decoder_ = make_decoder(codec_);
  if (!decoder_)
    return fail(std::string("not enough memory for the ") + codec_name(codec_) + " decompressor");
  return true;
}

long long InputReader::read_plain(unsigned char* dst, size_t n) {
  if (eof_) return 0;
  for (;;) {
    ssize_t r = ::read(fd_, dst, n);
    if (r > 0) {
      consumed_.fetch_add(static_cast<uint64_t>(r), std::memory_order_relaxed);
      return r;
    }
    if (r == 0) {
      eof_ = true;
      return 0;
    }
    if (errno != EINTR) {
      fail(strerror(errno));
      return -1;
    }
  }
}

long long InputReader::read_decoded(unsigned char* dst, size_t n) {
  const std::string name = codec_name(codec_);
  for (;;) {
    if (member_done_) {
      // Another member must follow, or nothing at all.
      while (in_end_ - in_pos_ < 4 && fill_input()) {
      }
      if (failed_) return -1;
      if (in_pos_ == in_end_) return 0;
      if (!decoder_->next_member(in_.data() + in_pos_, in_end_ - in_pos_)) {
        fail("corrupt " + name + " data (trailing bytes after the end of the stream)");
        return -1;
      }
      member_done_ = false;
    }
    size_t used = 0, produced = 0;
    Decoder::Result r =
        decoder_->decode(in_.data() + in_pos_, in_end_ - in_pos_, eof_, &used, dst, n, &produced);
    in_pos_ += used;
    if (r == Decoder::Corrupt) {
      fail("corrupt " + name + " data");
      return -1;
    }
    if (r == Decoder::NoMemory) {
      fail("not enough memory to decompress the " + name + " data");
      return -1;
    }
    if (r == Decoder::Unsupported) {
      fail(decoder_->message());
      return -1;
    }
    // At a member's end the next call looks at what follows it.
    if (r == Decoder::MemberEnd) member_done_ = true;
    if (produced > 0) return static_cast<long long>(produced);
    if (member_done_) continue;
    if (used == 0) {
      // No progress: more input, or (once the decoder saw the end of the input) a stream
      // that stops before its end.
      if (!eof_) {
        if (!fill_input() && failed_) return -1;
        continue;
      }
      fail("truncated " + name + " data");
      return -1;
    }
  }
}

// Decompresses into a few buffers ahead of the reader, on a thread of its own.
class InputReader::Pipeline {
 public:
  explicit Pipeline(InputReader* r) : r_(r) {
    for (int i = 0; i < kBuffers; ++i) {
      bufs_[i].reset(kChunk);
      free_.push_back(i);
    }
    th_ = std::thread([this] { run(); });
  }
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    th_.join();
  }

  // As InputReader::read; -1 once the decompressor failed (the reader's error() tells why).
  long long take(unsigned char* dst, size_t n) {
    if (cur_ < 0 || pos_ == len_) {
      std::unique_lock<std::mutex> lk(mu_);
      if (cur_ >= 0) {
        free_.push_back(cur_);
        cur_ = -1;
        cv_.notify_all();
      }
      cv_.wait(lk, [this] { return !ready_.empty() || done_; });
      if (ready_.empty()) return status_;
      cur_ = ready_.front().first;
      len_ = ready_.front().second;
      pos_ = 0;
      ready_.pop_front();
    }
    const size_t k = std::min(n, len_ - pos_);
    memcpy(dst, bufs_[cur_].data() + pos_, k);
    pos_ += k;
    return static_cast<long long>(k);
  }

 private:
  static const int kBuffers = 4;
  static const size_t kChunk = 1 << 20;

  void run() {
    for (;;) {
      int b;
      {
        std::unique_lock<std::mutex> lk(mu_);
        cv_.wait(lk, [this] { return !free_.empty() || stop_; });
        if (stop_) return;
        b = free_.front();
        free_.pop_front();
      }
      size_t got = 0;
      long long r = 1;
      while (got < kChunk && (r = r_->read_decoded(bufs_[b].data() + got, kChunk - got)) > 0) {
        got += static_cast<size_t>(r);
      }
      {
        std::lock_guard<std::mutex> lk(mu_);
        if (got > 0) {
          ready_.push_back({b, got});
        } else {
          free_.push_back(b);
        }
        if (r <= 0) {
          done_ = true;
          status_ = r;
        }
      }
      cv_.notify_all();
      if (r <= 0) return;
    }
  }

  InputReader* r_;
  ByteBuffer bufs_[kBuffers];
  std::mutex mu_;  // guards everything below but the buffers' bytes
  std::condition_variable cv_;
  std::deque<int> free_;
  std::deque<std::pair<int, size_t>> ready_;
  bool stop_ = false, done_ = false;
  long long status_ = 0;
  std::thread th_;
  // The buffer being handed out (the reader's side only).
  int cur_ = -1;
  size_t pos_ = 0, len_ = 0;
};

long long InputReader::produce(unsigned char* dst, size_t n) {
  if (codec_ == Codec::None) return read_plain(dst, n);
  if (pipeline_) return pipeline_->take(dst, n);
  if (failed_) return -1;
  // Small files are not worth a thread.
  if (is_regular() && st_.st_size >= kPipelineMin && threads_ > 1) {
    try {
      pipeline_.reset(new Pipeline(this));
      return pipeline_->take(dst, n);
    } catch (const std::exception&) {
      pipeline_.reset();  // no thread to be had: decompress here
    }
  }
  return read_decoded(dst, n);
}

// Drops a UTF-8 byte-order mark at the start of the content. False on a failure.
bool InputReader::skip_bom() {
  if (bom_checked_) return true;
  bom_checked_ = true;
  static const unsigned char kBom[] = {0xef, 0xbb, 0xbf};
  while (ahead_.size() - ahead_pos_ < 3) {
    if (!pipeline_ && failed_) return false;
    const size_t old = ahead_.size();
    ahead_.resize(old + 3);
    const long long r = produce(ahead_.data() + old, 3);
    ahead_.resize(old + static_cast<size_t>(r > 0 ? r : 0));
    if (r < 0) return false;
    if (r == 0) break;
  }
  if (ahead_.size() - ahead_pos_ >= 3 && memcmp(ahead_.data() + ahead_pos_, kBom, 3) == 0) {
    ahead_pos_ += 3;
  }
  return true;
}

long long InputReader::read(unsigned char* dst, size_t n) {
  if (!pipeline_ && !start()) return -1;
  if (!skip_bom()) return -1;
  if (n == 0) return 0;
  if (ahead_pos_ < ahead_.size()) {
    size_t k = std::min(n, ahead_.size() - ahead_pos_);
    memcpy(dst, ahead_.data() + ahead_pos_, k);
    ahead_pos_ += k;
    if (ahead_pos_ == ahead_.size()) {
      ahead_.clear();
      ahead_.shrink_to_fit();
      ahead_pos_ = 0;
    }
    return static_cast<long long>(k);
  }
  if (!pipeline_ && failed_) return -1;
  return produce(dst, n);
}

int InputReader::first_content_byte() {
  if (!pipeline_ && !start()) return -1;
  if (!skip_bom()) return -1;
  const size_t kStep = 1 << 16;
  for (size_t scan = ahead_pos_;;) {
    for (; scan < ahead_.size(); ++scan) {
      unsigned char c = ahead_[scan];
      if (c != '\n' && c != '\r') return c;
    }
    if (!pipeline_ && failed_) return -1;
    size_t old = ahead_.size();
    ahead_.resize(old + kStep);
    long long r = produce(ahead_.data() + old, kStep);
    ahead_.resize(old + static_cast<size_t>(r > 0 ? r : 0));
    if (r <= 0) return -1;
  }
}

namespace {

// gzip members through isa-l's igzip, which decodes about twice as fast as zlib; a member's
// end is followed by another member or nothing. igzip takes back-references from the bytes
// before next_out, so it decodes into a window of its own that keeps the last 32 KB of output
// in front of the new bytes; the caller gets copies.
class GzipDecoder : public InputReader::Decoder {
 public:
  GzipDecoder() {
    win_.reset(kHistory + kWindow);
    start_member();
  }
  bool ok() const { return true; }
  Result decode(const unsigned char* in, size_t in_len, bool, size_t* used, unsigned char* out,
                size_t out_len, size_t* produced) override {
    *used = 0;
    if (pend_ == win_end_ && !member_end_) {
      if (win_end_ + kMinRoom > win_.size()) {
        memmove(win_.data(), win_.data() + win_end_ - kHistory, kHistory);
        pend_ = win_end_ = kHistory;
      }
      const uint32_t ni = static_cast<uint32_t>(std::min<size_t>(in_len, 1u << 30));
      const uint32_t no = static_cast<uint32_t>(win_.size() - win_end_);
      s_.next_in = const_cast<uint8_t*>(in);
      s_.avail_in = ni;
      s_.next_out = win_.data() + win_end_;
      s_.avail_out = no;
      int r = isal_inflate(&s_);
      *used = ni - s_.avail_in;
      win_end_ += no - s_.avail_out;
      if (r < 0 || r == ISAL_NEED_DICT) return Corrupt;
      member_end_ = s_.block_state == ISAL_BLOCK_FINISH;
    }
    const size_t k = std::min(out_len, win_end_ - pend_);
    memcpy(out, win_.data() + pend_, k);
    pend_ += k;
    *produced = k;
    return member_end_ && pend_ == win_end_ ? MemberEnd : Ok;
  }
  bool next_member(const unsigned char* p, size_t n) override {
    if (!gzip_magic(p, n)) return false;
    start_member();
    return true;
  }

 private:
  static const size_t kHistory = 1 << 15;
  static const size_t kWindow = 1 << 20;
  static const size_t kMinRoom = 1 << 16;

  void start_member() {
    isal_inflate_init(&s_);
    s_.crc_flag = ISAL_GZIP;
    member_end_ = false;
  }
  inflate_state s_;
  ByteBuffer win_;
  size_t pend_ = 0, win_end_ = 0;  // output not yet handed out: win_[pend_, win_end_)
  bool member_end_ = false;
};

class Bzip2Decoder : public InputReader::Decoder {
 public:
  Bzip2Decoder() { ok_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK; }
  ~Bzip2Decoder() override {
    if (ok_) BZ2_bzDecompressEnd(&b_);
  }
  bool ok() const { return ok_; }
  Result decode(const unsigned char* in, size_t in_len, bool, size_t* used, unsigned char* out,
                size_t out_len, size_t* produced) override {
    const unsigned ni = static_cast<unsigned>(std::min<size_t>(in_len, 1u << 30));
    const unsigned no = static_cast<unsigned>(std::min<size_t>(out_len, 1u << 30));
    b_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    b_.avail_in = ni;
    b_.next_out = reinterpret_cast<char*>(out);
    b_.avail_out = no;
    int r = BZ2_bzDecompress(&b_);
    *used = ni - b_.avail_in;
    *produced = no - b_.avail_out;
    switch (r) {
      case BZ_STREAM_END:
        return MemberEnd;
      case BZ_OK:
        return Ok;
      case BZ_MEM_ERROR:
        return NoMemory;
      default:
        return Corrupt;
    }
  }
  // Concatenated streams (pbzip2 and lbzip2 write them) are decoded one after the other.
  bool next_member(const unsigned char* p, size_t n) override {
    if (n < 3 || p[0] != 'B' || p[1] != 'Z' || p[2] != 'h') return false;
    BZ2_bzDecompressEnd(&b_);
    b_ = bz_stream{};
    ok_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK;
    return ok_;
  }

 private:
  bz_stream b_{};
  bool ok_ = false;
};

// xz streams; liblzma decodes concatenated streams and their padding itself.
class XzDecoder : public InputReader::Decoder {
 public:
  XzDecoder() { ok_ = lzma_stream_decoder(&s_, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK; }
  ~XzDecoder() override { lzma_end(&s_); }
  bool ok() const { return ok_; }
  Result decode(const unsigned char* in, size_t in_len, bool input_end, size_t* used,
                unsigned char* out, size_t out_len, size_t* produced) override {
    s_.next_in = in;
    s_.avail_in = in_len;
    s_.next_out = out;
    s_.avail_out = out_len;
    lzma_ret r = lzma_code(&s_, input_end ? LZMA_FINISH : LZMA_RUN);
    *used = in_len - s_.avail_in;
    *produced = out_len - s_.avail_out;
    switch (r) {
      case LZMA_STREAM_END:
        return MemberEnd;
      case LZMA_OK:
      case LZMA_BUF_ERROR:
        return Ok;
      case LZMA_MEM_ERROR:
      case LZMA_MEMLIMIT_ERROR:
        return NoMemory;
      default:
        return Corrupt;
    }
  }
  bool next_member(const unsigned char*, size_t) override { return false; }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool ok_ = false;
};

std::string mebibytes(uint64_t bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

// zstd frames; skippable frames are passed over by the library. A frame's window (the history
// it refers back to, 2^windowLog bytes, up to 2 GiB with zstd --long=31) is accepted up to
// half the memory the run may use: the library's default stops at 128 MiB.
class ZstdDecoder : public InputReader::Decoder {
 public:
  ZstdDecoder() : d_(ZSTD_createDStream()) {
    if (!d_) return;
    const uint64_t allowed = memory_allowance() / 2;
    window_log_ = ZSTD_WINDOWLOG_LIMIT_DEFAULT;
    while (window_log_ < ZSTD_WINDOWLOG_MAX && (uint64_t(1) << (window_log_ + 1)) <= allowed) {
      ++window_log_;
    }
    ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, window_log_);
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(d_); }
  bool ok() const { return d_ != nullptr; }
  Result decode(const unsigned char* in, size_t in_len, bool, size_t* used, unsigned char* out,
                size_t out_len, size_t* produced) override {
    // The frame header, kept for the message when the frame cannot be decoded.
    if (header_len_ < sizeof header_ && in_len > 0) {
      const size_t k = std::min(in_len, sizeof header_ - header_len_);
      memcpy(header_ + header_len_, in, k);
      header_len_ += k;
    }
    ZSTD_inBuffer ib{in, in_len, 0};
    ZSTD_outBuffer ob{out, out_len, 0};
    size_t r = ZSTD_decompressStream(d_, &ob, &ib);
    *used = ib.pos;
    *produced = ob.pos;
    if (ZSTD_isError(r)) {
      switch (ZSTD_getErrorCode(r)) {
        case ZSTD_error_memory_allocation:
          return NoMemory;
        case ZSTD_error_frameParameter_windowTooLarge:
        case ZSTD_error_dictionary_wrong:
          return unsupported(ZSTD_getErrorCode(r));
        default:
          return Corrupt;
      }
    }
    if (r == 0) header_len_ = 0;  // the next frame's header comes next
    return r == 0 ? MemberEnd : Ok;
  }
  std::string message() const override { return message_; }
  bool next_member(const unsigned char* p, size_t n) override {
    if (n < 4) return false;
    header_len_ = 0;
    return zstd_magic(p, n) || zstd_skippable(p, n);
  }

 private:
  Result unsupported(ZSTD_ErrorCode code) {
    ZSTD_frameHeader h{};
    const bool known = ZSTD_getFrameHeader(&h, header_, header_len_) == 0;
    if (code == ZSTD_error_dictionary_wrong) {
      message_ = "zstd data compressed with a dictionary";
      if (known && h.dictID != 0) message_ += " (ID " + std::to_string(h.dictID) + ")";
      message_ += ", which is not supported";
      return Unsupported;
    }
    message_ = "zstd data with a window of ";
    message_ += known ? mebibytes(h.windowSize)
                      : std::string("more than ") + mebibytes(uint64_t(1) << window_log_);
    message_ += ", more than the " + mebibytes(uint64_t(1) << window_log_) +
                " that the memory of this run allows";
    return Unsupported;
  }

  ZSTD_DStream* d_;
  int window_log_ = ZSTD_WINDOWLOG_LIMIT_DEFAULT;
  unsigned char header_[ZSTD_FRAMEHEADERSIZE_MAX];
  size_t header_len_ = 0;
  std::string message_;
};

template <class D>
std::unique_ptr<InputReader::Decoder> checked() {
  std::unique_ptr<D> d(new (std::nothrow) D);
  if (!d || !d->ok()) return nullptr;
  return d;
}

std::unique_ptr<InputReader::Decoder> make_decoder(InputReader::Codec c) {
  switch (c) {
    case InputReader::Codec::Gzip:
      return checked<GzipDecoder>();
    case InputReader::Codec::Bzip2:
      return checked<Bzip2Decoder>();
    case InputReader::Codec::Xz:
      return checked<XzDecoder>();
    case InputReader::Codec::Zstd:
      return checked<ZstdDecoder>();
    case InputReader::Codec::None:
      break;
  }
  return nullptr;
}

}  // namespace

uint64_t memory_allowance() {
  uint64_t m = UINT64_MAX;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0) m = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
  struct rlimit lim;
  if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    m = std::min<uint64_t>(m, lim.rlim_cur);
  }
  return m;
}
