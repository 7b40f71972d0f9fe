// Reads one input file or pipe by large blocks, decompressing gzip (also multi-member and
// BGZF), bzip2, xz and zstd streams recognised by their magic numbers.
#ifndef STRMINE_INPUTREADER_H
#define STRMINE_INPUTREADER_H

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A byte buffer that is not zero-filled: its pages are touched only where it is used.
class ByteBuffer {
 public:
  // Makes room for n bytes; the former bytes are lost.
  void reset(size_t n) {
    p_.reset(n ? new unsigned char[n] : nullptr);
    n_ = n;
  }
  unsigned char* data() const { return p_.get(); }
  size_t size() const { return n_; }

 private:
  std::unique_ptr<unsigned char[]> p_;
  size_t n_ = 0;
};

class InputReader {
 public:
  enum class Codec { None, Gzip, Bzip2, Xz, Zstd };

  // With more than one thread a large compressed file is decompressed on a thread of its own.
  explicit InputReader(int threads = 1);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // Opens path and takes its status. On failure returns false; error() gives the reason
  // (strerror) and open_errno() the errno.
  bool open(const char* path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  const struct stat& status() const { return st_; }
  bool is_regular() const { return S_ISREG(st_.st_mode); }
  bool is_directory() const { return S_ISDIR(st_.st_mode); }
  // A pipe or socket: its bytes can be read only once.
  bool is_stream() const { return S_ISFIFO(st_.st_mode) || S_ISSOCK(st_.st_mode); }

  // Reads up to n bytes of content (decompressed) into dst. Returns the number of bytes, 0 at
  // the end of the content, or -1 on failure with the reason in error() (e.g. "corrupt gzip
  // data", "truncated xz data" or a read error's strerror).
  long long read(unsigned char* dst, size_t n);

  // The first content byte that is not a newline or carriage return, or -1 when there is none
  // (or on failure). Nothing is consumed: read() still returns every byte.
  int first_content_byte();

  // Content is what the file holds after decompression, less a UTF-8 byte-order mark at its
  // start. A file that begins with the magic number of a compression that is not supported
  // (lz4, zip, compress's .Z and others) fails on the first read, with unsupported_format()
  // naming it; error() then says so.

  // Looks at the first bytes to find the compression; false on a read failure.
  bool detect() { return start(); }
  // The compression found at the start of the input (known after the first read or peek).
  Codec codec() const { return codec_; }
  static const char* codec_name(Codec c);
  const char* unsupported_format() const { return unsupported_; }
  // Bytes taken from the file or pipe so far (compressed bytes for a compressed input).
  uint64_t bytes_consumed() const { return consumed_.load(std::memory_order_relaxed); }
  const std::string& error() const { return error_; }

  class Decoder;
  class Pipeline;

 private:
  bool start();
  bool fill_input();
  long long read_plain(unsigned char* dst, size_t n);
  long long read_decoded(unsigned char* dst, size_t n);
  long long produce(unsigned char* dst, size_t n);
  bool fail(const std::string& why);
  bool skip_bom();

  int threads_ = 1;
  int fd_ = -1;
  struct stat st_ {};
  bool started_ = false;
  bool failed_ = false;
  bool eof_ = false;          // the file or pipe has no more bytes
  bool member_done_ = false;  // the decoder ended a member; what follows is not checked yet
  bool bom_checked_ = false;  // the start of the content was looked at for a byte-order mark
  const char* unsupported_ = nullptr;
  Codec codec_ = Codec::None;
  std::unique_ptr<Decoder> decoder_;
  ByteBuffer in_;  // compressed bytes (or the plain bytes read to detect)
  size_t in_pos_ = 0, in_end_ = 0;
  std::vector<unsigned char> ahead_;  // content bytes peeked but not yet returned
  size_t ahead_pos_ = 0;
  // A compressed regular file is decompressed by a thread of its own (when the reader has more
  // than one) while the caller parses; from then on only the pipeline touches the decoder.
  std::unique_ptr<Pipeline> pipeline_;
  std::atomic<uint64_t> consumed_{0};
  std::string error_;
};

// The memory a run may use: the physical memory, or less under an address-space limit.
uint64_t memory_allowance();

#endif
