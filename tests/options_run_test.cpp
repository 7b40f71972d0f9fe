// Runs of the options form through the binary: the same bytes as the five-argument form for the
// same question, per-file counting over one-record files equal to per-record counting, CRLF
// files equal to their LF files, and the same output for every thread count on inputs large
// enough that every stage splits (long repeats and least counts among them).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "run_binary.h"
#include "temp_dir.h"

namespace {

std::string random_string(std::mt19937& rng, size_t max_len, int sigma) {
  std::string s(rng() % (max_len + 1), 'a');
  for (char& c : s) c = static_cast<char>('a' + rng() % static_cast<unsigned>(sigma));
  return s;
}

std::string raw(const std::vector<std::string>& strings) {
  std::string s;
  for (const std::string& x : strings) s += x + "\n";
  return s;
}

std::string fasta(const std::vector<std::string>& strings) {
  std::string s;
  for (size_t i = 0; i < strings.size(); ++i)
    s += ">r" + std::to_string(i) + "\n" + strings[i] + "\n";
  return s;
}

TEST(OptionsRun, SameBytesAsTheFiveArgumentForm) {
  std::mt19937 rng(17);
  TempDir dir;
  for (int iter = 0; iter < 40; ++iter) {
    const int sigma = 1 + iter % 4;
    std::vector<std::string> a(1 + rng() % 8), b(rng() % 8);
    for (std::string& s : a) s = random_string(rng, 30, sigma);
    for (std::string& s : b) s = random_string(rng, 30, sigma);
    const bool use_fasta = iter % 2 == 1;
    const std::string f1 = dir.write("a" + std::to_string(iter), use_fasta ? fasta(a) : raw(a));
    const std::string f2 = dir.write("b" + std::to_string(iter), use_fasta ? fasta(b) : raw(b));
    const std::string min = std::to_string(1 + rng() % 3), max = std::to_string(1 + rng() % 3);
    const RunResult five = run_strmine({use_fasta ? "2" : "1", f1, f2, min, max});
    const RunResult opts = run_strmine({"-f", min, "inf", "-f", "0", max, f1, f2});
    ASSERT_EQ(five.status, 0);
    EXPECT_EQ(opts.status, 0);
    EXPECT_EQ(opts.out, five.out) << "case " << iter;
  }
}

// Every file holding one record: counting files is counting records.
TEST(OptionsRun, PerFileOverOneRecordFilesEqualsPerRecord) {
  std::mt19937 rng(23);
  TempDir dir;
  for (int iter = 0; iter < 12; ++iter) {
    std::string db_args[2];
    std::vector<std::string> whole[2];
    for (int d = 0; d < 2; ++d) {
      const size_t records = 1 + rng() % 6;
      for (size_t r = 0; r < records; ++r) {
        whole[d].push_back(random_string(rng, 25, 2 + iter % 2));
        const std::string f = dir.write(
            "s" + std::to_string(iter) + "_" + std::to_string(d) + "_" + std::to_string(r) + ".fa",
            fasta({whole[d].back()}));
        db_args[d] += (r ? "," : "") + f;
      }
    }
    const std::string one1 = dir.write("w1_" + std::to_string(iter) + ".fa", fasta(whole[0]));
    const std::string one2 = dir.write("w2_" + std::to_string(iter) + ".fa", fasta(whole[1]));
    const std::vector<std::string> preds = {"-c", "-f", "2", "inf", "-f", "0", "1"};
    std::vector<std::string> per_file = preds, per_record = preds;
    per_file.insert(per_file.end(), {"--per-file", db_args[0], db_args[1]});
    per_record.insert(per_record.end(), {one1, one2});
    const RunResult a = run_strmine(per_file), b = run_strmine(per_record);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(a.out, b.out) << "case " << iter;
  }
}

// A file with CRLF line ends gives the output of its LF file, byte for byte, in both forms:
// FASTA and FASTQ always, raw text in the options form.
TEST(OptionsRun, CrlfFilesGiveTheOutputOfTheirLfFiles) {
  std::mt19937 rng(31);
  TempDir dir;
  const auto crlf = [](const std::string& lf) {
    std::string s;
    for (char c : lf) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return s;
  };
  // Records wrapped at random widths; FASTQ with a quality line per sequence line.
  const auto records = [&](const std::vector<std::string>& seqs, bool fastq) {
    std::string s;
    for (size_t i = 0; i < seqs.size(); ++i) {
      s += (fastq ? "@r" : ">r") + std::to_string(i) + "\n";
      std::string qual;
      const size_t width = 1 + rng() % 40;
      for (size_t p = 0; p < seqs[i].size(); p += width) {
        s += seqs[i].substr(p, width) + "\n";
        qual += std::string(std::min(width, seqs[i].size() - p), 'I') + "\n";
      }
      if (fastq) s += (seqs[i].empty() ? "+\n\n" : "+\n" + qual);
    }
    return s;
  };
  for (int iter = 0; iter < 12; ++iter) {
    std::vector<std::string> seqs[2];
    for (auto& db : seqs) {
      db.resize(1 + rng() % 8);
      for (std::string& x : db) x = random_string(rng, 120, 4);
    }
    const int kind = iter % 3;  // 0 FASTA, 1 FASTQ, 2 raw
    std::string lf[2], files_lf[2], files_crlf[2];
    for (int d = 0; d < 2; ++d) {
      lf[d] = kind == 2 ? raw(seqs[d]) : records(seqs[d], kind == 1);
      const std::string name = std::to_string(iter) + "_" + std::to_string(d);
      files_lf[d] = dir.write("lf" + name, lf[d]);
      files_crlf[d] = dir.write("crlf" + name, crlf(lf[d]));
    }
    const std::vector<std::string> preds = {"-c", "-f", "1", "inf", "-f", "0", "1"};
    std::vector<std::string> a = preds, b = preds;
    a.insert(a.end(), {files_lf[0], files_lf[1]});
    b.insert(b.end(), {files_crlf[0], files_crlf[1]});
    const RunResult ra = run_strmine(a), rb = run_strmine(b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0);
    EXPECT_FALSE(ra.out.empty());
    EXPECT_EQ(rb.out, ra.out) << "case " << iter;
    if (kind == 0) {
      const RunResult fa = run_strmine({"2", files_lf[0], files_lf[1], "1", "1"});
      const RunResult fb = run_strmine({"2", files_crlf[0], files_crlf[1], "1", "1"});
      ASSERT_EQ(fa.status, 0);
      EXPECT_EQ(fb.status, 0);
      EXPECT_FALSE(fa.out.empty());
      EXPECT_EQ(fb.out, fa.out) << "case " << iter;
    }
  }
}

// Both strands take bases only: another byte is refused with its place, unless --dna makes it
// end the string; the README's example; a reverse palindrome's occurrences once per position.
TEST(OptionsRun, BothStrandsOnTheCommandLine) {
  TempDir dir;
  const std::string a = dir.write("a.fa", ">x\nACGTTA\n");
  const std::string b = dir.write("b.fa", ">y\nTAACG\n");
  const std::string gap = dir.write("gap.fa", ">x\nACGT\n>y\nacNNgt\n");
  const std::string raw = dir.write("raw.txt", "ACGT\nAC-GT\n");
  // ACGT and CG occur once each, each on both strands at one position.
  const std::string pal = dir.write("pal.txt", "TTACGTTT\n");
  const std::string other = dir.write("other.txt", "GGG\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const std::string no_complement =
      ", which has no complement; --both-strands takes A, C, G and T (with --dna other bytes end "
      "strings)\n";
  const std::vector<Case> cases = {
      {{"--both-strands", "-c", "-f", "1", "inf", "-f", "1", "inf", "--min-length", "3", a, b},
       0,
       "AAC\t1\t1\nAACG\t1\t1\nACG\t1\t1\nCGTTA\t1\t1\nGTTA\t1\t1\nTAA\t1\t1\n",
       ""},
      {{"--both-strands", gap, b},
       255,
       "",
       "strmine: " + gap + ": record 2 holds the byte 'N'" + no_complement},
      {{"--both-strands", "--format", "raw", raw, b},
       255,
       "",
       "strmine: " + raw + ": line 2 holds the byte '-'" + no_complement},
      {{"--both-strands", "--dna", "-c", "--min-length", "2", gap, b},
       0,
       "AA\t0\t1\nAAC\t0\t1\nAACG\t0\t1\nACGT\t1\t0\nACG\t1\t1\nAC\t2\t1\nCGTTA\t0\t1\nCG\t1\t1\n"
       "GTTA\t0\t1\nTAA\t0\t1\nTA\t0\t1\n",
       ""},
      {{"--both-strands", "--min-count", "2", "-c", "-f", "1", "inf", "-f", "0", "inf", pal, other},
       0,
       "AA\t1\t0\nAC\t1\t0\nACG\t1\t0\nA\t1\t0\nC\t1\t1\n",
       ""},
      {{"--ignore-case", "-c", "--min-length", "4", "--max-length", "4", gap, b},
       0,
       "aacg\t0\t1\nacgt\t1\t0\nacnn\t1\t0\ncnng\t1\t0\nnngt\t1\t0\ntaac\t0\t1\n",
       ""},
  };
  for (const Case& c : cases) {
    const RunResult r = run_strmine(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1];
  }
}

// Inputs of about a megabyte of each kind: the whole run with 1, 2, 3 and all threads, and
// with --threads over STRMINE_THREADS.
TEST(OptionsRun, OutputDoesNotDependOnThreads) {
  std::mt19937 rng(29);
  TempDir dir;
  struct Input {
    const char* name;
    std::vector<std::string> a, b;
    std::vector<std::string> predicates;
  };
  std::vector<Input> inputs;
  {  // DNA-like with repeats: records holding mutated copies of earlier stretches
    Input in{"dna", {}, {}, {"-f", "20", "inf", "-f", "0", "3", "--max-length", "40"}};
    std::string history = random_string(rng, 5000, 4);
    for (int r = 0; r < 400; ++r) {
      std::string s;
      while (s.size() < 1500) {
        if (rng() % 2) {
          const size_t at = rng() % (history.size() - 300);
          std::string copy = history.substr(at, 300);
          copy[rng() % copy.size()] = 'c';
          s += copy;
        } else {
          s += random_string(rng, 200, 4);
        }
      }
      (r % 3 ? in.a : in.b).push_back(s);
      if (history.size() < 200000) history += s;
    }
    inputs.push_back(in);
  }
  {  // the same, a record counting only where it holds a string at least twice
    Input in = inputs[0];
    in.name = "dna-twice";
    in.predicates = {"-c", "--min-count", "2",   "-f",           "3", "inf",
                     "-f", "0",           "inf", "--max-length", "30"};
    inputs.push_back(in);
  }
  {  // runs of one byte and periodic strings: LCP values of more than one and two bytes
    Input in{"runs", {}, {}, {"-m", "-c", "-f", "1", "inf", "-f", "0", "inf"}};
    std::string periodic;
    while (periodic.size() < 5000) periodic += "abcab";
    in.a = {std::string(300, 'a') + "b", periodic, "ab"};
    for (int r = 0; r < 200; ++r)
      in.b.push_back(std::string(250 + r * 7, 'a') + periodic.substr(r));
    inputs.push_back(in);
  }
  {  // a run of one byte longer than two-byte LCP values reach; every a^k is maximal there, so
     // only the longest are asked for (the whole answer would be gigabytes)
    Input in{"long run",
             {std::string(70000, 'a'), "ab"},
             {std::string(66000, 'a')},
             {"-m", "-c", "-f", "1", "inf", "-f", "0", "inf", "--min-length", "65900"}};
    inputs.push_back(in);
  }
  {  // text-like: words
    Input in{"text", {}, {}, {"-c", "-f", "30", "inf", "-f", "0", "10"}};
    // A phrase planted in database 1 only.
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) words.push_back(random_string(rng, 8, 26) + "x");
    for (int l = 0; l < 30000; ++l) {
      std::string s;
      for (int w = 0; w < 6; ++w) s += words[rng() % words.size() % (1 + rng() % 300)] + " ";
      if (l % 2 && rng() % 20 == 0) s += "planted phrase";
      (l % 2 ? in.a : in.b).push_back(s);
    }
    inputs.push_back(in);
  }
  {  // highly repetitive: copies of one block
    Input in{"repetitive", {}, {}, {"-m", "-f", "2", "inf", "-f", "0", "inf"}};
    const std::string block = random_string(rng, 700, 3);
    for (int r = 0; r < 1200; ++r) (r % 4 ? in.a : in.b).push_back(block + block.substr(0, r % 50));
    inputs.push_back(in);
  }
  {  // many tiny strings
    Input in{"tiny", {}, {}, {"-c", "-f", "1", "inf", "-f", "0", "inf"}};
    for (int r = 0; r < 200000; ++r) (r % 2 ? in.a : in.b).push_back(random_string(rng, 4, 3));
    inputs.push_back(in);
  }
  {  // one huge string against a few
    Input in{"huge",
             {random_string(rng, 0, 4)},
             {},
             {"-f", "1", "inf", "-f", "0", "0", "--min-length", "12", "--max-length", "14"}};
    in.a[0] = random_string(rng, 0, 4);
    while (in.a[0].size() < 1200000) in.a[0] += random_string(rng, 1000, 4);
    for (int r = 0; r < 5; ++r) in.b.push_back(in.a[0].substr(rng() % 1000000, 100000));
    inputs.push_back(in);
  }
  for (const Input& in : inputs) {
    const std::string f1 = dir.write(std::string(in.name) + ".1", raw(in.a));
    const std::string f2 = dir.write(std::string(in.name) + ".2", raw(in.b));
    std::vector<std::string> args = in.predicates;
    args.insert(args.end(), {f1, f2});
    unsetenv("STRMINE_THREADS");
    const RunResult all = run_strmine(args);
    ASSERT_EQ(all.status, 0) << in.name << ": " << all.err;
    EXPECT_FALSE(all.out.empty()) << in.name;
    for (const char* threads : {"1", "2", "3"}) {
      setenv("STRMINE_THREADS", threads, 1);
      const RunResult r = run_strmine(args);
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.out == all.out) << in.name << " with " << threads << " threads";
    }
    setenv("STRMINE_THREADS", "1", 1);
    std::vector<std::string> two = {"-t", "2"};
    two.insert(two.end(), args.begin(), args.end());
    const RunResult r = run_strmine(two);
    EXPECT_TRUE(r.out == all.out) << in.name << " with --threads 2";
    unsetenv("STRMINE_THREADS");
  }
}

}  // namespace
