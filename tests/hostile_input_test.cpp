// Inputs that are not what they claim to be, through the binary: unsupported compressions,
// byte-order marks, a forced format that does not fit, zstd frames that need a dictionary or a
// large window, list files that are too large or name missing files, short FASTQ quality
// lines, paths too long to quote. Each is refused at once with one line that names the file,
// or read as intended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "run_binary.h"
#include "sanitizer_build.h"
#include "temp_dir.h"

namespace {

const char kFatal[] = "FATAL ERROR IN SUFFIX ARRAY CONSTRUCTION\n";

// Every refused input in both forms: the options form's one line on standard error, the
// five-argument form's on standard output before its fatal line.
TEST(HostileInput, RefusedWithTheReason) {
  TempDir dir;
  const std::string other = dir.write("other.txt", "x\n");
  const std::string unsupported = ", which is not supported (only gzip, bzip2, xz and zstd are)";
  struct Case {
    const char* name;
    std::string content;
    std::string why;
  };
  const Case cases[] = {
      {"a.lz4", std::string("\x04\x22\x4d\x18\x64\x40\xa7", 7),
       "lz4 compressed data" + unsupported},
      {"a.zip", std::string("PK\x03\x04\x14\x00\x00\x00", 8), "zip compressed data" + unsupported},
      {"a.Z",
       "\x1f\x9d\x90"
       "ab\n",
       ".Z (compress) compressed data" + unsupported},
      {"a.lz", "LZIP\x01\x0c", "lzip compressed data" + unsupported},
      {"a.7z", "7z\xbc\xaf\x27\x1c", "7-zip compressed data" + unsupported},
      {"a.rar", "Rar!\x1a\x07\x01", "rar compressed data" + unsupported},
      {"a.gz", std::string("\x1f\x8b\x07\x00", 4),
       "gzip (unknown method) compressed data" + unsupported},
      // A zstd frame whose header asks for dictionary 42.
      {"dict.zst", std::string("\x28\xb5\x2f\xfd\x01\x00\x2a\x01\x00\x00", 10),
       "zstd data compressed with a dictionary (ID 42), which is not supported"},
      {"short.fq", "@r1\nACGT\n+\nII\n@r2\nAC\n+\nII\n",
       "record 1: quality length 2 differs from sequence length 4"},
      {"long.fq", "@r1\nACGT\n+\nIIIII\n",
       "record 1: quality length 5 differs from sequence length 4"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.content);
    const bool fastq = std::string(c.name).find(".fq") != std::string::npos;
    RunResult r = run_strmine({"-c", path, other});
    EXPECT_EQ(r.err, "strmine: " + path + ": " + c.why + "\n");
    EXPECT_EQ(r.status, 255) << c.name;
    EXPECT_EQ(r.out, "");
    if (fastq) continue;  // the five-argument form reads raw text or FASTA
    r = run_strmine({"1", path, other, "1", "1"});
    EXPECT_EQ(r.out, "<--> Error: " + path + ": " + c.why + " !\n" + kFatal);
    EXPECT_EQ(r.status, 255) << c.name;
  }
}

TEST(HostileInput, ByteOrderMarkIsSkipped) {
  TempDir dir;
  const std::string fa = dir.write("bom.fa", "\xef\xbb\xbf>h1\nACGT\n>h2\nACG\n");
  const std::string raw = dir.write("bom.txt",
                                    "\xef\xbb\xbf"
                                    "AC\n");
  RunResult r = run_strmine({"-c", "--min-length", "3", fa, raw});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "ACGT\t1\t0\nACG\t2\t0\nCGT\t1\t0\n");
  EXPECT_EQ(r.status, 0);
  // The five-argument form too: the first record is not lost before a header it cannot see.
  r = run_strmine({"2", fa, fa, "2", "2"});
  EXPECT_EQ(r.out, "A\nAC\nACG\nC\nCG\nG\n");
  EXPECT_EQ(r.status, 0);
}

// --format fasta on a file that does not begin with a header would drop its lines before the
// first header (all of them, on a file with none, or on /dev/zero forever).
TEST(HostileInput, ForcedFastaMustBeginWithAHeader) {
  TempDir dir;
  const std::string other = dir.write("other.fa", ">o\nx\n");
  for (std::string path : {dir.write("raw.txt", "ACGT\n>b\nAC\n"), std::string("/dev/zero")}) {
    RunResult r = run_strmine({"--format", "fasta", other, path});
    EXPECT_EQ(r.err, "strmine: " + path +
                         ": not FASTA (--format fasta): the first line does not begin with '>'\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
  }
}

TEST(HostileInput, ListFiles) {
  TempDir dir;
  const std::string a = dir.write("a.txt", "ab\n");
  const std::string list = dir.write("list.txt", "s1 a.txt\ns2 missing.txt\n");
  RunResult r = run_strmine({"--per-file", a, "@" + list});
  EXPECT_EQ(r.err, "strmine: " + list + ":2: cannot open " + dir.path() +
                       "/missing.txt: No such file or directory\n");
  EXPECT_EQ(r.status, 255);
  // Too large: a device that never ends, and a regular file just over the limit.
  const std::string big = dir.write("big.txt", "");
  ASSERT_EQ(truncate(big.c_str(), (64 << 20) + 1), 0);
  for (const std::string& l : {std::string("/dev/zero"), big}) {
    r = run_strmine({"-c", a, "@" + l});
    EXPECT_EQ(r.err, "strmine: list file " + l + " is larger than 64 MiB\n");
    EXPECT_EQ(r.status, 255);
  }
}

// A path of 100 kB (an argument may hold up to 128 kB) is quoted by its ends.
TEST(HostileInput, LongPathsAreShortenedInMessages) {
  std::string path = "/nonexistent/";
  while (path.size() < 100000) path += "abcdefghij/";
  path += "end.txt";
  RunResult r = run_strmine({"-c", path, "/dev/null"});
  const std::string shown = path.substr(0, 126) + "..." + path.substr(path.size() - 126);
  EXPECT_EQ(r.err, "strmine: cannot open " + shown + ": File name too long\n");
  EXPECT_EQ(r.status, 255);
}

// A zstd stream with a 2 GiB window (zstd --long=31 on a stream of unknown size).
// Unused in the sanitizer builds, which skip the test that reads it.
[[maybe_unused]] std::string zstd_long_window(const std::string& s) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, 31);
  ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1);
  std::string out(ZSTD_compressBound(s.size()) + 64, '\0');
  ZSTD_inBuffer in{s.data(), s.size(), 0};
  ZSTD_outBuffer o{&out[0], out.size(), 0};
  // Given all at once with ZSTD_e_end, the size would be known and the window cut to it.
  ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue);
  while (ZSTD_compressStream2(c, &o, &in, ZSTD_e_end) != 0) {
  }
  out.resize(o.pos);
  ZSTD_freeCCtx(c);
  return out;
}

TEST(HostileInput, ZstdWindowUpToTheMemory) {
#ifdef STRMINE_SANITIZED
  GTEST_SKIP() << "a 2 GiB window and address-space limits do not suit the sanitizer builds";
#else
  TempDir dir;
  const std::string zst = dir.write("long.zst", zstd_long_window("ACGT\nAC\n"));
  const std::string other = dir.write("other.txt", "x\n");
  RunResult r = run_strmine({"-c", "-t", "1", zst, other});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, 9), "ACG\t1\t0\nA");
  // Under a limit of 1 GiB of address space half of it may be a window: 512 MiB.
  r = run_strmine({"-c", "-t", "1", zst, other}, "/dev/null", [] {
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = rlim_t(1) << 30;
    setrlimit(RLIMIT_AS, &lim);
  });
  EXPECT_EQ(r.err, "strmine: " + zst +
                       ": zstd data with a window of 2048 MiB, more than the 512 MiB that the "
                       "memory of this run allows\n");
  EXPECT_EQ(r.status, 255);
#endif
}

}  // namespace

namespace {

// A sample name cannot inject a line or a field into --sample-counts: control bytes and
// backslashes come out escaped, as ls -b writes them.
TEST(HostileInput, SampleNamesAreEscaped) {
  TempDir dir;
  const std::string evil = dir.write("zz | evil\nfake:9\t\\\x1b[31m\x7f.txt", "ab\n");
  const std::string list = dir.write("list.txt", "back\\slash\x01 other.txt\n");
  dir.write("other.txt", "ab\n");
  RunResult r = run_strmine({"--sample-counts", "-f", "1", "inf", "-f", "1", "inf", "--min-length",
                             "2", evil, "@" + list});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ab | " + dir.path() +
                       "/zz | evil\\nfake:9\\t\\\\\\033[31m\\177.txt:1 back\\\\slash\\001:1\n");
}

}  // namespace
