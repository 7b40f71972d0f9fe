// Compressed output: the chunk pipeline in process (order, failures), and the binary's output in
// every compression, decompressed by the system's tools to the bytes of the plain answer; BGZF's
// block structure; failed writes while compressing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BgzfEncoder.h"
#include "ChunkCompressor.h"
#include "run_binary.h"
#include "temp_dir.h"

namespace {

// Copies each chunk between markers that name its length, so that the order of the chunks
// and their cut show in the output.
class MarkingEncoder : public ChunkEncoder {
 public:
  // Appends to out, so "abc" adds "<3>abc". A chunk that begins with '!' stands for one that
  // cannot be compressed. The length is tested first because an empty stream is encoded as a chunk
  // of length 0, which has no first byte.
  void encode(const char* in, size_t len, std::string* out) override {
    if (len > 0 && in[0] == '!') throw std::runtime_error("refused chunk");
    *out += "<" + std::to_string(len) + ">";
    out->append(in, len);
  }
};

// Carries both arguments of the failure callback out of the compressor as an exception, so that a
// test can look at them.
struct Failed {
  std::string why;
  bool memory;
};

// Runs one whole stream through the compressor and returns what reached the sink, or throws Failed
// when a chunk is refused.
std::string compress_pieces(const std::vector<std::string>& pieces, size_t chunk, int threads,
                            const std::string& trailer) {
  std::string out;
  // The sink writes to out by reference, so out is declared before the compressor and outlives it.
  // The failure callback does not return: its exception leaves through write or finish.
  ChunkCompressor c(
      chunk, threads, [] { return std::unique_ptr<ChunkEncoder>(new MarkingEncoder); }, trailer,
      [&out](const char* s, size_t len) { out.append(s, len); },
      [](const std::string& why, bool memory) {
        throw Failed{why, memory};
      });
  for (const std::string& p : pieces) c.write(p.data(), p.size());
  // finish has to come before out is read: the last, partly filled chunk and the trailer are
  // written only by then.
  c.finish();
  return out;
}

TEST(ChunkCompressor, ChunksComeOutInOrderOnEveryThreadCount) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    // From 1 to 50 bytes, never 0: the loop that builds the expected text below advances by this
    // size.
    const size_t chunk = 1 + rng() % 50;
    std::vector<std::string> pieces;
    std::string all;
    const int n = static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i) {
      std::string p;
      // About a third of the pieces may be up to 199 bytes long and span several chunks; the rest
      // have 0 to 9 bytes, so several share a chunk and some are empty.
      const size_t len = rng() % 3 == 0 ? rng() % 200 : rng() % 10;
      for (size_t k = 0; k < len; ++k) p += static_cast<char>('a' + rng() % 26);
      pieces.push_back(p);
      all += p;
    }
    std::string expected;
    // The cut depends only on the joined text, not on the pieces it came in. Seven bytes with a
    // chunk size of 3 must give chunks of 3, 3 and 1.
    for (size_t at = 0; at < all.size(); at += chunk) {
      const std::string c = all.substr(at, chunk);
      expected += "<" + std::to_string(c.size()) + ">" + c;
    }
    if (all.empty()) expected = "<0>";  // an empty stream is still one member
    expected += "END";
    for (int threads : {1, 2, 3, 8}) {
      EXPECT_EQ(compress_pieces(pieces, chunk, threads, "END"), expected)
          << "round " << round << ", " << threads << " threads";
    }
  }
}

TEST(ChunkCompressor, FailureOfAChunkIsReportedOnTheWritingThread) {
  for (int threads : {1, 4}) {
    // Each piece is exactly one chunk long, so piece 17 is chunk 17 and its '!' lands on the first
    // byte, where MarkingEncoder looks.
    std::vector<std::string> pieces(30, std::string(10, 'x'));
    pieces[17] = "!" + std::string(9, 'x');  // begins chunk 17
    std::string what;
    // An exception can be caught only on the thread that threw it, so reaching the handler shows
    // that the callback ran on the caller's thread even with four threads.
    try {
      compress_pieces(pieces, 10, threads, "");
    } catch (const Failed& f) {
      what = f.why;
      EXPECT_FALSE(f.memory);
    }
    // If nothing was thrown, the text is still empty and this check fails.
    EXPECT_EQ(what, "refused chunk") << threads;
  }
}

// The blocks of a BGZF file: each a gzip member with the BC extra field giving its size, at
// most 64 KiB, ending with the empty end-of-file block. Returns the blocks' uncompressed sizes.
std::vector<uint32_t> bgzf_blocks(const std::string& f) {
  std::vector<uint32_t> sizes;
  size_t at = 0;
  // Captures the position by reference, so indexes are always relative to the current block. The
  // unsigned cast matters where char is signed: 0x8b would otherwise compare as a negative number.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(f[at + i]); };
  while (at < f.size()) {
    // 28 bytes is the size of the empty end block. EXPECT does not stop the function, so the break
    // is needed to keep the header reads below inside the string.
    EXPECT_GE(f.size() - at, 28u);
    if (f.size() - at < 28) break;
    // The two gzip magic bytes, then the flags, which must announce an extra field and nothing
    // else.
    EXPECT_EQ(byte(0), 0x1f);
    EXPECT_EQ(byte(1), 0x8b);
    EXPECT_EQ(byte(3), 4);  // FEXTRA
    // The extra field is 6 bytes long: the letters BC, a two-byte length and the two-byte block
    // size.
    EXPECT_EQ(byte(10) | byte(11) << 8, 6);
    EXPECT_EQ(byte(12), 'B');
    EXPECT_EQ(byte(13), 'C');
    // The field holds the block's total size minus one, low byte first, so its largest value
    // 0xffff means 65536 bytes.
    const size_t size = (byte(16) | byte(17) << 8) + 1u;
    EXPECT_LE(at + size, f.size());
    if (at + size > f.size()) break;
    // A gzip member ends with its uncompressed size in four bytes, low byte first. Each byte is
    // masked with 0xff so that a sign-extended char cannot spill into the higher bits.
    const size_t e = at + size - 4;
    sizes.push_back(static_cast<uint32_t>(f[e] & 0xff) | (f[e + 1] & 0xff) << 8 |
                    (f[e + 2] & 0xff) << 16 | static_cast<uint32_t>(f[e + 3] & 0xff) << 24);
    at += size;
  }
  EXPECT_GE(f.size(), 28u);
  if (f.size() >= 28) {
    EXPECT_EQ(f.substr(f.size() - 28), BgzfEncoder::end_of_file());
  }
  return sizes;
}

TEST(BgzfEncoder, BlocksOfAtMost0xff00BytesAndTheEndBlock) {
  std::mt19937 rng(5);
  std::string text;
  // Compressible text, then random bytes that do not compress (stored blocks).
  for (int i = 0; i < 100000; ++i) text += "ACGT"[rng() % 4];
  for (int i = 0; i < 150000; ++i) text += static_cast<char>(rng());
  for (int level : {0, 1, 6, 12}) {
    BgzfEncoder e(level);
    std::string f;
    // One call gets the whole text, far more than a block holds, so the encoder itself has to
    // split it.
    e.encode(text.data(), text.size(), &f);
    f += BgzfEncoder::end_of_file();
    const std::vector<uint32_t> sizes = bgzf_blocks(f);
    // The data blocks rounded up, plus the end block. 250000 bytes at 65280 (0xff00) each need 4
    // blocks, so 5 sizes are expected.
    ASSERT_EQ(sizes.size(), (text.size() + 0xff00 - 1) / 0xff00 + 1) << level;
    // Skips the last two entries: the last data block may be short, here 54160 bytes, and the end
    // block is empty. The others must be full.
    for (size_t i = 0; i + 2 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 0xff00u);
    EXPECT_EQ(sizes.back(), 0u);
  }
}

// One output format as the tests use it. The levels are the accepted range, both ends included,
// and must agree with the ranges in the messages of LevelsAndNamesAreChecked.
struct Format {
  const char* suffix;
  const char* name;        // of --compress
  const char* decompress;  // the system's tool, reading standard input
  int min_level, max_level;
};

// .gz and .bgz name the same format: both are written as BGZF, which plain gzip reads as a series
// of members.
const Format kFormats[] = {
    {".gz", "gzip", "gzip -dc", 0, 12},   {".bgz", "gzip", "gzip -dc", 0, 12},
    {".zst", "zstd", "zstd -dcq", 1, 19}, {".xz", "xz", "xz -dc", 0, 9},
    {".bz2", "bzip2", "bzip2 -dc", 1, 9},
};

// Databases whose answer holds many lines: strings of random letters, some of them copied
// from each other with changes, so that the answer has long shared strings too.
class CompressedOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(29);
    std::string a, b;
    std::string base;
    for (int i = 0; i < 400; ++i) base += static_cast<char>('a' + rng() % 12);
    for (int i = 0; i < 24; ++i) {
      // The start is at most 199 and base has 400 letters, so each slice has its full 120. Slices
      // overlap, which gives the long shared strings; about one letter in 20 is then drawn anew.
      std::string s = base.substr(rng() % 200, 120);
      for (char& c : s) {
        if (rng() % 20 == 0) c = static_cast<char>('a' + rng() % 12);
      }
      (i % 3 == 2 ? b : a) += s + "\n";
    }
    db1_ = dir_.write("a.txt", a);
    db2_ = dir_.write("b.txt", b);
  }
  // Asks for counts of strings found at least once in the first database and in at most two
  // strings of the second.
  std::vector<std::string> question() const { return {"-c", "-f", "1", "inf", "-f", "0", "2"}; }
  std::vector<std::string> with(std::vector<std::string> extra) const {
    std::vector<std::string> args = question();
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(db1_);
    args.push_back(db2_);
    return args;
  }
  // Uses the system's own tool, so the check does not rest on strmine reading back its own output.
  // The path is passed as $0 and needs no quoting by the caller.
  std::string decompressed(const Format& f, const std::string& path) const {
    const RunResult d = run_shell(std::string(f.decompress) + " <\"$0\"", {path});
    EXPECT_EQ(d.status, 0) << f.suffix << ": " << d.err;
    return d.out;
  }

  TempDir dir_;
  std::string db1_, db2_;
};

TEST_F(CompressedOutput, DecompressesToThePlainAnswerOnEveryThreadCount) {
  const RunResult plain = run_strmine(with({}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Guards the test itself: a small answer might fit into one chunk, and then the thread counts
  // would make no difference.
  ASSERT_GT(plain.out.size(), 2000000u);  // many chunks of every format
  for (const Format& f : kFormats) {
    for (const char* threads : {"1", "2", "8"}) {
      const std::string path = dir_.path() + "/out" + f.suffix;
      // Only the file's suffix selects the compression here; --compress is tried in the next test.
      const RunResult r = run_strmine(with({"-t", threads, "-o", path}));
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
      const std::string file = file_contents(path);
      EXPECT_LT(file.size(), plain.out.size() / 4) << f.suffix;
      EXPECT_TRUE(decompressed(f, path) == plain.out) << f.suffix << ", " << threads << " threads";
      if (f.name == std::string("gzip")) {
        uint64_t total = 0;
        // The sizes recorded in the blocks must add up to the plain answer. This also runs the
        // structural checks of bgzf_blocks on files written with several threads.
        for (uint32_t s : bgzf_blocks(file)) total += s;
        EXPECT_EQ(total, plain.out.size());
      }
    }
  }
}

TEST_F(CompressedOutput, EveryLevelAndCompressionByOption) {
  // A smaller question for the slow levels.
  const std::vector<std::string> q{"--max-length", "30", "-f", "2", "inf", "-f", "0", "inf"};
  std::vector<std::string> args = q;
  args.push_back(db1_);
  args.push_back(db2_);
  const RunResult plain = run_strmine(args);
  ASSERT_EQ(plain.status, 0);
  ASSERT_GT(plain.out.size(), 50000u);
  for (const Format& f : kFormats) {
    // Tries both ends of each range, which are the levels most easily lost to a wrong bound.
    for (int level : {f.min_level, f.max_level}) {
      const std::string path = dir_.path() + "/level" + f.suffix;
      std::vector<std::string> a = args;
      a.insert(a.begin(), {"--compress-level", std::to_string(level), "-o", path});
      const RunResult r = run_strmine(a);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(decompressed(f, path) == plain.out) << f.suffix << " level " << level;
    }
    // --compress names the compression whatever the file's name, also on standard output.
    const std::string path = dir_.path() + "/named.txt";
    std::vector<std::string> a = args;
    // The .txt name alone would mean plain text, so a file that decompresses shows that the option
    // decided.
    a.insert(a.begin(), {"--compress", f.name, "-o", path});
    EXPECT_EQ(run_strmine(a).status, 0);
    EXPECT_TRUE(decompressed(f, path) == plain.out) << f.name;
    a = args;
    a.insert(a.begin(), {"--compress", f.name});
    const RunResult out = run_strmine(a);
    EXPECT_EQ(out.status, 0);
    // The bytes caught from standard output are saved to a file because the decompressor is given
    // a path.
    const std::string piped = dir_.write("piped", out.out);
    EXPECT_TRUE(decompressed(f, piped) == plain.out) << f.name;
  }
  // --compress none writes a .gz name as plain text.
  const std::string path = dir_.path() + "/plain.gz";
  // The reverse case: the suffix asks for gzip, but the option overrides it and the bytes must
  // equal the plain answer.
  args.insert(args.begin(), {"--compress", "none", "-o", path});
  EXPECT_EQ(run_strmine(args).status, 0);
  EXPECT_TRUE(file_contents(path) == plain.out);
}

TEST_F(CompressedOutput, EmptyAnswerIsAnEmptyCompressedFile) {
  for (const Format& f : kFormats) {
    const std::string path = dir_.path() + "/empty" + f.suffix;
    // The first database has only 16 strings, so none of its substrings can reach a minimum of 99.
    const RunResult r = run_strmine({"-f", "99", "inf", "-f", "0", "0", "-o", path, db1_, db2_});
    EXPECT_EQ(r.status, 0) << r.err;
    // The file must not have zero bytes: an empty answer is still a complete stream that the tool
    // accepts.
    EXPECT_GT(file_contents(path).size(), 0u) << f.suffix;
    EXPECT_EQ(decompressed(f, path), "") << f.suffix;
  }
  // For BGZF an empty answer is exactly the end-of-file block, with no empty data block in front
  // of it.
  EXPECT_EQ(file_contents(dir_.path() + "/empty.gz"), BgzfEncoder::end_of_file());
}

TEST_F(CompressedOutput, LevelsAndNamesAreChecked) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string tail = "\nTry 'strmine --help' for more information.\n";
  // A level needs a known compression, so it is refused alone and with a .txt name. The numeric
  // rows lie one step outside a format's range: 13 for gzip, 0 and 20 for zstd, 10 for xz, 0 for
  // bzip2.
  const Case cases[] = {
      {{"--compress", "lz4"},
       "strmine: --compress: 'lz4' is not one of gzip, zstd, xz, bzip2, none"},
      {{"--compress-level", "x", "--compress", "gzip"},
       "strmine: --compress-level: 'x' is not a compression level"},
      {{"--compress-level", "3"},
       "strmine: --compress-level needs a compressed output (--compress, or -o FILE.gz, .zst, "
       ".xz or .bz2)"},
      {{"--compress-level", "3", "-o", dir_.path() + "/x.txt"},
       "strmine: --compress-level needs a compressed output (--compress, or -o FILE.gz, .zst, "
       ".xz or .bz2)"},
      {{"--compress-level", "13", "-o", dir_.path() + "/x.gz"},
       "strmine: --compress-level of gzip must lie in [0, 12]"},
      {{"--compress-level", "0", "--compress", "zstd"},
       "strmine: --compress-level of zstd must lie in [1, 19]"},
      {{"--compress-level", "20", "-o", dir_.path() + "/x.zst"},
       "strmine: --compress-level of zstd must lie in [1, 19]"},
      {{"--compress-level", "10", "-o", dir_.path() + "/x.xz"},
       "strmine: --compress-level of xz must lie in [0, 9]"},
      {{"--compress-level", "0", "-o", dir_.path() + "/x.bz2"},
       "strmine: --compress-level of bzip2 must lie in [1, 9]"},
  };
  for (const Case& c : cases) {
    // The real databases are added so that the option under test is the only thing wrong with the
    // command.
    std::vector<std::string> args = c.args;
    args.push_back(db1_);
    args.push_back(db2_);
    const RunResult r = run_strmine(args);
    EXPECT_EQ(r.err, c.err + tail) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
}

// The write-error status and message while compressing: a full device, and a reader that closes
// the pipe early (quietly: SIGPIPE, or status 141 with it ignored).
TEST_F(CompressedOutput, FailedWritesWhileCompressing) {
  for (const Format& f : kFormats) {
    for (const char* threads : {"1", "4"}) {
      std::vector<std::string> args = with({"-t", threads, "--compress", f.name});
      // The binary stays as $0 while the other arguments are put in single quotes, which works as
      // long as none of them contains a single quote itself.
      std::string line = "\"$0\"";
      for (const std::string& a : args) line += " '" + a + "'";
      // The same message and status 3 as for uncompressed output, with one thread or four.
      RunResult r = run_shell(line + " >/dev/full", {STRMINE_BIN});
      EXPECT_EQ(r.err, "strmine: error writing output: No space left on device\n") << f.name;
      EXPECT_EQ(r.status, 3) << f.name;
      // head reads the first bytes and closes the pipe.
      r = run_shell("(trap '' PIPE; " + line + "; echo $? >&2) | head -c 100 >/dev/null",
                    {STRMINE_BIN});
      // 141 is 128 + 13, the shell's number for SIGPIPE. With the signal ignored the write fails
      // instead, and the program must exit with that status itself. The shell prints it to
      // standard error because standard output is the closed pipe; an exact match also rules out
      // an error message.
      EXPECT_EQ(r.err, "141\n") << f.name << ", " << threads << " threads";
      // Without the trap the signal ends the program, and "kill -l" turns the resulting status
      // into the signal's name.
      r = run_shell("(" + line + "; kill -l $? >&2) | head -c 100 >/dev/null", {STRMINE_BIN});
      EXPECT_EQ(r.err, "PIPE\n") << f.name << ", " << threads << " threads";
    }
  }
}

}  // namespace
