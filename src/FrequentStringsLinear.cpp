#include "FrequentStringsLinear.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "LCPlinear.h"
#include "RMQ_n_1.h"
#include "SAfor2DBnaive.h"

void (*frequent_stage_observer)(const char* stage) = nullptr;

namespace {

void stage_done(const char* stage) {
  if (frequent_stage_observer) frequent_stage_observer(stage);
}

// Output of the mined strings. On a terminal every line is flushed as it is written; otherwise
// lines are collected in a large block, which is written when full and at the end of the run.
class LineOutput {
 public:
  void set_block_mode(bool on) {
    flush();
    block_mode_ = on;
  }
  void write_line(const unsigned char* s, size_t len) {
    if (!block_mode_) {
      fwrite(s, 1, len, stdout);
      putchar('\n');
      fflush(stdout);
      return;
    }
    if (used_ + len + 1 > kSize) {
      flush();
      if (len + 1 > kSize) {  // a line longer than the block goes out directly
        fwrite(s, 1, len, stdout);
        putchar('\n');
        return;
      }
    }
    memcpy(buf_ + used_, s, len);
    used_ += len;
    buf_[used_++] = '\n';
  }
  void flush() {
    if (used_ > 0) fwrite(buf_, 1, used_, stdout);
    used_ = 0;
    fflush(stdout);
  }

 private:
  static const size_t kSize = 1 << 20;
  unsigned char buf_[kSize];
  size_t used_ = 0;
  bool block_mode_ = false;
};

LineOutput output;

[[noreturn]] void out_of_memory() {
  output.flush();
  fprintf(stderr, "Not enough memory for the mining run... exit\n");
  exit(255);
}

// Number of set bits of each byte of x, in that byte.
inline uint32_t byte_popcounts(uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  return (x + (x >> 4)) & 0x0F0F0F0Fu;
}

// The number of the string that holds a text position: the number of separators before it.
// One bit per text position, set at the separators, in groups of 96 positions that carry the
// count of separators before the group; a group is 16 aligned bytes, so a lookup reads one
// cache line (0.17 bytes per text byte).
class StringNumbers {
 public:
  StringNumbers(const unsigned char* t, int length)
      : groups_(new Group[static_cast<size_t>(length) / kGroup + 1]()) {
    uint32_t before = 0;
    for (int g = 0; g * kGroup <= length; ++g) {
      Group& grp = groups_[g];
      grp.base = before;
      const int end = std::min(length, (g + 1) * kGroup);
      for (int p = g * kGroup; p < end; ++p) {
        if (t[p] == 1) {
          const int off = p - g * kGroup;
          grp.bits[off / 32] |= 1u << (off % 32);
          ++before;
        }
      }
    }
  }

  void prefetch(int p) const { __builtin_prefetch(&groups_[static_cast<unsigned>(p) / kGroup]); }

  // For 0 <= p < length.
  int operator()(int p) const {
    const unsigned u = static_cast<unsigned>(p);
    const Group& grp = groups_[u / kGroup];
    const int off = static_cast<int>(u % kGroup);
    uint32_t sum = 0;
    for (int w = 0; w < 3; ++w) {
      // The bits of word w below off: all of them, some, or none.
      const int below = std::min(std::max(off - 32 * w, 0), 32);
      const uint32_t mask = static_cast<uint32_t>((uint64_t{1} << below) - 1);
      sum += byte_popcounts(grp.bits[w] & mask);
    }
    return static_cast<int>(grp.base + ((sum * 0x01010101u) >> 24));
  }

 private:
  static const int kGroup = 96;
  struct alignas(16) Group {
    uint32_t base;     // separators before the group
    uint32_t bits[3];  // bit p % 32 of word p / 32: position p of the group is a separator
  };
  std::unique_ptr<Group[]> groups_;
};

// Repeats registered at each LCP position, for one database. Nearly all positions get only a
// few, so each position has one byte; every 256th repeat at a position is carried into a list
// instead, which is sorted before the counts are read back in position order. The counts stay
// exact however large they get.
class RepeatCounts {
 public:
  explicit RepeatCounts(size_t n) : low_(new unsigned char[n]()) {}

  void add(unsigned pos) {
    if (++low_[pos] == 0) carries_.push_back(pos);
  }
  // After the last add.
  void seal() { std::sort(carries_.begin(), carries_.end()); }

  // Reads the counts of a sealed RepeatCounts for every position in increasing order.
  class Reader {
   public:
    explicit Reader(const RepeatCounts& c)
        : low_(c.low_.get()),
          carry_(c.carries_.data()),
          end_(c.carries_.data() + c.carries_.size()),
          next_(carry_ != end_ ? *carry_ : ~0u) {}
    int take(unsigned pos) {
      int n = low_[pos];
      if (pos == next_) n += carried(pos);
      return n;
    }

   private:
    int carried(unsigned pos) {
      int n = 0;
      for (; carry_ != end_ && *carry_ == pos; ++carry_) n += 256;
      next_ = carry_ != end_ ? *carry_ : ~0u;
      return n;
    }
    const unsigned char* low_;
    const unsigned* carry_;
    const unsigned* end_;
    unsigned next_;  // position of the next carry; ~0u, which is no position, after the last
  };

 private:
  std::unique_ptr<unsigned char[]> low_;
  std::vector<unsigned> carries_;
};

}  // namespace

void FrequentStringsLinear::print(int* SA, unsigned char* t, int p, int l) {
  const unsigned char* s = t + SA[p];
  int n = 0;
  while (n < l && s[n] > 1) ++n;
  output.write_line(s, static_cast<size_t>(n));
}

void FrequentStringsLinear::frequent(char* filename1, char* filename2, int format, int min,
                                     int max) {
  if (min < 1) {
    printf("Minimum frequency must be >= 1!\n");
    fflush(stdout);
    return;
  }

  SAfor2DBnaive* SA4DB = new SAfor2DBnaive(filename1, filename2, format);
  int* SA = SA4DB->SA;
  unsigned char* t = SA4DB->t;
  const int length = SA4DB->length + 1;
  const int anz1 = SA4DB->anz1;
  const int middle = SA4DB->middle;
  stage_done("load + suffix array");

  int* LCP = LCPlinear(SA, t, length).constructDB();
  if (!LCP) exit(255);  // the LCP builder has reported it
  stage_done("lcp");

  RMQ_n_1* rmq = nullptr;
  RepeatCounts* count1 = nullptr;
  RepeatCounts* count2 = nullptr;
  int* last = nullptr;
  std::vector<Node> S;
  try {
    rmq = new RMQ_n_1(LCP, static_cast<DTidx>(length) + 1);
    count1 = new RepeatCounts(static_cast<size_t>(length) + 1);
    count2 = new RepeatCounts(static_cast<size_t>(length) + 1);
    last = new int[static_cast<size_t>(SA4DB->anz) + 1]();
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  stage_done("rmq");

  // First pass: each pair of suffixes of one string that are neighbours among that string's
  // suffixes in rank order is registered at the LCP position where they part. The pass is a
  // pipeline over the ranks, so that the memory reads for coming ranks overlap: at step i the
  // string number of rank i + kQuery + kLast + kGroup is prefetched; that of rank
  // i + kQuery + kLast is looked up and its entry of last prefetched; rank i + kQuery takes its
  // turn in last (in rank order, as the registration needs) and the LCP block where its query
  // will start is prefetched; rank i is queried and registered.
  try {
    const StringNumbers strnum(t, SA4DB->length);
    const int kGroup = 8, kLast = 8, kQuery = 4;
    const int kRing = 32;  // more than kQuery + kLast
    int entries[kRing];    // string numbers of ranks i .. i + kQuery + kLast
    int lasts[kRing];      // previous rank of the same string, for ranks i .. i + kQuery
    for (int i = 1 - (kQuery + kLast + kGroup); i < length; ++i) {
      const int a = i + kQuery + kLast + kGroup;
      if (a >= 1 && a < length) strnum.prefetch(SA[a]);
      const int b = i + kQuery + kLast;
      if (b >= 1 && b < length) {
        const int entry = strnum(SA[b]);
        entries[b % kRing] = entry;
        __builtin_prefetch(&last[entry]);
      }
      const int c = i + kQuery;
      if (c >= 1 && c < length) {
        const int entry = entries[c % kRing];
        const int l = last[entry];
        lasts[c % kRing] = l;
        last[entry] = c;
        if (l != 0) {
          // The query reads the minimum of its first 32-entry block of LCP: 128 bytes.
          const int first = (l + 1) & ~31;
          __builtin_prefetch(LCP + first);
          __builtin_prefetch(LCP + std::min(first + 16, length));
          __builtin_prefetch(LCP + std::min(first + 31, length));
        }
      }
      if (i >= 1) {
        const int l = lasts[i % kRing];
        if (l != 0) {
          const DTidx pos = rmq->RMQ_n_1::query(static_cast<DTidx>(l) + 1, static_cast<DTidx>(i));
          if (entries[i % kRing] < anz1) {
            count1->add(pos);
          } else {
            count2->add(pos);
          }
        }
      }
    }
    count1->seal();
    count2->seal();
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  stage_done("counting pass");

  // Second pass: bottom-up traversal of the LCP intervals. The stack is S up to top, and S
  // doubles when a push finds it full. The leaf of rank k - 1 is not pushed: it is deeper than
  // every LCP value, so step k would pop it first; it is examined right there instead.
  const bool terminal = isatty(fileno(stdout)) != 0;
  output.set_block_mode(!terminal);
  try {
    RepeatCounts::Reader repeats1(*count1), repeats2(*count2);
    // Writes the prefixes with lengths h_parent + 1 to h of the suffix of rank l, h first cut
    // before the suffix's first separator (or the terminator).
    auto report = [&](int l, int h_parent, int h) {
      const unsigned char* s = t + SA[l];
      for (int c = 0; c < h; ++c) {
        if (s[c] <= 1) {
          h = c;
          break;
        }
      }
      // Up to h there is no separator, so each line is the bytes print would write.
      for (int m = h_parent + 1; m <= h; ++m) output.write_line(s, static_cast<size_t>(m));
    };
    S.resize(1024);
    Node* top = S.data();
    *top = Node(0, -1, -1, -1, 0, 0);
    for (int k = 1; k <= length; ++k) {
      const int lcp = LCP[k];
      int left = k - 1;
      int olds1 = 0, olds2 = 0, oldc1 = 0, oldc2 = 0;
      if (k >= 2) {
        // The leaf of rank k - 1: its depth is the length of its suffix with the terminator,
        // and no repeat is ever registered in it. Database 1's strings (with their
        // separators) are exactly the positions below middle.
        const int p = SA[k - 1];
        const int s1 = p < middle ? 1 : 0, s2 = 1 - s1;
        int h_parent;
        if (top->h >= lcp) {
          top->s1 += s1;
          top->s2 += s2;
          h_parent = top->h;
        } else {
          h_parent = lcp;
        }
        olds1 = s1;
        olds2 = s2;
        // Counts are compared as integers: exact for every count an int can hold.
        if (s1 >= min && s2 <= max && t[p + h_parent] > 1) report(k - 1, h_parent, length - p);
      }
      while (lcp < top->h) {
        const Node node = *top--;
        int h_parent;
        if (top->h >= lcp) {
          top->s1 += node.s1;
          top->s2 += node.s2;
          top->c1 += node.c1;
          top->c2 += node.c2;
          h_parent = top->h;
        } else {
          h_parent = lcp;
        }
        olds1 = node.s1;
        oldc1 = node.c1;
        olds2 = node.s2;
        oldc2 = node.c2;
        const int freq1 = node.s1 - node.c1;
        const int freq2 = node.s2 - node.c2;
        if (freq1 >= min && freq2 <= max && t[SA[node.l] + h_parent] > 1) {
          report(node.l, h_parent, node.h);
        }
        left = node.l;
      }
      if (top->h < lcp) {
        if (++top == S.data() + S.size()) {
          const size_t n = S.size();
          S.resize(2 * n);
          top = S.data() + n;
        }
        *top = Node(left, lcp, olds1, olds2, oldc1, oldc2);
      }
      top->c1 += repeats1.take(static_cast<unsigned>(k));
      top->c2 += repeats2.take(static_cast<unsigned>(k));
    }
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  output.flush();
  output.set_block_mode(false);
  stage_done("traversal + output");

  delete[] LCP;
  delete count1;
  delete count2;
  delete[] last;
  delete rmq;
  S.clear();
  S.shrink_to_fit();
  delete SA4DB;
}
