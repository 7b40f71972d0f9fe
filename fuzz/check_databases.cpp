// The loader of the options form over several files per database, each plain or compressed,
// in every format, against the reference parse of each file.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseLoader.h"
#include "MiningOptions.h"
#include "ParallelFor.h"
#include "RunMessages.h"
#include "checks.h"
#include "compress.h"
#include "fuzz_util.h"
#include "loader_test_util.h"
#include "reference.h"

namespace {

// Count of bytes past the text's terminator that the loader is asked to provide. The comparison
// below reads them too and expects zeros, 1 + 7 = 8 in all.
const int kOvershoot = 7;

// The input's files: the bytes after the control bytes cut at every kDatabaseSplit, at most 4.
std::vector<std::string> files_of(const uint8_t* data, size_t size, size_t skip) {
  // Once three files are cut off, the remainder becomes the fourth whole, with whatever split
  // markers it still holds. Empty input gives one empty file, and a marker at the very end gives
  // an empty last file, so the result has one to four entries.
  std::vector<std::string> files;
  std::string rest(reinterpret_cast<const char*>(data) + skip, size - skip);
  const std::string split(kDatabaseSplit, 2);
  for (;;) {
    const size_t cut = files.size() < 3 ? rest.find(split) : std::string::npos;
    files.push_back(rest.substr(0, cut));
    if (cut == std::string::npos) break;
    rest = rest.substr(cut + 2);
  }
  return files;
}

template <typename T>
std::string join(const std::vector<T>& v) {
  std::string s;
  for (const T& x : v) s += std::to_string(x) + ",";
  return s;
}

}  // namespace

// Builds the same input twice, as files or pipes for load_databases and as a reference parse of
// the uncompressed bytes, then compares the outcome in stages: leaked descriptors, refusals, text,
// tables. Returns 0 when they agree, else the result of fuzz_failure.
int check_databases(const uint8_t* data, size_t size) {
  const size_t kControl = 2;
  const uint8_t c0 = size > 0 ? data[0] : 0, c1 = size > 1 ? data[1] : 0;
  // The order matters: the index is also passed to parse_database as its format number, so
  // reordering would compare different formats.
  static const InputFormat kFormats[4] = {InputFormat::Auto, InputFormat::Raw, InputFormat::Fasta,
                                          InputFormat::Fastq};
  const int format = c0 & 3;
  // The skip is capped at the input size, so an input of one byte yields one empty file instead of
  // reading past its end.
  const std::vector<std::string> plain = files_of(data, size, std::min(size, kControl));
  // Database 1 takes the first half of the files (at least one), database 2 the rest; with a
  // single file database 2 gets an empty one.
  std::vector<std::string> contents = plain;
  if (contents.size() == 1) contents.emplace_back();
  // Rounds down: three files put one in database 1 and two in database 2.
  const size_t in_db1 = contents.size() / 2;

  const int threads = 1 + ((c0 >> 4) & 3);  // bits 4 and 5: 1 to 4 threads
  std::vector<DatabaseSpec> dbs(2);
  // Bit 2 of the first control byte feeds the first file through a pipe, bit 3 the last one.
  std::vector<std::unique_ptr<PipeFeed>> pipes;
  std::string setting = "format " + std::to_string(format) + ", files";
  std::vector<ParsedDatabase> ref;
  std::vector<int> codecs;
  for (size_t i = 0; i < contents.size(); ++i) {
    static const int kCodecs[4] = {0, 1, 3, 4};  // none, gzip, xz, zstd
    // Two bits of c1 per file, lowest first, which is enough for four files. With c1 = 0x1B the
    // files get zstd, xz, gzip and none.
    const int codec = kCodecs[(c1 >> (2 * i)) & 3];
    codecs.push_back(codec);
    const std::string name = "file" + std::to_string(i);
    const bool piped = (i == 0 && (c0 & 4)) || (i + 1 == contents.size() && (c0 & 8));
    std::string path;
    if (piped) {
      // Held in the vector so that each pipe outlives the load that reads from it.
      pipes.push_back(std::make_unique<PipeFeed>(compress(codec, contents[i])));
      path = pipes.back()->path();
    } else {
      path = write_temp_file(name, compress(codec, contents[i]));
    }
    dbs[i < in_db1 ? 0 : 1].files.push_back(InputFile{path, name});
    ref.push_back(parse_database(contents[i], format, true));
    setting += " \"" + escape(contents[i]) + "\" (codec " + std::to_string(codec) +
               (piped ? ", piped)" : ")");
  }
  auto fail = [&](const std::string& what) {
    return fuzz_failure("databases", setting + ": " + what, data, size);
  };
  bool refused = false, compressed = false;
  for (const ParsedDatabase& r : ref) refused |= r.refused;
  // Plain content that begins like a compressed stream is decompressed: no reference then.
  for (size_t i = 0; i < contents.size(); ++i) {
    // A file compressed above is not counted even if its content begins with a magic number,
    // because just the outer layer is expected to be undone.
    compressed |= codecs[i] == 0 && has_compression_magic(contents[i]);
  }

  // Taken after the pipes are set up, so that descriptors they hold are not mistaken for ones the
  // loader left open.
  const std::vector<int> fds_before = open_fds();
  char* msg = nullptr;
  size_t msg_len = 0;
  FILE* messages = open_memstream(&msg, &msg_len);
  DatabaseText text;
  std::vector<LoadError> errors;
  const bool ok =
      load_databases(dbs, kFormats[format], LoadForm::Options, kOvershoot, threads, &text, &errors);
  // Both streams are the same memory stream, so the message is caught whichever one it goes to.
  report_failures(errors, LoadForm::Options, {}, messages, messages);
  // The stream's buffer and length are valid only after a flush or close. Closing also removes its
  // descriptor, if it has one, before the leak check.
  fclose(messages);
  const std::string message(msg, msg_len);
  free(msg);
  // Comes before the outcomes are told apart, so refused loads are checked for leaks as well.
  if (fd_leaked(fds_before, open_fds())) return fail("a file descriptor was left open");
  if (compressed) return ok || !message.empty() ? 0 : fail("refused without a message");
  // One malformed file must refuse the whole load, with a message and a null text.
  if (refused) {
    if (ok) return fail("an input with a malformed file was accepted");
    if (message.empty()) return fail("refused without a message");
    if (text.t) return fail("a refusal left a text");
    return 0;
  }
  if (!ok) return fail("refused a valid input: " + escape(message));

  // The expected text and tables, file by file.
  std::string t;
  // Both start tables end with the total length. For one string "ab" in database 1 and one "c" in
  // database 2 the text is ab, 1, c, 1, and both tables are 0, 3, 5.
  std::vector<TextPos> db_start{0}, sample_start;
  std::vector<int> sample_db;
  std::vector<long long> db_strings(2, 0), sample_strings;
  for (size_t i = 0; i < ref.size(); ++i) {
    const int db = i < in_db1 ? 0 : 1;
    // Runs once, at the first file of database 2, before that file's strings are appended.
    if (db == 1 && i == in_db1) db_start.push_back(static_cast<int>(t.size()));
    sample_start.push_back(static_cast<int>(t.size()));
    sample_db.push_back(db);
    sample_strings.push_back(static_cast<long long>(ref[i].strings.size()));
    db_strings[static_cast<size_t>(db)] += static_cast<long long>(ref[i].strings.size());
    for (const std::string& s : ref[i].strings) t += s + '\1';
  }
  db_start.push_back(static_cast<int>(t.size()));
  sample_start.push_back(static_cast<int>(t.size()));
  // The length is given explicitly because the text ends in zero bytes. A null text becomes an
  // empty string, which cannot match the expected eight zeros or more, so it is reported as a
  // failure.
  const std::string got = text.t ? std::string(reinterpret_cast<char*>(text.t),
                                               static_cast<size_t>(text.length) + 1 + kOvershoot)
                                 : std::string();
  if (got != t + std::string(1 + kOvershoot, '\0')) {
    return fail("text \"" + escape(got) + "\", expected \"" + escape(t) + "\" and zeros");
  }
  if (text.db_start != db_start || text.db_strings != db_strings ||
      text.sample_start != sample_start || text.sample_db != sample_db ||
      text.sample_strings != sample_strings) {
    return fail("db_start " + join(text.db_start) + " db_strings " + join(text.db_strings) +
                " sample_start " + join(text.sample_start) + " sample_db " + join(text.sample_db) +
                " sample_strings " + join(text.sample_strings) + "; expected " + join(db_start) +
                " " + join(db_strings) + " " + join(sample_start) + " " + join(sample_db) + " " +
                join(sample_strings));
  }
  return 0;
}
