// Helpers of the loader tests: temporary files, pipes fed by a thread, compressed fixtures.
#ifndef STRMINE_TESTS_LOADER_TEST_UTIL_H
#define STRMINE_TESTS_LOADER_TEST_UTIL_H

#include <bzlib.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

// Numbered files in a temporary directory that is removed with them.
class TempFiles {
 public:
  std::string file(const std::string& content) {
    return dir_.write("f" + std::to_string(n_++), content);
  }
  // A path in the directory, for a file that a test may or may not make.
  std::string path(const std::string& name) const { return dir_.path() + "/" + name; }

 private:
  TempDir dir_;
  int n_ = 0;
};

// Feeds content through a pipe; path() opens its read end.
class PipeFeed {
 public:
  explicit PipeFeed(const std::string& content)
      : PipeFeed([content](int wr) {
          size_t off = 0;
          while (off < content.size()) {
            ssize_t w =
                write(wr, content.data() + off, std::min<size_t>(65536, content.size() - off));
            if (w <= 0) break;
            off += static_cast<size_t>(w);
          }
        }) {}
  // The writer gets the write end and may write anything; the end is closed after it.
  explicit PipeFeed(const std::function<void(int)>& writer) {
    signal(SIGPIPE, SIG_IGN);  // writes after the reader stopped fail instead
    int fds[2];
    if (pipe(fds) != 0) abort();
    rd_ = fds[0];
    writer_ = std::thread([writer, wr = fds[1]]() {
      writer(wr);
      close(wr);
    });
  }
  ~PipeFeed() {
    close(rd_);  // a reader that stopped early makes the writer fail instead of block
    writer_.join();
  }
  std::string path() const { return "/dev/fd/" + std::to_string(rd_); }

 private:
  int rd_;
  std::thread writer_;
};

// One gzip member; with bgzf_extra the header carries a BGZF-like extra field.
inline std::string gzip_member(const std::string& s, bool bgzf_extra = false, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  unsigned char extra[6] = {'B', 'C', 2, 0, 0, 0};
  gz_header h{};
  if (bgzf_extra) {
    h.extra = extra;
    h.extra_len = sizeof extra;
    deflateSetHeader(&z, &h);
  }
  std::string out(deflateBound(&z, s.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = static_cast<uInt>(s.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// s as gzip members of at most `piece` input bytes each (BGZF-like with bgzf_extra, which
// also ends with an empty member as BGZF files do).
inline std::string gzip_members(const std::string& s, size_t piece, bool bgzf_extra) {
  std::string out;
  for (size_t p = 0; p < s.size(); p += piece) out += gzip_member(s.substr(p, piece), bgzf_extra);
  if (bgzf_extra || s.empty()) out += gzip_member("", bgzf_extra);
  return out;
}

inline std::string bzip2_data(const std::string& s) {
  unsigned int n = static_cast<unsigned int>(s.size() + s.size() / 100 + 600);
  std::string out(n, '\0');
  BZ2_bzBuffToBuffCompress(&out[0], &n, const_cast<char*>(s.data()),
                           static_cast<unsigned int>(s.size()), 1, 0, 0);
  out.resize(n);
  return out;
}

inline std::string xz_data(const std::string& s) {
  std::string out(lzma_stream_buffer_bound(s.size()), '\0');
  size_t pos = 0;
  lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(s.data()),
                          s.size(), reinterpret_cast<uint8_t*>(&out[0]), &pos, out.size());
  out.resize(pos);
  return out;
}

inline std::string zstd_data(const std::string& s) {
  std::string out(ZSTD_compressBound(s.size()), '\0');
  out.resize(ZSTD_compress(&out[0], out.size(), s.data(), s.size(), 3));
  return out;
}

#endif
