// The database loader for any number of databases: generated inputs in every format and
// compression against the strings they were made from, format detection, FASTQ records,
// damaged compressed streams and hostile inputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseLoader.h"
#include "ParallelFor.h"
#include "RunMessages.h"
#include "loader_test_util.h"
#include "run_binary.h"
#include "sanitizer_build.h"

namespace {

struct Loaded {
  bool ok = false;
  std::string text;  // text bytes with the terminator
  std::vector<TextPos> db_start, sample_start;
  std::vector<int> sample_db;
  std::vector<long long> db_strings;
  std::vector<std::string> sample_name;
  std::string msg;  // the messages written
};

// Words the failures of a load as the command form does: msg receives what the form writes
// on standard output (five-argument form; its reasons go to standard error) or standard error
// (options form).
void report(const std::vector<LoadError>& errors, LoadForm form,
            const std::vector<std::vector<std::string>>& paths, FILE* msg) {
  std::vector<std::string> files;
  for (const auto& db : paths) files.push_back(db.empty() ? "" : db[0]);
  if (form == LoadForm::FiveArgument) {
    report_failures(errors, form, files, msg, stderr, false);
  } else {
    report_failures(errors, form, files, stdout, msg);
  }
}

Loaded load(const std::vector<std::vector<std::string>>& paths, InputFormat format,
            LoadForm form = LoadForm::Options, bool format_unknown = false, int threads = 1) {
  std::vector<DatabaseSpec> dbs(paths.size());
  for (size_t d = 0; d < paths.size(); ++d) {
    for (const std::string& p : paths[d]) dbs[d].files.push_back({p, "n:" + p});
  }
  FILE* msg = tmpfile();
  DatabaseText text;
  Loaded r;
  std::vector<LoadError> errors;
  r.ok = load_databases(dbs, format, form, 575, threads, &text, &errors, format_unknown);
  report(errors, form, paths, msg);
  rewind(msg);
  int c;
  while ((c = fgetc(msg)) != EOF) r.msg.push_back(static_cast<char>(c));
  fclose(msg);
  if (!r.ok) {
    EXPECT_EQ(text.t, nullptr);
    return r;
  }
  r.text.assign(reinterpret_cast<char*>(text.t), static_cast<size_t>(text.length) + 1);
  for (int k = 0; k < text.overshoot; ++k) EXPECT_EQ(text.t[text.length + 1 + k], 0);
  r.db_start = text.db_start;
  r.sample_start = text.sample_start;
  r.sample_db = text.sample_db;
  r.db_strings = text.db_strings;
  r.sample_name = text.sample_name;
  return r;
}

Loaded load_one(const std::string& path, InputFormat format, LoadForm form = LoadForm::Options) {
  return load({{path}, {}}, format, form);
}

enum class Codec { None, Gzip, GzipMembers, Bgzf, Bzip2, Xz, Zstd };

std::string compress(const std::string& s, Codec c) {
  switch (c) {
    case Codec::None:
      return s;
    case Codec::Gzip:
      return gzip_member(s);
    case Codec::GzipMembers:
      return gzip_members(s, std::max<size_t>(7, s.size() / 40), false);
    case Codec::Bgzf:
      return gzip_members(s, 100, true);
    case Codec::Bzip2:
      return bzip2_data(s);
    case Codec::Xz:
      return xz_data(s);
    case Codec::Zstd:
      return zstd_data(s);
  }
  return s;
}

// A file made from known strings in one format, written as its own generator chose.
struct GenFile {
  std::vector<std::string> strings;
  std::string content;
};

// s in lines of width bytes; a carriage return that ends a line is not part of the string, so
// *kept gets s without those.
std::string wrap(const std::string& s, size_t width, std::string* kept) {
  std::string out;
  kept->clear();
  for (size_t p = 0; p < s.size(); p += width) {
    const std::string line = s.substr(p, width);
    out += line + "\n";
    *kept += line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
  }
  return out;
}

// Strings of ACGT, at times also N, a carriage return (unless not returns) and a byte above 127.
GenFile generate(std::mt19937& rng, InputFormat fmt, size_t max_strings, size_t max_len,
                 bool returns = true) {
  GenFile g;
  const size_t n = rng() % (max_strings + 1);
  std::vector<std::string> strings;
  for (size_t i = 0; i < n; ++i) {
    std::string s(rng() % (max_len + 1), 'A');
    const char* alphabet = returns ? "ACGTN\r\xe9" : "ACGTN\xe9\xe9";
    for (char& c : s) {
      const size_t letters = rng() % 4 == 0 ? 7 : 4;
      c = alphabet[rng() % letters];
    }
    strings.push_back(s);
  }
  std::string& out = g.content;
  std::string kept;
  if (fmt == InputFormat::Raw) {
    for (const std::string& s : strings) {
      out += s + "\n";
      g.strings.push_back(!s.empty() && s.back() == '\r' ? s.substr(0, s.size() - 1) : s);
    }
    if (!out.empty() && out[out.size() - 2] != '\n' && rng() % 2) out.pop_back();
  } else if (fmt == InputFormat::Fasta) {
    if (n > 0 && rng() % 4 == 0) out += "\n\n";
    for (const std::string& s : strings) {
      out += ">rec " + std::to_string(rng() % 1000) + " @+>\n";
      out += wrap(s, rng() % 2 ? 1 + rng() % 12 : std::max<size_t>(s.size(), 1), &kept);
      g.strings.push_back(kept);
      if (rng() % 5 == 0) out += "\n";
    }
    if (!out.empty() && out.back() == '\n' && rng() % 3 == 0) out.pop_back();
  } else {
    for (const std::string& s : strings) {
      out += "@read" + std::to_string(rng() % 100) + "\n";
      const std::string seq =
          wrap(s, rng() % 2 ? 1 + rng() % 9 : std::max<size_t>(s.size(), 1), &kept);
      out += seq.empty() ? "\n" : seq;
      g.strings.push_back(kept);
      std::string q(kept.size(), 'I');
      for (char& c : q) c = "!+@I#"[rng() % 5];
      out += rng() % 2 ? "+\n" : "+read\n";
      std::string unused;
      out += q.empty() ? "\n" : wrap(q, rng() % 2 ? 1 + rng() % 9 : q.size(), &unused);
      if (rng() % 6 == 0) out += "\n";
    }
  }
  return g;
}

// The file with every newline made a CRLF.
std::string crlf(const std::string& lf) {
  std::string s;
  for (char c : lf) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return s;
}

// Databases of several files in random formats and compressions, loaded with several thread
// counts, against the strings they were generated from.
TEST(DatabaseLoader, GeneratedDatabasesGiveTheirStrings) {
  std::mt19937 rng(2024);
  TempFiles td;
  const InputFormat formats[] = {InputFormat::Raw, InputFormat::Fasta, InputFormat::Fastq};
  const Codec codecs[] = {Codec::None,  Codec::Gzip, Codec::GzipMembers, Codec::Bgzf,
                          Codec::Bzip2, Codec::Xz,   Codec::Zstd};
  for (int round = 0; round < 60; ++round) {
    const bool big_round = round == 59;
    const size_t m = 2 + rng() % 3;
    std::vector<std::vector<std::string>> paths(m);
    std::string want;
    std::vector<TextPos> db_start, sample_start;
    std::vector<int> sample_db;
    std::vector<long long> db_strings(m, 0);
    for (size_t d = 0; d < m; ++d) {
      db_start.push_back(static_cast<int>(want.size()));
      const size_t files = 1 + rng() % 3;
      for (size_t f = 0; f < files; ++f) {
        const InputFormat fmt = formats[rng() % 3];
        // One file of the last round spans several marking blocks.
        const bool big = big_round && f == 0 && d < 2;
        GenFile g = generate(rng, fmt, big ? 100000 : 12, big ? 60 : 25);
        while (big && g.content.size() < (3u << 19)) g = generate(rng, fmt, 100000, 60);
        sample_start.push_back(static_cast<int>(want.size()));
        sample_db.push_back(static_cast<int>(d));
        for (const std::string& s : g.strings) want += s + '\1';
        db_strings[d] += static_cast<long long>(g.strings.size());
        // Big files take the quick codecs only.
        paths[d].push_back(td.file(compress(g.content, codecs[rng() % (big ? 4 : 7)])));
      }
    }
    db_start.push_back(static_cast<int>(want.size()));
    sample_start.push_back(static_cast<int>(want.size()));
    for (int threads : {1, 5}) {
      Loaded r = load(paths, InputFormat::Auto, LoadForm::Options, false, threads);
      ASSERT_TRUE(r.ok) << r.msg;
      EXPECT_EQ(r.text, want + '\0') << "round " << round;
      EXPECT_EQ(r.db_start, db_start);
      EXPECT_EQ(r.db_strings, db_strings);
      EXPECT_EQ(r.sample_start, sample_start);
      EXPECT_EQ(r.sample_db, sample_db);
      ASSERT_EQ(r.sample_name.size(), sample_db.size());
      size_t k = 0;
      for (const auto& db : paths)
        for (const std::string& p : db) EXPECT_EQ(r.sample_name[k++], "n:" + p);
      EXPECT_EQ(r.msg, "");
    }
  }
}

// The parsers carry their state across reads: the same files through a pipe written a few
// bytes at a time give the same text.
TEST(DatabaseLoader, ParsingDoesNotDependOnHowReadsSplitTheInput) {
  std::mt19937 rng(77);
  TempFiles td;
  for (InputFormat fmt : {InputFormat::Raw, InputFormat::Fasta, InputFormat::Fastq}) {
    for (int round = 0; round < 5; ++round) {
      // The last rounds give the pipe the file (without returns of its own) with CRLF line
      // ends, whose returns the pieces often part from their newlines.
      const std::string lf = generate(rng, fmt, 40, 30, round < 3).content;
      const std::string content = round >= 3 ? crlf(lf) : lf;
      Loaded want = load({{td.file(lf)}, {}}, InputFormat::Auto);
      ASSERT_TRUE(want.ok) << want.msg;
      const unsigned seed = static_cast<unsigned>(rng());
      PipeFeed pipe([content, seed](int wr) {
        std::mt19937 r(seed);
        for (size_t off = 0; off < content.size();) {
          const size_t k = std::min<size_t>(1 + r() % 7, content.size() - off);
          if (write(wr, content.data() + off, k) != static_cast<ssize_t>(k)) return;
          off += k;
          if (r() % 8 == 0) usleep(200);  // let the reader catch up: reads end mid-line
        }
      });
      Loaded got = load({{pipe.path()}, {}}, InputFormat::Auto);
      ASSERT_TRUE(got.ok) << got.msg;
      EXPECT_EQ(got.text, want.text) << content;
      EXPECT_EQ(got.db_strings, want.db_strings);
    }
  }
}

// Every compression, in both forms and through a pipe, gives the plain file's text.
TEST(DatabaseLoader, CompressedInputGivesThePlainText) {
  std::mt19937 rng(5);
  std::string raw_big;
  for (int i = 0; i < 30000; ++i) raw_big += std::string(rng() % 50, "ACGT"[rng() % 4]) + "\n";
  const std::string contents[] = {"", "ab\nb\n", "x", ">a\nAC\nGT\n>b\nCCA\n", raw_big};
  const Codec codecs[] = {Codec::Gzip,  Codec::GzipMembers, Codec::Bgzf,
                          Codec::Bzip2, Codec::Xz,          Codec::Zstd};
  TempFiles td;
  for (const std::string& c : contents) {
    const InputFormat fmt = !c.empty() && c[0] == '>' ? InputFormat::Fasta : InputFormat::Raw;
    const std::string plain = td.file(c);
    const std::string other = td.file(fmt == InputFormat::Fasta ? ">o\nz\n" : "z\n");
    for (LoadForm form : {LoadForm::FiveArgument, LoadForm::Options}) {
      Loaded want = load({{plain}, {other}}, fmt, form);
      ASSERT_TRUE(want.ok) << want.msg;
      for (Codec codec : codecs) {
        const std::string packed = compress(c, codec);
        Loaded got = load({{td.file(packed)}, {other}}, fmt, form);
        ASSERT_TRUE(got.ok) << got.msg;
        EXPECT_EQ(got.text, want.text) << static_cast<int>(codec);
        EXPECT_EQ(got.db_start, want.db_start);
        EXPECT_EQ(got.db_strings, want.db_strings);
        PipeFeed pipe(packed);
        got = load({{pipe.path()}, {other}}, fmt, form);
        ASSERT_TRUE(got.ok) << got.msg;
        EXPECT_EQ(got.text, want.text) << "pipe " << static_cast<int>(codec);
      }
    }
  }
}

// Damaged streams are refused with the file and what is wrong, in both forms.
TEST(DatabaseLoader, DamagedCompressedStreams) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "ACGTTGCA" + std::to_string(i) + "\n";
  auto cut = [](std::string s, size_t n) { return s.substr(0, s.size() - n); };
  auto flip = [](std::string s, size_t from_end) {
    s[s.size() - from_end] ^= 0x55;
    return s;
  };
  std::string zstd_checked;
  {
    ZSTD_CCtx* cc = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cc, ZSTD_c_checksumFlag, 1);
    zstd_checked.resize(ZSTD_compressBound(text.size()));
    zstd_checked.resize(
        ZSTD_compress2(cc, &zstd_checked[0], zstd_checked.size(), text.data(), text.size()));
    ZSTD_freeCCtx(cc);
  }
  const std::string gz = gzip_member(text), bz = bzip2_data(text), xz = xz_data(text);
  struct Case {
    std::string data;
    std::string why;
  };
  const Case cases[] = {
      {cut(gz, 5), "truncated gzip data"},
      {gz.substr(0, 12), "truncated gzip data"},
      {flip(gz, 6), "corrupt gzip data"},  // the CRC
      {gz + "garbage", "corrupt gzip data (trailing bytes after the end of the stream)"},
      {gzip_members(text, 500, true).substr(0, 700), "truncated gzip data"},
      {cut(bz, 3), "truncated bzip2 data"},
      {flip(bz, bz.size() / 2), "corrupt bzip2 data"},
      {cut(xz, 9), "truncated xz data"},
      {flip(xz, xz.size() / 2), "corrupt xz data"},
      {cut(zstd_checked, 2), "truncated zstd data"},
      {flip(zstd_checked, 1), "corrupt zstd data"},
  };
  TempFiles td;
  const std::string ok = td.file("a\n");
  for (const Case& c : cases) {
    const std::string path = td.file(c.data);
    Loaded r = load({{ok}, {path}}, InputFormat::Raw, LoadForm::Options);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.msg, "strmine: " + path + ": " + c.why + "\n");
    r = load({{ok}, {path}}, InputFormat::Raw, LoadForm::FiveArgument);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.msg, "<--> Error: " + path + ": " + c.why + " !\n");
  }
}

// --format auto looks at the first content byte after decompression; a forced format wins.
TEST(DatabaseLoader, FormatDetection) {
  struct Case {
    std::string content;
    InputFormat format;
    std::string text;
  };
  const Case cases[] = {
      {">a\nAC\n", InputFormat::Auto, "AC\1"},
      {"\n\n>a\nAC\n", InputFormat::Auto, "AC\1"},
      {"\r\n>a\nAC\n", InputFormat::Auto, "AC\1"},
      {"@r\nAC\n+\nII\n", InputFormat::Auto, "AC\1"},
      {"\n@r\nAC\n+\nII\n", InputFormat::Auto, "AC\1"},
      {gzip_member(">a\nAC\n"), InputFormat::Auto, "AC\1"},
      {xz_data("@r\nAC\n+\nII\n"), InputFormat::Auto, "AC\1"},
      {"AC\n>b\n", InputFormat::Auto, "AC\1>b\1"},
      {" >a\n", InputFormat::Auto, " >a\1"},
      {"", InputFormat::Auto, ""},
      {"\n\n", InputFormat::Auto, "\1\1"},
      {">a\nAC\n", InputFormat::Raw, ">a\1AC\1"},
      {">a\nAC\n@b\nG\n", InputFormat::Fasta, "AC@bG\1"},
      {"\xef\xbb\xbf>a\nAC\n", InputFormat::Auto, "AC\1"},  // a byte-order mark is skipped
      {"\xef\xbb\xbf\n@r\nAC\n+\nII\n", InputFormat::Auto, "AC\1"},
      {"\xef\xbb\xbf"
       "ab\n",
       InputFormat::Raw, "ab\1"},
      {gzip_member("\xef\xbb\xbf>a\nAC\n"), InputFormat::Fasta, "AC\1"},
      {"\xef\xbb\xbf", InputFormat::Auto, ""},
      {"\xef\xbb", InputFormat::Auto, "\xef\xbb\1"},              // not a whole mark
      {"a\xef\xbb\xbf\n", InputFormat::Auto, "a\xef\xbb\xbf\1"},  // only at the start
      {"\n\n", InputFormat::Fasta, ""},
  };
  TempFiles td;
  for (const Case& c : cases) {
    Loaded r = load_one(td.file(c.content), c.format);
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(r.text, c.text + '\0') << c.content;
  }
  // A forced FASTA format on a file that does not begin with a header would drop its lines:
  // refused in the options form, kept by the five-argument form's rule.
  for (const std::string& content : {std::string("@r\nAC\n+\nII\n"), std::string("AC\n>b\nG\n"),
                                     std::string(4, '\0'), gzip_member("x\n")}) {
    const std::string path = td.file(content);
    Loaded r = load_one(path, InputFormat::Fasta);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.msg, "strmine: " + path +
                         ": not FASTA (--format fasta): the first line does not begin with '>'\n");
  }
  Loaded r = load_one(td.file("AC\n>b\nG\n"), InputFormat::Fasta, LoadForm::FiveArgument);
  ASSERT_TRUE(r.ok) << r.msg;
  EXPECT_EQ(r.text, std::string("G\1\0", 3));
}

// A carriage return that ends a line of FASTA or FASTQ is not part of the sequence (in both
// forms), nor of a raw line in the options form; the five-argument form keeps a raw line's
// bytes. Returns elsewhere stay.
TEST(DatabaseLoader, ReturnsThatEndLines) {
  struct Case {
    std::string content;
    InputFormat format;
    std::string options, five;  // the texts without the terminator
  };
  const std::vector<Case> cases = {
      {">a\r\nAC\r\nGT\r\n>b\r\nT\r\n", InputFormat::Fasta, "ACGT\1T\1", "ACGT\1T\1"},
      {">a\nA\rC\r\r\n\r\nG\r", InputFormat::Fasta, "A\rC\rG\1", "A\rC\rG\1"},
      {"\r\n>a\nAC\r\n", InputFormat::Auto, "AC\1", "AC\1"},
      {"@r\r\nAC\r\nG\r\n+\r\nII\r\nI\r\n\r\n@s\r\nT\r\n+s\r\nI\r", InputFormat::Fastq, "ACG\1T\1",
       ""},
      {"@r\nA\rC\n+\nIII\n", InputFormat::Fastq, "A\rC\1", ""},
      {"ab\r\n\r\ncd\r\r\ne\rf\r", InputFormat::Raw, "ab\1\1cd\r\1e\rf\1",
       "ab\r\1\r\1cd\r\r\1e\rf\r\1"},
  };
  TempFiles td;
  for (const Case& c : cases) {
    const std::string path = td.file(c.content);
    Loaded r = load_one(path, c.format);
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(r.text, c.options + '\0') << c.content;
    if (c.format == InputFormat::Fastq) continue;  // the five-argument form reads no FASTQ
    r = load({{path}, {"/dev/null"}}, c.format == InputFormat::Raw ? c.format : InputFormat::Fasta,
             LoadForm::FiveArgument);
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(r.text, c.five + '\0') << c.content;
  }
  // A line of more than one return between FASTQ records is no empty line.
  Loaded r = load_one(td.file("@r\nA\n+\nI\n\r\r\n@s\nA\n+\nI\n"), InputFormat::Fastq);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.msg.find("record 2: expected '@'"), std::string::npos) << r.msg;
  // Raw text whose marking blocks part a return from its newline.
  for (size_t at : {(size_t{1} << 20) - 1, size_t{1} << 20}) {
    std::string big(at, 'x');
    big[at - 1] = '\r';
    big += "\nyz\r\n";
    r = load_one(td.file(big), InputFormat::Raw);
    ASSERT_TRUE(r.ok) << r.msg;
    EXPECT_EQ(r.text, big.substr(0, at - 1) + "\1yz\1" + '\0') << at;
  }
}

// A FASTQ file gives the strings of its FASTA conversion.
TEST(DatabaseLoader, FastqEqualsItsFastaConversion) {
  const std::string fq =
      "@r1 x\nACGT\n+\nII@I\n@r2\nAC\nGT\nT\n+r2\n@@\n+++\n\n@r3\n+\n\n@r4\nA\r\n+\nI\r\n";
  const std::string fa = ">r1 x\nACGT\n>r2\nAC\nGT\nT\n>r3\n>r4\nA\r\n";
  TempFiles td;
  Loaded a = load_one(td.file(fq), InputFormat::Fastq),
         b = load_one(td.file(fa), InputFormat::Auto);
  ASSERT_TRUE(a.ok) << a.msg;
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.db_strings, b.db_strings);
  EXPECT_EQ(a.db_strings[0], 4);
}

TEST(DatabaseLoader, MalformedFastqRecords) {
  struct Case {
    std::string content;
    std::string why;
  };
  const Case cases[] = {
      {"@r1\nACGT\n+\nIIII\n@r2\nACG\n+\nII\n",
       "record 2: quality length 2 differs from sequence "
       "length 3"},
      {"@r\nAC\n+\nIII\n", "record 1: quality length 3 differs from sequence length 2"},
      {"@r\nACGT\n+\nII", "record 1: quality length 2 differs from sequence length 4"},
      {"@r\nACGT\n+\n", "record 1: quality length 0 differs from sequence length 4"},
      {"@r1\nACGT\n@r2\nA\n+\nI\n", "record 1: missing '+' line"},
      {"@r1\nA\n+\nI\n@r2\nACGT\n", "record 2: truncated record (no '+' line)"},
      {"@r1\nA\n+\nI\n@r2", "record 2: truncated record (no '+' line)"},
      {"@r1\nA\n+\nI\nr2\nA\n+\nI\n", "record 2: expected '@' at the start of a record"},
      {">a\nAC\n", "record 1: expected '@' at the start of a record"},
      {"@r\nA\1C\n+\nIII\n", "line 2: a string holds a byte of value 0 or 1"},
      {"@r\nAC\n+\nII\n@s\nG\nA" + std::string(1, '\0') + "\n+\nIII\n",
       "line 7: a string holds a byte of value 0 or 1"},
  };
  TempFiles td;
  for (const Case& c : cases) {
    const std::string path = td.file(c.content);
    Loaded r = load_one(path, InputFormat::Fastq);
    EXPECT_FALSE(r.ok) << c.content;
    EXPECT_EQ(r.msg, "strmine: " + path + ": " + c.why + "\n");
  }
}

// Each file of a database closes its own last line or record.
TEST(DatabaseLoader, SeveralFilesPerDatabase) {
  TempFiles td;
  const std::string a = td.file("ab"), b = td.file("cd\n"), e = td.file(""),
                    f = td.file(">x\nAC\n>y\nG"), g = td.file(gzip_member("z"));
  Loaded r = load({{a, e, b}, {f, f, g}}, InputFormat::Auto);
  ASSERT_TRUE(r.ok) << r.msg;
  EXPECT_EQ(r.text, std::string("ab\1cd\1AC\1G\1AC\1G\1z\1") + '\0');
  EXPECT_EQ(r.db_start, (std::vector<TextPos>{0, 6, 18}));
  EXPECT_EQ(r.db_strings, (std::vector<long long>{2, 5}));
  EXPECT_EQ(r.sample_start, (std::vector<TextPos>{0, 3, 3, 6, 11, 16, 18}));
  EXPECT_EQ(r.sample_db, (std::vector<int>{0, 0, 0, 1, 1, 1}));
}

TEST(DatabaseLoader, OptionsFormFailures) {
  TempFiles td;
  const std::string ok = td.file("a\n"), missing = td.path("missing"), missing2 = td.path("nope");
  Loaded r = load({{ok, missing}, {missing2}}, InputFormat::Auto);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, "strmine: cannot open " + missing +
                       ": No such file or directory\nstrmine: "
                       "cannot open " +
                       missing2 + ": No such file or directory\n");
  r = load({{ok}, {"/tmp"}}, InputFormat::Auto);
  EXPECT_EQ(r.msg, "strmine: cannot read /tmp: Is a directory\n");
  const std::string bad = td.file("x\n\1\n");
  r = load({{ok}, {bad}}, InputFormat::Raw);
  EXPECT_EQ(r.msg, "strmine: " + bad + ": line 2: a string holds a byte of value 0 or 1\n");
  PipeFeed p("a\n");
  r = load({{p.path()}, {ok, p.path()}}, InputFormat::Auto);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, "strmine: " + p.path() + " and " + p.path() +
                       " are the same pipe, which can be read only once\n");
}

// The five-argument form: both files opened first, then the type; the same pipe twice refused.
TEST(DatabaseLoader, FiveArgumentFormChecks) {
  TempFiles td;
  const std::string ok = td.file("a\n"), missing = td.path("missing");
  Loaded r = load({{ok}, {missing}}, InputFormat::Raw, LoadForm::FiveArgument, true);
  EXPECT_EQ(r.msg, "<--> Error: Could not open " + ok + " or " + missing + " !\n");
  r = load({{ok}, {ok}}, InputFormat::Raw, LoadForm::FiveArgument, true);
  EXPECT_EQ(r.msg, "Unknown format!\n");
  PipeFeed p(">a\nAC\n");
  r = load({{p.path()}, {p.path()}}, InputFormat::Fasta, LoadForm::FiveArgument);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, "<--> Error: " + p.path() + " and " + p.path() +
                       " are the same pipe, which can be read only once !\n");
  // FASTQ is never detected there: the type decides.
  r = load({{td.file("@r\nAC\n+\nII\n")}, {ok}}, InputFormat::Raw, LoadForm::FiveArgument);
  EXPECT_EQ(r.text, std::string("@r\1AC\1+\1II\1a\1") + '\0');
}

// A FASTA pipe whose header is over the size limit but whose text is tiny loads, streaming
// (the header is never held).
TEST(DatabaseLoader, HugeFastaHeaderThroughAPipe) {
  PipeFeed p([](int wr) {
    std::string chunk(1 << 20, 'h');
    chunk[0] = '>';
    for (int i = 0; i < 1100; ++i) {
      if (write(wr, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) return;
      chunk[0] = 'h';
    }
    const char tail[] = "\nACGT\n";
    if (write(wr, tail, 6) != 6) return;
  });
  Loaded r = load({{p.path()}, {"/dev/null"}}, InputFormat::Fasta, LoadForm::FiveArgument);
  ASSERT_TRUE(r.ok) << r.msg;
  EXPECT_EQ(r.text, std::string("ACGT\1") + '\0');
}

// A file whose size reports 0 is read to its end.
TEST(DatabaseLoader, FileWithoutSizeIsReadToTheEnd) {
  std::ifstream in("/proc/version");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string want = ss.str();
  ASSERT_FALSE(want.empty());
  if (want.back() != '\n') want += '\n';
  for (char& c : want) c = c == '\n' ? '\1' : c;
  Loaded r = load({{"/proc/version"}, {"/dev/null"}}, InputFormat::Raw, LoadForm::FiveArgument);
  ASSERT_TRUE(r.ok) << r.msg;
  EXPECT_EQ(r.text, want + '\0');
}

// Through the binary: compressed databases mine like plain ones, and an open failure names
// its reason on standard error while standard output keeps its message.
TEST(DatabaseLoader, BinaryReadsCompressedInputAndExplainsOpenFailures) {
  TempFiles td;
  std::ifstream in(STRMINE_EXAMPLES "/db1.fa");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string gz = td.file(gzip_members(ss.str(), 40, true));
  RunResult want =
      run_strmine({"2", STRMINE_EXAMPLES "/db1.fa", STRMINE_EXAMPLES "/db2.fa", "3", "1"});
  RunResult got = run_strmine({"2", gz, STRMINE_EXAMPLES "/db2.fa", "3", "1"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, want.out);
  ASSERT_FALSE(want.out.empty());
  const std::string missing = td.path("missing");
  RunResult r = run_strmine({"1", missing, gz, "1", "1"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "<--> Error: Could not open " + missing + " or " + gz +
                       " !\nFATAL ERROR IN SUFFIX ARRAY CONSTRUCTION\n");
  EXPECT_EQ(r.err, "strmine: cannot open " + missing + ": No such file or directory\n");
  const std::string bad = td.file(gzip_member("ab\n").substr(0, 15));
  r = run_strmine({"1", gz, bad, "1", "1"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "<--> Error: " + bad +
                       ": truncated gzip data !\nFATAL ERROR IN SUFFIX ARRAY "
                       "CONSTRUCTION\n");
}

// The binary under an address-space limit of 1 GiB, on one thread: the memory of the run.
[[maybe_unused]] RunResult run_within_a_gibibyte(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"prlimit", "--as=" + std::to_string(1 << 30), "/usr/bin/env",
                                "STRMINE_THREADS=1", STRMINE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_binary("/usr/bin/prlimit", argv);
}

// An endless stream is refused once its text passes the memory of the run instead of being
// read forever.
TEST(DatabaseLoader, EndlessStreamIsRefusedAtTheMemoryOfTheRun) {
#ifdef STRMINE_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime does not run under a limit of the address space";
#else
  const RunResult r = run_within_a_gibibyte({"1", "/dev/zero", "/dev/null", "1", "1"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            "<--> Error: Not enough memory for the database text !\nFATAL ERROR IN SUFFIX ARRAY "
            "CONSTRUCTION\n");
#endif
}

// A small compressed file whose content is far beyond the memory of the run (a decompression
// bomb) is refused as soon as its text passes it, not inflated to its end.
TEST(DatabaseLoader, CompressedFileIsRefusedAtTheMemoryOfTheRun) {
#ifdef STRMINE_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime does not run under a limit of the address space";
#else
  std::string block;
  while (block.size() < (1 << 20)) block += std::string(63, 'a') + "\n";
  const std::string frame = zstd_data(block);
  std::string bomb;
  for (int i = 0; i < 4096; ++i) bomb += frame;  // 4 GiB of text
  TempFiles td;
  const std::string path = td.file(bomb);
  const std::string other = td.file("a\n");
  RunResult r = run_within_a_gibibyte({"1", path, other, "1", "1"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            "<--> Error: Not enough memory for the database text !\nFATAL ERROR IN SUFFIX ARRAY "
            "CONSTRUCTION\n");
  r = run_within_a_gibibyte({"-f", "1", "inf", "-f", "0", "inf", path, other});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  // The text reaches the memory of the run (with its terminator and overshoot) and no more.
  EXPECT_EQ(r.err, "strmine: not enough memory for the database text (" + std::to_string(1 << 30) +
                       " bytes)\n");
#endif
}

// Shortages after the suffix array, in each form's words on standard error: the options form's
// lines all begin with "strmine: ".
TEST(DatabaseLoader, LateShortagesAreWordedByForm) {
  struct Case {
    const char* detail;
    LoadForm form;
    const char* err;
  } cases[] = {
      {"LCP array", LoadForm::Options, "strmine: not enough memory for the LCP array\n"},
      {"LCP array", LoadForm::FiveArgument, "Not enough memory for allocating lcp... exit\n"},
      {"mining run", LoadForm::Options, "strmine: not enough memory for the mining run\n"},
      {"mining run", LoadForm::FiveArgument, "Not enough memory for the mining run... exit\n"},
  };
  for (const Case& c : cases) {
    strmine::Error e;
    e.kind = strmine::ErrorKind::OutOfMemory;
    e.detail = c.detail;
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    report_failures({e}, c.form, {"a", "b"}, out, err, true);
    std::string got[2];
    FILE* f[2] = {out, err};
    for (int k = 0; k < 2; k++) {
      rewind(f[k]);
      for (int ch; (ch = fgetc(f[k])) != EOF;) got[k].push_back(static_cast<char>(ch));
      fclose(f[k]);
    }
    EXPECT_EQ(got[0], "") << c.detail;
    EXPECT_EQ(got[1], c.err) << c.detail;
  }
}

// A text that does not fit under an address-space limit: the reason, not a crash.
TEST(DatabaseLoader, OutOfMemoryIsReported) {
#ifdef STRMINE_SANITIZED
  GTEST_SKIP() << "address-space limits and sanitizer shadow memory do not mix";
#else
  TempFiles td;
  const std::string big = td.path("big");
  int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 400 << 20), 0);
  close(fd);
  for (LoadForm form : {LoadForm::FiveArgument, LoadForm::Options}) {
    FILE* msg = tmpfile();
    pid_t pid = fork();
    if (pid == 0) {
      long pages = 0;
      FILE* statm = fopen("/proc/self/statm", "r");
      if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(3);
      fclose(statm);
      struct rlimit lim;
      lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(pages) * 4096 + (150 << 20);
      setrlimit(RLIMIT_AS, &lim);
      std::vector<DatabaseSpec> dbs(2);
      dbs[0].files.push_back({big, big});
      dbs[1].files.push_back({"/dev/null", "/dev/null"});
      DatabaseText text;
      std::vector<LoadError> errors;
      bool ok = load_databases(dbs, InputFormat::Raw, form, 575, 1, &text, &errors);
      report(errors, form, {{big}, {"/dev/null"}}, msg);
      fflush(msg);
      _exit(ok ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    rewind(msg);
    char line[256] = "";
    if (!fgets(line, sizeof line, msg)) line[0] = 0;
    fclose(msg);
    if (form == LoadForm::FiveArgument) {
      EXPECT_STREQ(line, "<--> Error: Not enough memory for the database text !\n");
    } else {
      const std::string prefix = "strmine: not enough memory for the database text (";
      EXPECT_EQ(std::string(line).substr(0, prefix.size()), prefix);
    }
  }
#endif
}

}  // namespace
