#include "FrequentStringsLinear.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

  RMQ* rmq = nullptr;
  int* count1 = nullptr;
  int* count2 = nullptr;
  int* last = nullptr;
  std::vector<Node> S;
  try {
    rmq = new RMQ_n_1(LCP, static_cast<DTidx>(length) + 1);
    count1 = new int[static_cast<size_t>(length) + 1]();
    count2 = new int[static_cast<size_t>(length) + 1]();
    last = new int[static_cast<size_t>(SA4DB->anz) + 1]();
    S.reserve(1024);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  stage_done("rmq");

  // First pass: each pair of suffixes of one string that are neighbours among that string's
  // suffixes in rank order is registered at the LCP position where they part.
  for (int i = 1; i < length; ++i) {
    int entry = SA4DB->index(SA[i]);
    if (last[entry] != 0) {
      DTidx pos = rmq->query(static_cast<DTidx>(last[entry]) + 1, static_cast<DTidx>(i));
      if (entry < anz1) {
        ++count1[pos];
      } else {
        ++count2[pos];
      }
    }
    last[entry] = i;
  }
  stage_done("counting pass");

  // Second pass: bottom-up traversal of the LCP intervals.
  const bool terminal = isatty(fileno(stdout)) != 0;
  output.set_block_mode(!terminal);
  try {
    S.push_back(Node(0, -1, -1, -1, 0, 0));
    for (int k = 1; k <= length; ++k) {
      const int lcp = LCP[k];
      int left = k - 1;
      int olds1 = 0, olds2 = 0, oldc1 = 0, oldc2 = 0;
      while (lcp < S.back().h) {
        Node node = S.back();
        S.pop_back();
        Node& node2 = S.back();
        int h_parent;
        if (node2.h >= lcp) {
          node2.s1 += node.s1;
          node2.s2 += node.s2;
          node2.c1 += node.c1;
          node2.c2 += node.c2;
          h_parent = node2.h;
        } else {
          h_parent = lcp;
        }
        olds1 = node.s1;
        oldc1 = node.c1;
        olds2 = node.s2;
        oldc2 = node.c2;
        // Counts are compared as integers: exact for every count an int can hold.
        const int freq1 = node.s1 - node.c1;
        const int freq2 = node.s2 - node.c2;
        const unsigned char* s = t + SA[node.l];
        if (freq1 >= min && freq2 <= max && s[h_parent] > 1) {
          for (int h = 0; h < node.h; ++h) {
            if (s[h] <= 1) {
              node.h = h;
              break;
            }
          }
          for (int h = h_parent + 1; h <= node.h; ++h) print(SA, t, node.l, h);
        }
        left = node.l;
      }
      if (S.back().h < lcp) S.push_back(Node(left, lcp, olds1, olds2, oldc1, oldc2));
      S.back().c1 += count1[k];
      S.back().c2 += count2[k];
      if (k < length) {
        // Database 1's strings (with their separators) are exactly the positions below middle.
        const bool db1 = SA[k] < middle;
        S.push_back(Node(k, length - SA[k], db1 ? 1 : 0, db1 ? 0 : 1, 0, 0));
      }
    }
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  output.flush();
  output.set_block_mode(false);
  stage_done("traversal + output");

  delete[] LCP;
  delete[] count1;
  delete[] count2;
  delete[] last;
  delete static_cast<RMQ_n_1*>(rmq);
  S.clear();
  S.shrink_to_fit();
  delete SA4DB;
}
