// Decompression speed of gzip input: zlib streaming, isa-l streaming and libdeflate on whole
// members, side by side with plain reading, in MB/s of decompressed output (median of runs);
// then the loader's own reader on the same files.
//
//   decompress_bench [FILE.gz [RUNS]]   (without a file: ~100 MB of generated FASTA, gzip -6)
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "InputReader.h"
#include "loader_test_util.h"  // gzip_member

namespace {

// Shared by all the ways compared, so that each of them reads its file in requests of the same
// size.
const size_t kBuf = 1 << 20;

// The fixed seed gives the same text on each run. About a third of the lines are cut from one
// 5000-base motif, which gives the compressor long matches, and the rest are random bases. The
// size is tested once per record, so the result can pass the requested size by up to one record, a
// little over 3 KB.
std::string generated_fasta(size_t bytes) {
  std::mt19937 rng(1);
  std::string s;
  s.reserve(bytes + 200);
  std::string motif(5000, 'A');
  for (char& c : motif) c = "ACGT"[rng() % 4];
  while (s.size() < bytes) {
    s += ">read" + std::to_string(s.size()) + " sample\n";
    for (int l = 0; l < 40; ++l) {
      if (rng() % 3 == 0) {
        // The start is at most 4899 and 4899 + 80 = 4979 lies inside the motif, so a copied line
        // has the full 80 bases like a random one.
        s += motif.substr(rng() % 4900, 80);
      } else {
        for (int k = 0; k < 80; ++k) s += "ACGT"[rng() % 4];
      }
      s += '\n';
    }
  }
  return s;
}

bool write_file(const std::string& path, const std::string& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose stands first so that the file is closed even after a short write; it also reports
  // errors that show only when the last buffered bytes are flushed.
  return fclose(f) == 0 && ok;
}

std::string gzip(const std::string& s) {
  return gzip_member(s);
}

// Reads a file by 1 MB blocks into one buffer; the bytes read.
size_t plain_read(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  std::vector<unsigned char> buf(kBuf);
  size_t total = 0;
  ssize_t r;
  while ((r = read(fd, buf.data(), buf.size())) > 0) total += static_cast<size_t>(r);
  close(fd);
  return total;
}

size_t zlib_stream(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  std::vector<unsigned char> in(kBuf), out(kBuf);
  z_stream z{};
  // Window bits of 15 allow the full 32 KB window, and the added 16 makes zlib expect a gzip
  // header and trailer instead of its own format.
  inflateInit2(&z, 15 + 16);
  size_t total = 0;
  ssize_t r;
  while ((r = read(fd, in.data(), in.size())) > 0) {
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(r);
    // One input block can expand to many output blocks, so inflate is called until the block is
    // used up. Each call overwrites the same output buffer, as only the byte count matters here.
    while (z.avail_in > 0) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      int st = inflate(&z, Z_NO_FLUSH);
      total += out.size() - z.avail_out;
      if (st == Z_STREAM_END) {
        // A gzip file may hold several members in a row. The reset keeps the allocated state and
        // the gzip setting, and the bytes left in the block are then read as the next member's
        // header.
        inflateReset(&z);
      } else if (st != Z_OK && st != Z_BUF_ERROR) {
        fprintf(stderr, "zlib error %d\n", st);
        exit(1);
      }
    }
  }
  inflateEnd(&z);
  close(fd);
  return total;
}

size_t isal_stream(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  std::vector<unsigned char> in(kBuf), out(kBuf);
  // The state holds its history window and decoding tables inline, which makes it large for the
  // stack.
  auto* s = new inflate_state;
  isal_inflate_init(s);
  s->crc_flag = ISAL_GZIP;
  size_t total = 0;
  ssize_t r;
  while ((r = read(fd, in.data(), in.size())) > 0) {
    s->next_in = in.data();
    s->avail_in = static_cast<uint32_t>(r);
    while (s->avail_in > 0) {
      s->next_out = out.data();
      s->avail_out = static_cast<uint32_t>(out.size());
      int st = isal_inflate(s);
      total += out.size() - s->avail_out;
      // Only negative codes are errors; the end of a member is seen from block_state below, not
      // from the return value.
      if (st < 0) {
        fprintf(stderr, "isa-l error %d\n", st);
        exit(1);
      }
      if (s->block_state == ISAL_BLOCK_FINISH) {
        isal_inflate_reset(s);
        // Set again after the reset so that the next member is also parsed with its gzip header
        // and trailer.
        s->crc_flag = ISAL_GZIP;
      }
    }
  }
  delete s;
  close(fd);
  return total;
}

// The whole file in memory, every member decompressed into a buffer sized by its trailer.
size_t libdeflate_members(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  // Both buffers stay across runs, so that page faults of a first use are not timed.
  static std::vector<unsigned char> in, out;
  // clear() keeps the capacity, so later runs refill memory that is already there.
  in.clear();
  std::vector<unsigned char> buf(kBuf);
  ssize_t r;
  while ((r = read(fd, buf.data(), buf.size())) > 0)
    in.insert(in.end(), buf.data(), buf.data() + r);
  close(fd);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t pos = 0, total = 0;
  while (pos < in.size()) {
    size_t isize = 0;
    // The trailer of a single-member file gives the size (mod 2^32); grow on shortage.
    const unsigned char* t = in.data() + in.size() - 4;
    // The size is little-endian: bytes 00 00 40 06 give 0x06400000 = 104857600. It is read from
    // the end of the whole input, so with several members it is the last one's size and only a
    // first guess for the others. The cast keeps the top byte from overflowing int.
    isize = t[0] | (t[1] << 8) | (t[2] << 16) | (static_cast<size_t>(t[3]) << 24);
    // The extra byte keeps the buffer non-empty even for a size of 0; doubling an empty buffer
    // would never make it grow.
    if (out.size() < isize + 1) out.resize(isize + 1);
    size_t used = 0, produced = 0;
    libdeflate_result res;
    // Each retry starts the same member again from its beginning with twice the space. As the
    // produced size is asked for, output shorter than the buffer counts as success.
    while ((res = libdeflate_gzip_decompress_ex(d, in.data() + pos, in.size() - pos, out.data(),
                                                out.size(), &used, &produced)) ==
           LIBDEFLATE_INSUFFICIENT_SPACE) {
      out.resize(out.size() * 2);
    }
    if (res != LIBDEFLATE_SUCCESS) {
      fprintf(stderr, "libdeflate error %d\n", static_cast<int>(res));
      exit(1);
    }
    // The compressed length of this member, header and trailer included, leads to the start of the
    // next one.
    pos += used;
    total += produced;
  }
  libdeflate_free_decompressor(d);
  return total;
}

size_t reader(const std::string& path) {
  InputReader in;
  if (!in.open(path.c_str())) exit(1);
  std::vector<unsigned char> buf(kBuf);
  size_t total = 0;
  long long r;
  while ((r = in.read(buf.data(), buf.size())) > 0) total += static_cast<size_t>(r);
  // A negative result ends the loop just as the end of input does, so the two are told apart only
  // here.
  if (r < 0) {
    fprintf(stderr, "%s: %s\n", path.c_str(), in.error().c_str());
    exit(1);
  }
  return total;
}

// Needs at least one run. The byte count is taken from the last run, so fn must return the same
// count each time.
void measure(const char* name, const std::function<size_t()>& fn, int runs) {
  std::vector<double> secs;
  size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    bytes = fn();
    secs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(secs.begin(), secs.end());
  // With an even number of runs this is the upper of the two middle values: of 4 runs, the third
  // fastest.
  const double med = secs[secs.size() / 2];
  printf("%-34s %8.1f MB out  %8.3f s  %8.0f MB/s\n", name, bytes / 1e6, med, bytes / 1e6 / med);
}

}  // namespace

int main(int argc, char** argv) {
  std::string gz, plain;
  const int runs = argc > 2 ? atoi(argv[2]) : 5;
  std::string tmp_plain = "/tmp/strmine_decompress_bench.fa";
  std::string tmp_gz = tmp_plain + ".gz";
  if (argc > 1) {
    gz = argv[1];
  } else {
    std::string data = generated_fasta(100u << 20);
    if (!write_file(tmp_plain, data) || !write_file(tmp_gz, gzip(data))) return 1;
    gz = tmp_gz;
    plain = tmp_plain;
  }
  // Still empty only when a file was named on the command line.
  if (plain.empty()) {
    // The decompressed file, for the plain reading beside it.
    plain = tmp_plain;
    std::string s;
    InputReader in;
    if (!in.open(gz.c_str())) return 1;
    std::vector<unsigned char> buf(kBuf);
    long long r;
    while ((r = in.read(buf.data(), buf.size())) > 0) s.append(buf.begin(), buf.begin() + r);
    if (!write_file(plain, s)) return 1;
  }
  plain_read(plain);  // both files in the page cache
  plain_read(gz);
  measure(
      "plain read (1 MB blocks)", [&] { return plain_read(plain); }, runs);
  measure(
      "zlib inflate, streaming", [&] { return zlib_stream(gz); }, runs);
  measure(
      "isa-l igzip inflate, streaming", [&] { return isal_stream(gz); }, runs);
  measure(
      "libdeflate, whole members", [&] { return libdeflate_members(gz); }, runs);
  measure(
      "InputReader, plain file", [&] { return reader(plain); }, runs);
  measure(
      "InputReader, gzip file", [&] { return reader(gz); }, runs);
  if (argc <= 1) {
    unlink(tmp_plain.c_str());
    unlink(tmp_gz.c_str());
  } else {
    // A file named by the user is left alone; only the decompressed copy made from it is removed.
    unlink(plain.c_str());
  }
  return 0;
}
