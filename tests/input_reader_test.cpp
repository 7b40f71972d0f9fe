// The decompressing reader: every codec read back through output rooms of many sizes, the
// peek at the first content byte, the bytes consumed, and open failures.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "InputReader.h"
#include "loader_test_util.h"

namespace {

// One encoding of a text: data holds the raw bytes of the packed file, codec is what the reader
// has to report for them, and name only labels a failed check.
struct Packed {
  const char* name;
  InputReader::Codec codec;
  std::string data;
};

std::vector<Packed> packings(const std::string& s) {
  // head(k) and tail(k) always join to s. The size is clamped because substr throws when it starts
  // past the end: for "x", head(9) is "x" and tail(9) is empty, so the second frame is packed from
  // an empty string.
  auto head = [&](size_t k) { return s.substr(0, std::min(k, s.size())); };
  auto tail = [&](size_t k) { return s.substr(std::min(k, s.size())); };
  return {
      {"plain", InputReader::Codec::None, s},
      {"gzip", InputReader::Codec::Gzip, gzip_member(s)},
      {"gzip members", InputReader::Codec::Gzip, gzip_members(s, 1000, false)},
      {"bgzf", InputReader::Codec::Gzip, gzip_members(s, 70000, true)},
      {"bzip2", InputReader::Codec::Bzip2, bzip2_data(s)},
      {"bzip2 streams", InputReader::Codec::Bzip2, bzip2_data(head(5000)) + bzip2_data(tail(5000))},
      {"xz", InputReader::Codec::Xz, xz_data(s)},
      {"xz streams", InputReader::Codec::Xz, xz_data(head(3)) + xz_data(tail(3))},
      {"zstd", InputReader::Codec::Zstd, zstd_data(s)},
      {"zstd frames", InputReader::Codec::Zstd, zstd_data(head(9)) + zstd_data(tail(9))}};
}

// Reads everything with output rooms drawn from `rooms`, in turn.
std::string read_all(InputReader& in, const std::vector<size_t>& rooms, long long* last) {
  std::string out;
  std::vector<unsigned char> buf(1 << 20);
  for (size_t k = 0;; ++k) {
    const size_t room = rooms[k % rooms.size()];
    // The start of the output moves 37 bytes per call, wrapped at 4096, so the reader meets
    // differently aligned addresses. The append below has to use the same offset.
    long long r = in.read(buf.data() + (k * 37) % 4096, room);
    *last = r;
    // Both the end (0) and an error (negative) stop the loop. The caller tells them apart by
    // *last, as the text read so far is returned in both cases.
    if (r <= 0) return out;
    EXPECT_LE(static_cast<size_t>(r), room);
    out.append(reinterpret_cast<char*>(buf.data() + (k * 37) % 4096), static_cast<size_t>(r));
  }
}

TEST(InputReader, EveryCodecReadsBackThroughAnyRoom) {
  std::mt19937 rng(9);
  std::string text;
  for (int i = 0; i < 40000; ++i) text += std::string(1 + rng() % 40, "ACGT"[rng() % 4]) + "\n";
  const std::vector<std::vector<size_t>> rooms = {{1 << 20}, {1, 7, 4096}, {65536, 3, 100000}};
  TempFiles td;
  for (const Packed& p : packings(text)) {
    const std::string path = td.file(p.data);
    for (const auto& r : rooms) {
      InputReader in;
      ASSERT_TRUE(in.open(path.c_str()));
      long long last = 0;
      EXPECT_EQ(read_all(in, r, &last), text) << p.name;
      EXPECT_EQ(last, 0) << p.name << ": " << in.error();
      EXPECT_EQ(in.codec(), p.codec) << p.name;
      // The count is of packed bytes taken from the file, not of decoded bytes, and it has to
      // include the last member, stream or frame.
      EXPECT_EQ(in.bytes_consumed(), p.data.size()) << p.name;
      EXPECT_EQ(in.read(nullptr, 16), 0);  // stays at the end
    }
    // A pipe cannot be rewound, so whatever is looked at to find the codec must still reach the
    // reads.
    PipeFeed pipe(p.data);
    InputReader in;
    ASSERT_TRUE(in.open(pipe.path().c_str()));
    EXPECT_TRUE(in.is_stream());
    long long last = 0;
    EXPECT_EQ(read_all(in, {5000, 1}, &last), text) << p.name << " through a pipe";
  }
}

// The peek finds the first byte after line ends and leaves every byte to be read.
TEST(InputReader, FirstContentByteConsumesNothing) {
  // Here first is -1 when the content holds nothing but line ends. A carriage return counts as a
  // line end, a space does not.
  struct Case {
    std::string content;
    int first;
  };
  const Case cases[] = {{"", -1},          {"\n\r\n", -1},
                        {"\n\n>a\n", '>'}, {std::string(200000, '\n') + "@", '@'},
                        {"x", 'x'},        {" \n", ' '}};
  TempFiles td;
  for (const Case& c : cases) {
    for (const Packed& p : packings(c.content)) {
      InputReader in;
      ASSERT_TRUE(in.open(td.file(p.data).c_str()));
      EXPECT_EQ(in.first_content_byte(), c.first) << p.name;
      // Asked a second time, since a peek that used up its byte would now answer differently.
      EXPECT_EQ(in.first_content_byte(), c.first) << p.name;
      long long last = 0;
      EXPECT_EQ(read_all(in, {3, 70000}, &last), c.content) << p.name;
      EXPECT_EQ(last, 0) << in.error();
    }
  }
}

TEST(InputReader, OpenFailuresGiveTheReason) {
  InputReader in;
  EXPECT_FALSE(in.open("/nonexistent/file"));
  EXPECT_EQ(in.error(), "No such file or directory");
  EXPECT_FALSE(in.is_open());
  // The same reader is opened again after its failure. Opening a directory for reading succeeds,
  // so the error only shows at the first read.
  ASSERT_TRUE(in.open("/tmp"));
  EXPECT_TRUE(in.is_directory());
  unsigned char b[4];
  EXPECT_EQ(in.read(b, sizeof b), -1);
  EXPECT_EQ(in.error(), "Is a directory");
}

}  // namespace
