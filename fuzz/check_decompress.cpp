// The input reader on compressed and plain files: the content of an intact stream is exactly
// the bytes that were compressed; a damaged one reads as some content or fails cleanly.

#include <string>
#include <vector>

#include "InputReader.h"
#include "checks.h"
#include "compress.h"
#include "fuzz_util.h"

namespace {

// Most content read from one file: a small damaged stream may declare a huge one.
const size_t kMaxContent = 16 << 20;

}  // namespace

// Control bytes: the mode (bit 7: the rest of the input is the file itself; else bits 0-2 pick
// the codec, none/gzip/bzip2/xz/zstd, and bit 3 makes two members), the damage (0-3: none,
// truncation, a changed byte, appended bytes) and its position (two bytes).
int check_decompress(const uint8_t* data, size_t size) {
  const FuzzInput in = split_input(data, size, 4);
  const bool as_is = in.control[0] & 0x80;
  const int codec = (in.control[0] & 7) % 5;
  const bool two_members = in.control[0] & 8;
  const int damage = in.control[1] % 4;
  const size_t where = in.control[2] | (in.control[3] << 8);

  // Everything after the control bytes is content; the split marker is not special here.
  const std::string plain(reinterpret_cast<const char*>(data) + std::min<size_t>(size, 4),
                          size - std::min<size_t>(size, 4));
  std::string file, expected = plain;
  size_t first_member = 0;
  if (as_is) {
    file = plain;
  } else {
    file = compress(codec, plain);
    first_member = file.size();
    if (two_members) {
      file += compress(codec, plain.substr(0, plain.size() / 2));
      expected += plain.substr(0, plain.size() / 2);
    }
  }
  bool intact = as_is || damage == 0 || file.empty();
  if (!intact) {
    const size_t p = where % file.size();
    // Cut at the start or after the first member: a complete file of fewer members.
    if (damage == 1 && (p == 0 || p == first_member)) {
      intact = true;
      expected = p == 0 ? "" : plain;
    }
    if (damage == 1) file.resize(p);
    if (damage == 2) file[p] = static_cast<char>(file[p] ^ (1 + in.control[3] % 255));
    if (damage == 3) file.insert(p, 1, static_cast<char>(in.control[2]));
  }
  const std::string setting =
      std::string(as_is ? "file as is" : "codec ") + (as_is ? "" : std::to_string(codec)) +
      (two_members ? ", two members" : "") + ", damage " + std::to_string(damage) + ": ";
  auto fail = [&](const std::string& what) {
    return fuzz_failure("decompress", setting + what, data, size);
  };

  const std::string path = write_temp_file("input", file);
  InputReader r;
  if (!r.open(path.c_str())) return fail("cannot open: " + r.error());
  const int first = r.first_content_byte();
  std::string content;
  std::vector<unsigned char> buf(1 + where % 70000);  // reads of varying sizes
  long long n = 0;
  while (content.size() < kMaxContent && (n = r.read(buf.data(), buf.size())) > 0) {
    content.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
  }
  if (n < 0 && r.error().empty()) return fail("a failed read without a reason");
  if (n > 0) return 0;  // the content limit was reached
  if (n == 0) {
    size_t k = 0;
    while (k < content.size() && (content[k] == '\n' || content[k] == '\r')) ++k;
    const int want = k < content.size() ? static_cast<unsigned char>(content[k]) : -1;
    if (first != want) {
      return fail("first content byte " + std::to_string(first) + ", the content's is " +
                  std::to_string(want));
    }
  }
  if (r.unsupported_format()) {
    if (!unsupported_compression_magic(file)) return fail("refused as " + r.error());
    if (n >= 0) return fail("an unsupported compression was read");
  } else if (r.codec() == InputReader::Codec::None) {
    // Not compressed (or the magic number is damaged): the bytes as they are, less a
    // byte-order mark at the start. Uncompressed bytes that happen to begin with a magic
    // number are read as that stream instead.
    if (n < 0) return fail("a plain file fails: " + r.error());
    const bool bom = file.compare(0, 3, "\xef\xbb\xbf") == 0;
    if (content != (bom ? file.substr(3) : file)) return fail("a plain file reads differently");
  } else if (intact && !as_is && codec != 0) {
    if (expected.compare(0, 3, "\xef\xbb\xbf") == 0) expected.erase(0, 3);
    if (n < 0) return fail("an intact stream fails: " + r.error());
    if (content != expected) {
      return fail("an intact stream reads as " + std::to_string(content.size()) +
                  " bytes, expected " + std::to_string(expected.size()));
    }
  } else if (!intact && !as_is && codec != 0 && damage == 1 && n == 0) {
    // (Plain bytes cut short may be a complete stream of the codec whose magic number they
    // begin with, such as an empty zstd skippable frame: read as it is, not checked here.)
    return fail("a truncated stream reads as " + std::to_string(content.size()) +
                " bytes without an error");
  }
  return 0;
}
