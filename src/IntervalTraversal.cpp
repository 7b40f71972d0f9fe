#include "IntervalTraversal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const int kDistinct = -1;  // left context: the occurrences are not all preceded by one byte

// An interval on the stack; its counts are kept beside it, 2 * databases ints per interval.
struct Frame {
  int l;   // rank of the interval's first suffix
  int h;   // depth; -1 for the root
  int lc;  // the byte before all its suffixes, or kDistinct
};

// Writes a number in decimal.
void put_number(OutputWriter& out, long long v) {
  char buf[24];
  int k = 0;
  do {
    buf[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (k > 0) out.put(buf[--k]);
}

// M > 0: a fixed number of databases (the common two); 0: given at run time.
template <int M>
class Walker {
 public:
  Walker(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out)
      : in_(in),
        rules_(rules),
        out_(out),
        m_(M > 0 ? M : static_cast<int>(in.db_start.size()) - 1) {
    for (int d = 0; d < m_; ++d) {
      lo_.push_back(rules.ranges[static_cast<size_t>(d)].min);
      hi_.push_back(rules.ranges[static_cast<size_t>(d)].max);
    }
    freq_.resize(static_cast<size_t>(m_));
    plain_ranges_ = rules.support < 0 && rules.growth < 0 && rules.entropy < 0;
    if (rules.sample_counts) sample_hits_.assign(in.sample_name->size(), 0);
    // A leaf's frequencies are 1 in its own database and 0 elsewhere, so whether a leaf passes
    // depends on its database alone.
    for (int d = 0; d < m_; ++d) {
      for (int e = 0; e < m_; ++e) freq_[static_cast<size_t>(e)] = e == d ? 1 : 0;
      leaf_passes_.push_back(passes());
    }
  }

  void run() {
    const int n = in_.n;
    const unsigned char* t = in_.t;
    const int* SA = in_.SA;
    const int* LCP = in_.LCP;
    const int m = databases();
    std::vector<RepeatCounts::Reader> repeats;
    for (int d = 0; d < m; ++d) repeats.emplace_back((*in_.repeats)[static_cast<size_t>(d)]);
    const int stride = 2 * m;  // s[0..m), then c[0..m)
    std::vector<Frame> frames(1024);
    std::vector<int> counts(frames.size() * static_cast<size_t>(stride));
    int top = 0;
    frames[0] = Frame{0, -1, kDistinct};
    std::fill(counts.begin(), counts.begin() + stride, 0);
    std::vector<int> olds(static_cast<size_t>(stride));
    const int middle = in_.db_start[1];
    const bool maximal = rules_.maximal;
    bool read_leaves = maximal;
    for (bool ok : leaf_passes_) read_leaves = read_leaves || ok;
    for (int k = 1; k <= n; ++k) {
      const int lcp = LCP[k];
      int left = k - 1;
      int old_lc = kDistinct;
      std::fill(olds.begin(), olds.end(), 0);
      if (k >= 2) {
        // The leaf of rank k - 1: its depth is the length of its suffix with the terminator,
        // and no repeat is ever registered in it, so it is examined without a push.
        const int p = SA[k - 1];
        // The text bytes of the leaves to come are read at random: ask for them early.
        if (read_leaves && k + 16 < n) __builtin_prefetch(t + SA[k + 16]);
        const int d = M == 2 ? (p >= middle ? 1 : 0) : db_of(p);
        const int lc = !maximal ? kDistinct : (p == 0 || t[p - 1] == 1) ? kDistinct : t[p - 1];
        int h_parent;
        Frame& f = frames[static_cast<size_t>(top)];
        if (f.h >= lcp) {
          counts[static_cast<size_t>(top * stride + d)] += 1;
          f.lc = f.lc == lc ? lc : kDistinct;
          h_parent = f.h;
        } else {
          h_parent = lcp;
        }
        olds[static_cast<size_t>(d)] = 1;
        old_lc = lc;
        if (leaf_passes_[static_cast<size_t>(d)] && t[p + h_parent] > 1) {
          for (int e = 0; e < m; ++e) freq_[static_cast<size_t>(e)] = e == d ? 1 : 0;
          report(k - 1, k, h_parent, n - p, lc);
        }
      }
      while (lcp < frames[static_cast<size_t>(top)].h) {
        const Frame node = frames[static_cast<size_t>(top)];
        const int* nc = &counts[static_cast<size_t>(top * stride)];
        --top;
        Frame& parent = frames[static_cast<size_t>(top)];
        int h_parent;
        if (parent.h >= lcp) {
          int* pc = &counts[static_cast<size_t>(top * stride)];
          for (int e = 0; e < stride; ++e) pc[e] += nc[e];
          parent.lc = parent.lc == node.lc ? node.lc : kDistinct;
          h_parent = parent.h;
        } else {
          h_parent = lcp;
        }
        std::copy(nc, nc + stride, olds.begin());
        old_lc = node.lc;
        for (int e = 0; e < m; ++e) freq_[static_cast<size_t>(e)] = nc[e] - nc[m + e];
        if (passes() && t[SA[node.l] + h_parent] > 1) report(node.l, k, h_parent, node.h, node.lc);
        left = node.l;
      }
      if (frames[static_cast<size_t>(top)].h < lcp) {
        if (static_cast<size_t>(++top) == frames.size()) {
          frames.resize(2 * frames.size());
          counts.resize(frames.size() * static_cast<size_t>(stride));
        }
        frames[static_cast<size_t>(top)] = Frame{left, lcp, old_lc};
        std::copy(olds.begin(), olds.end(), counts.begin() + top * stride);
      }
      int* tc = &counts[static_cast<size_t>(top * stride + m)];
      for (int e = 0; e < m; ++e)
        tc[e] += repeats[static_cast<size_t>(e)].take(static_cast<unsigned>(k));
    }
  }

 private:
  int databases() const { return M > 0 ? M : m_; }

  int db_of(int p) const {
    int d = 0;
    while (d + 1 < m_ && p >= in_.db_start[static_cast<size_t>(d) + 1]) ++d;
    return d;
  }

  double support(int d) const {
    const long long units = in_.db_units[static_cast<size_t>(d)];
    return units > 0
               ? static_cast<double>(freq_[static_cast<size_t>(d)]) / static_cast<double>(units)
               : 0.0;
  }

  // The predicates on the frequencies in freq_.
  bool passes() const {
    const int m = databases();
    for (int d = 0; d < m; ++d) {
      const long long f = freq_[static_cast<size_t>(d)];
      if (f < lo_[static_cast<size_t>(d)] || f > hi_[static_cast<size_t>(d)]) return false;
    }
    if (plain_ranges_) return true;
    // Decimal fractions such as 0.3 are not exact in binary: a relative tolerance keeps a
    // support of exactly RHO from failing by rounding.
    const double kTol = 1e-9;
    if (rules_.support >= 0) {
      bool any = false;
      for (int d = 0; d < m && !any; ++d) any = support(d) >= rules_.support * (1 - kTol);
      if (!any) return false;
    }
    if (rules_.growth >= 0) {
      const double s1 = support(0), s2 = support(1);
      if (s2 > 0 && s1 < rules_.growth * s2 * (1 - kTol)) return false;
    }
    if (rules_.entropy >= 0) {
      double sum = 0;
      for (int d = 0; d < m; ++d) sum += support(d);
      double h = 0;
      for (int d = 0; d < m; ++d) {
        const double p = support(d) / sum;
        if (p > 0) h -= p * std::log(p);
      }
      h /= std::log(static_cast<double>(m));
      if (h > rules_.entropy + kTol) return false;
    }
    return true;
  }

  // Writes the prefixes with lengths h_parent + 1 to h of the suffix of rank l, h first cut
  // before the suffix's first separator (or the terminator); the interval is ranks l .. k - 1.
  void report(int l, int k, int h_parent, int h, int lc) {
    const unsigned char* s = in_.t + in_.SA[l];
    // Every string ends with a separator, so only a leaf's depth, which runs to the
    // terminator, is cut; an interval's depth never takes in a separator. Past max_length + 1
    // bytes the cut changes nothing that is written, and a huge string's leaves must not cost
    // its length each.
    const long long scan = rules_.max_length >= h ? h : rules_.max_length + 1;
    const void* sep = memchr(s, 1, static_cast<size_t>(scan));
    if (sep) h = static_cast<int>(static_cast<const unsigned char*>(sep) - s);
    long long lo = std::max<long long>(h_parent + 1, rules_.min_length);
    long long hi = std::min<long long>(h, rules_.max_length);
    if (rules_.maximal) {
      // Only the interval's deepest string is followed by different bytes (or ends a string);
      // it is maximal when it is also preceded by different bytes (or starts a string).
      if (lc != kDistinct || hi != h) return;
      lo = std::max<long long>(lo, h);
    }
    if (lo > hi) return;
    if (rules_.sample_counts) collect_samples(l, k);
    for (long long len = lo; len <= hi; ++len) {
      out_.write(s, static_cast<size_t>(len));
      if (rules_.counts) {
        for (int d = 0; d < databases(); ++d) {
          out_.put('\t');
          put_number(out_, freq_[static_cast<size_t>(d)]);
        }
      }
      if (rules_.sample_counts) write_samples();
      out_.end_line();
    }
  }

  // Occurrences of the interval's strings in each file, for ranks l .. k - 1.
  void collect_samples(int l, int k) {
    touched_.clear();
    const std::vector<int>& start = *in_.sample_start;
    for (int r = l; r < k; ++r) {
      const int p = in_.SA[r];
      const size_t s =
          static_cast<size_t>(std::upper_bound(start.begin(), start.end(), p) - start.begin()) - 1;
      if (sample_hits_[s]++ == 0) touched_.push_back(s);
    }
    std::sort(touched_.begin(), touched_.end());
    hits_.clear();
    for (size_t s : touched_) {
      hits_.emplace_back(s, sample_hits_[s]);
      sample_hits_[s] = 0;
    }
  }

  void write_samples() {
    out_.write(" |", 2);
    for (const auto& sh : hits_) {
      const std::string& name = (*in_.sample_name)[sh.first];
      out_.put(' ');
      out_.write(name.data(), name.size());
      out_.put(':');
      put_number(out_, sh.second);
    }
  }

  const TraversalInput& in_;
  const TraversalRules& rules_;
  OutputWriter& out_;
  const int m_;
  std::vector<long long> lo_, hi_;
  std::vector<long long> freq_;  // frequencies of the interval being examined
  bool plain_ranges_ = true;
  std::vector<bool> leaf_passes_;  // by database
  std::vector<long long> sample_hits_;
  std::vector<size_t> touched_;
  std::vector<std::pair<size_t, long long>> hits_;
};

}  // namespace

void traverse_intervals(const TraversalInput& in, const TraversalRules& rules, OutputWriter& out) {
  if (in.db_start.size() == 3) {
    Walker<2>(in, rules, out).run();
  } else {
    Walker<0>(in, rules, out).run();
  }
}
