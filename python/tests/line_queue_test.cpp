// The bounded queue between a run's thread and its reader, and the reading back of output
// lines, apart from Python.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LineQueue.h"
#include "OutputRecord.h"

namespace {

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + std::string(i % 97, 'x') + "\n";
  return s;
}

// Writes text in pieces of random sizes; returns whether every write succeeded.
bool write_pieces(LineQueue& q, const std::string& text, unsigned seed) {
  std::mt19937 rng(seed);
  size_t pos = 0;
  while (pos < text.size()) {
    // The remainder plus one gives 1 to 5000 bytes, so each pass advances; the minimum trims the
    // last piece to what is left.
    const size_t k = std::min<size_t>(text.size() - pos, rng() % 5000 + 1);
    if (!q.write(text.data() + pos, k)) return false;
    pos += k;
  }
  return true;
}

TEST(LineQueue, PassesEverythingInOrderWithinItsBound) {
  const std::string long_text = numbered_lines(20000);
  // The limits include ones far below the chunk size, such as 1 with 4096, so the queue must still
  // make progress when a single chunk exceeds its limit.
  for (size_t limit : {1, 1000, 1 << 16}) {
    for (size_t chunk : {1, 61, 4096}) {
      // One byte at a time is a handover per byte: a shorter text.
      const std::string text = chunk == 1 ? long_text.substr(0, 20000) : long_text;
      LineQueue q(limit, chunk);
      std::thread writer([&] {
        EXPECT_TRUE(write_pieces(q, text, static_cast<unsigned>(limit + chunk)));
        // Without the close the loop below would get timeouts forever after the last byte, as only
        // End leaves it.
        q.close();
      });
      std::string got, c;
      std::mt19937 rng(3);
      for (;;) {
        const LineQueue::Take t = q.take(&c, std::chrono::milliseconds(50));
        if (t == LineQueue::Take::End) break;
        if (t == LineQueue::Take::Chunk) got += c;
        // About one take in 64 is followed by a pause, which lets the writer run ahead until the
        // bound holds it back.
        if (rng() % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      writer.join();
      EXPECT_EQ(got, text) << limit << " " << chunk;
      // The bound allows one chunk beyond the limit: with 1000 and 61, at most 1061 bytes. It is
      // read after the join, when the peak can no longer change.
      EXPECT_LE(q.peak_bytes(), limit + chunk);
    }
  }
}

TEST(LineQueue, CancelEndsAWaitingWriter) {
  // Several megabytes against a limit of 4096 bytes: the writer cannot finish while the reader
  // takes only one chunk.
  const std::string text = numbered_lines(100000);
  LineQueue q(4096, 1024);
  // A plain bool is enough, since it is read only after the join.
  bool wrote_all = true;
  std::thread writer([&] {
    wrote_all = write_pieces(q, text, 1);
    q.close();
  });
  std::string c;
  // The first chunk proves that the writer is running before the cancel; timeouts until then are
  // simply retried.
  while (q.take(&c, std::chrono::milliseconds(50)) != LineQueue::Take::Chunk) {
  }
  q.cancel();
  writer.join();  // would hang if the writer still waited for room
  EXPECT_FALSE(wrote_all);
  EXPECT_FALSE(q.write("x", 1));
  // After a cancel the reader gets End even with a zero wait, whatever was still queued.
  EXPECT_EQ(q.take(&c, std::chrono::milliseconds(0)), LineQueue::Take::End);
}

TEST(LineQueue, ATakeWithoutOutputTimesOut) {
  LineQueue q(16, 4);
  std::string c;
  EXPECT_EQ(q.take(&c, std::chrono::milliseconds(1)), LineQueue::Take::Timeout);
  EXPECT_TRUE(q.write("ab", 2));  // pending: less than a chunk
  EXPECT_EQ(q.take(&c, std::chrono::milliseconds(1)), LineQueue::Take::Timeout);
  q.close();
  // Closing hands over the two pending bytes as a short chunk; End comes only with the take after
  // it.
  ASSERT_EQ(q.take(&c, std::chrono::milliseconds(1)), LineQueue::Take::Chunk);
  EXPECT_EQ(c, "ab");
  EXPECT_EQ(q.take(&c, std::chrono::milliseconds(1)), LineQueue::Take::End);
}

// One line with the form it is read in, and the expected result. The fields after ok count only
// when ok is true.
struct RecordCase {
  std::string line;
  size_t databases;
  bool samples;
  bool compact;
  bool ok;
  std::string string;
  // The length of the string unless the form is compact, where the line has its own column for it.
  // Read from the right with two databases, "a\t2\tb\t2\t4\t5" gives frequencies 4 and 5, then
  // shortest 2, and the rest, tabs included, is the string.
  size_t shortest;
  std::vector<int64_t> freq;
  std::vector<std::pair<size_t, int64_t>> hits;
};

TEST(OutputRecord, ReadsLinesFromTheRight) {
  const std::vector<RecordCase> cases = {
      {"abc\t1\t0", 2, false, false, true, "abc", 3, {1, 0}, {}},
      {"a\tb\t3\t4\t5", 3, false, false, true, "a\tb", 3, {3, 4, 5}, {}},
      {"x | 1:2\t1\t1 | 0:1 2:13", 2, true, false, true, "x | 1:2", 7, {1, 1}, {{0, 1}, {2, 13}}},
      {"a |\t0\t0 |", 2, true, false, true, "a |", 3, {0, 0}, {}},
      {"|\t7\t8 | 1:1", 2, true, false, true, "|", 1, {7, 8}, {{1, 1}}},
      {"a\t2\tb\t2\t4\t5", 2, false, true, true, "a\t2\tb", 2, {4, 5}, {}},
      {"ab:1 |\t1\t9\t9 | 2:1", 2, true, true, true, "ab:1 |", 1, {9, 9}, {{2, 1}}},
      {"abc\t3\t1\t1", 2, false, true, true, "abc", 3, {1, 1}, {}},
      {"\t1\t2", 2, false, false, false, "", 0, {}, {}},  // no string is empty
      {"abc\t1", 2, false, false, false, "", 0, {}, {}},
      {"abc\t1\tx", 2, false, false, false, "", 0, {}, {}},
      {"abc\t1\t", 2, false, false, false, "", 0, {}, {}},
      {"abc\t1\t2", 2, true, false, false, "", 0, {}, {}},
      {"abc\t1\t2 | 3:1", 2, true, false, false, "", 0, {}, {}},  // no sample 3
      {"abc\t1\t2 | 1:", 2, true, false, false, "", 0, {}, {}},
      {"abc\t1\t2 |1:1", 2, true, false, false, "", 0, {}, {}},
      {"abc\t1\t2 | 1:1 ", 2, true, false, false, "", 0, {}, {}},
      {"abc\t1\t1234567890123456789", 2, false, false, false, "", 0, {}, {}},
      {"abc\t4\t1\t1", 2, false, true, false, "", 0, {}, {}},  // longer than the string
      {"abc\t0\t1\t1", 2, false, true, false, "", 0, {}, {}},
      {"abc\t1\t1", 2, false, true, false, "", 0, {}, {}},
  };
  for (const RecordCase& c : cases) {
    OutputForm form;
    form.databases = c.databases;
    form.samples = c.samples;
    // Sample numbers run from 0 to 2, so "2:13" is accepted and "3:1" refused.
    form.sample_total = 3;
    form.compact = c.compact;
    OutputRecord r;
    const char* b = c.line.data();
    const bool ok = parse_output_record(b, b + c.line.size(), form, &r);
    // A mismatch ends the test here, because the record could not be compared meaningfully.
    ASSERT_EQ(ok, c.ok) << c.line;
    if (!ok) continue;
    EXPECT_EQ(std::string(r.string, r.length), c.string) << c.line;
    EXPECT_EQ(r.shortest, c.shortest) << c.line;
    EXPECT_EQ(r.frequencies, c.freq) << c.line;
    EXPECT_EQ(r.samples, c.hits) << c.line;
  }
}

}  // namespace
