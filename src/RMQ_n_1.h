// Block range-minimum structure: constant-time queries with linear extra memory.
#ifndef STRMINE_RMQ_N_1_H
#define STRMINE_RMQ_N_1_H

#include "RMQ.h"
#include "RMQ_nlogn_1.h"

// The values are cut into blocks of 32 positions. A sparse table over the block minima answers
// the whole blocks of a query; inside a block, Prec[i] has bit t set when position t of i's
// block lies before i and no position after it up to i holds a smaller value, so an in-block
// query is a shift and a lowest-set-bit lookup.
//
// Tie rule among equal minima of [i, j]: in one block, the leftmost; otherwise the leftmost in
// j's block part if it holds the minimum, else the leftmost in i's block part if it does, else
// the leftmost among the whole blocks in between.
class RMQ_n_1 {
 public:
  // a is referenced, not copied, and must outlive the structure unchanged; n >= 1. Built on up
  // to `threads` threads.
  RMQ_n_1(DT* a, DTidx n, int threads);
  ~RMQ_n_1();
  RMQ_n_1(const RMQ_n_1&) = delete;
  RMQ_n_1& operator=(const RMQ_n_1&) = delete;

  // A position in [i, j] holding the minimum of a[i .. j], chosen by the tie rule above.
  DTidx query(DTidx i, DTidx j);

 protected:
  // Index 0-31 of the lowest set bit of v; v != 0.
  DTidx lsb(DTidx v) const { return lsbtable(v); }
  static DTidx lsbtable(DTidx v) {
    if (v & 0xFF) return LSBTable256[v & 0xFF];
    if (v & 0xFFFF) return 8 + LSBTable256[(v >> 8) & 0xFF];
    if ((v >> 16) & 0xFF) return 16 + LSBTable256[(v >> 16) & 0xFF];
    return 24 + LSBTable256[v >> 24];
  }
  DTidx block(DTidx i) const { return i / bs; }
  // Fills Prec over blocks first .. last-1 and c for each of them.
  void build_blocks(DTidx first, DTidx last);
  // v with its x lowest bits cleared (x < 32).
  static DTidx clearbits(DTidx v, DTidx x) { return (v >> x) << x; }

  DT* a;
  DTidx* c;     // c[b]: position of the leftmost minimum of block b
  DTidx* Prec;  // in-block candidate bits, one word per position
  DTidx n;
  DTidx bs;  // block size, 32: one bit per position of a block in a DTidx
  DTidx nb;  // number of blocks
  // LSBTable256[v] = index of the lowest set bit of v for v = 1 .. 255; LSBTable256[0] = 0.
  static const char LSBTable256[256];
  RMQ_nlogn_1* RMQ_ST;  // sparse table over the block minima
};

#endif
