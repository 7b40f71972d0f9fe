// The loader against a reference parse of the same bytes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>

#include "ParallelFor.h"
#include "SAfor2DBnaive.h"
#include "checks.h"
#include "compress.h"
#include "fuzz_util.h"
#include "loader_test_util.h"
#include "reference.h"

namespace {

// Keeps a copy of the text it is asked to index and returns the identity permutation.
class RecordingSA : public ConstructSA {
 public:
  // What construct was given, terminator included; compared with the reference text at the end.
  std::string text;
  // Must be 0 after a refusal and 1 after a valid load.
  int calls = 0;
  // The check looks at what the loader passes in, not at suffix order, so sorting is left out. The
  // array comes from malloc and goes to the caller; it is null if the allocation fails. A caller
  // that asks for an inverse gets null.
  int* construct(unsigned char* t, int length, int** inverse) override {
    ++calls;
    text.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(length));
    int* sa = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(length)));
    if (sa) std::iota(sa, sa + length, 0);
    if (inverse) *inverse = nullptr;
    return sa;
  }
};

}  // namespace

// Loads two databases through SAfor2DBnaive and compares its fields, text and index method with
// the reference parse. Returns 0 on agreement, else the result of fuzz_failure.
int check_loader(const uint8_t* data, size_t size) {
  const FuzzInput in = split_input(data, size, 1);
  const int format = (in.control[0] & 1) ? 2 : 1;
  const ParsedDatabase ref1 = parse_database(in.db1, format, false);
  const ParsedDatabase ref2 = parse_database(in.db2, format, false);
  // One malformed database is enough for the whole load to be refused.
  const bool refused = ref1.refused || ref2.refused;
  // Bytes that begin like a compressed stream are decompressed: no reference for those.
  const bool compressed = has_compression_magic(in.db1) || has_compression_magic(in.db2);
  // Bits 3 and 4 of the control byte give the thread count, 1 to 4.
  const int threads = 1 + ((in.control[0] >> 3) & 3);
  // Bits 1 and 2 feed database 1 and database 2 through a pipe.
  std::unique_ptr<PipeFeed> pipe1, pipe2;
  // The pipes are owned at function scope because the constructor below reads from their paths.
  if (in.control[0] & 2) pipe1 = std::make_unique<PipeFeed>(in.db1);
  if (in.control[0] & 4) pipe2 = std::make_unique<PipeFeed>(in.db2);
  const std::string f1 = pipe1 ? pipe1->path() : write_database(1, in.db1);
  const std::string f2 = pipe2 ? pipe2->path() : write_database(2, in.db2);
  auto fail = [&](const std::string& what) { return fuzz_failure("loader", what, data, size); };

  // Taken once the pipes exist, so that their descriptors do not count as leaks.
  const std::vector<int> fds_before = open_fds();
  RecordingSA constr;
  std::string out;
  SAfor2DBnaive* db;
  {
    // The loader's messages go to standard output. The capture ends with this block, before any
    // failure is reported.
    StdoutCapture capture;
    db = new SAfor2DBnaive(const_cast<char*>(f1.c_str()), const_cast<char*>(f2.c_str()), format,
                           &constr, threads);
    out = capture.finish();
  }
  // Failures are collected here instead of returned at once, so that every outcome reaches the
  // delete below.
  std::string problem;
  if (fd_leaked(fds_before, open_fds())) {
    problem = "a file descriptor was left open";
  } else if (compressed) {
    // Without a reference either outcome is accepted, except a refusal that prints nothing.
    if (!db->SA && out.empty()) problem = "refused without a message";
  } else if (refused) {
    // A refusal has to come before the suffix array is built, hence the call count.
    if (db->SA || constr.calls != 0) {
      problem = "a string with a byte 0 or 1 was accepted";
    } else if (out.empty()) {
      problem = "refused without a message";
    }
  } else if (!db->SA) {
    problem = "refused a valid input: " + escape(out);
  } else {
    const std::string text = database_text(ref1, ref2);
    // The reference text includes the terminator, which length leaves out. Strings "ab" and "c"
    // give ab, 1, c, 1 and the terminator: length 5, middle 3, anz 2.
    const int length = static_cast<int>(text.size()) - 1;
    const int anz1 = static_cast<int>(ref1.strings.size());
    const int anz2 = static_cast<int>(ref2.strings.size());
    int middle = 0;
    // The extra 1 is the separator after each string, so middle is where database 2 begins.
    for (const std::string& s : ref1.strings) middle += static_cast<int>(s.size()) + 1;
    if (!out.empty()) {
      problem = "a message for a valid input: " + escape(out);
    } else if (db->length != length || db->anz1 != anz1 || db->anz2 != anz2 ||
               db->anz != anz1 + anz2 || db->middle != middle) {
      problem = "length/anz1/anz2/anz/middle " + std::to_string(db->length) + "/" +
                std::to_string(db->anz1) + "/" + std::to_string(db->anz2) + "/" +
                std::to_string(db->anz) + "/" + std::to_string(db->middle) + ", expected " +
                std::to_string(length) + "/" + std::to_string(anz1) + "/" + std::to_string(anz2) +
                "/" + std::to_string(anz1 + anz2) + "/" + std::to_string(middle);
    } else if (std::string(reinterpret_cast<char*>(db->t), text.size()) != text) {
      // Reached only once length is known to match, since the comparison reads length + 1 bytes of
      // t.
      problem = "text \"" + escape(std::string(reinterpret_cast<char*>(db->t), text.size())) +
                "\", expected \"" + escape(text) + "\"";
    } else if (constr.calls != 1 || constr.text != text) {
      problem = "the suffix-array constructor was not given the text with its terminator";
    } else {
      // String numbers run on from database 1 into database 2. For ab, 1, c, 1 the expected values
      // are 0, 0, 0, 1, 1.
      int j = 0;
      for (int p = 0; p < length && problem.empty(); ++p) {
        if (db->index(p) != j) {
          problem = "index(" + std::to_string(p) + ") = " + std::to_string(db->index(p)) +
                    ", expected " + std::to_string(j);
        }
        // Advances after the comparison, because a separator belongs to the string it ends.
        if (text[static_cast<size_t>(p)] == '\1') ++j;
      }
    }
  }
  delete db;
  return problem.empty() ? 0 : fail(problem);
}
