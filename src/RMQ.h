// Range-minimum queries: the value and index types and the interface every structure keeps.
#ifndef STRMINE_RMQ_H
#define STRMINE_RMQ_H

typedef int DT;              // values, compared as signed numbers (-1 sentinels sort first)
typedef unsigned int DTidx;  // positions, lengths and results

class RMQ {
 public:
  // Position p in [i, j] (both inclusive, i <= j < n) holding the minimum of the values at
  // i .. j. Arguments are neither swapped nor checked. Which of several equal minima is
  // returned is fixed by each implementation.
  virtual DTidx query(DTidx i, DTidx j) = 0;

  // Virtual so that a structure held through RMQ* can be deleted through it.
  virtual ~RMQ() {}
};

#endif
