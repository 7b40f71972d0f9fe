// Compression of the output stream: the layer between the buffered line writer and the output
// file. It takes the uncompressed bytes in any pieces and hands compressed bytes, in order, to a
// sink, always on the thread that writes (so that a failed write is reported where it happens).
#ifndef STRMINE_OUTPUTCOMPRESSOR_H
#define STRMINE_OUTPUTCOMPRESSOR_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

enum class OutputCompression { None, Gzip, Zstd, Xz, Bzip2 };

// The compression that an output file's name asks for: .gz and .bgz gzip (BGZF), .zst zstd, .xz
// xz, .bz2 bzip2; None for any other name.
OutputCompression compression_for_path(const std::string& path);
// The compression of a --compress value (gzip, zstd, xz, bzip2, none); false for another word.
bool compression_by_name(const std::string& name, OutputCompression* c);
const char* compression_name(OutputCompression c);
// The compression of a run's output: the one named by compress (a --compress value, checked),
// else the one the output file's name asks for (none for standard output).
OutputCompression output_compression(const std::string& compress, const std::string& output);
// The levels of a compression, and the level used when none is given.
int min_compression_level(OutputCompression c);
int max_compression_level(OutputCompression c);
int default_compression_level(OutputCompression c);

class OutputCompressor {
 public:
  // Writes compressed bytes; it does not return when it fails.
  using Sink = std::function<void(const char* s, size_t len)>;
  // Called with a reason when compressing fails (memory ran out, or a library error); it does
  // not return.
  using Failure = std::function<void(const std::string& why, bool out_of_memory)>;

  virtual ~OutputCompressor() = default;
  virtual void write(const char* s, size_t len) = 0;
  // Compresses and writes everything taken so far, and the end of the stream. Nothing may be
  // written after it.
  virtual void finish() = 0;

  // A compressor for c (not None) at the level (checked by the caller) on up to threads
  // threads.
  static std::unique_ptr<OutputCompressor> make(OutputCompression c, int level, int threads,
                                                Sink sink, Failure failure);
};

#endif
