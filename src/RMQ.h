// Range-minimum queries: the value and index types of the structures. Each structure answers
// query(i, j), both bounds inclusive (i <= j < n, neither swapped nor checked), with a position
// in [i, j] holding the minimum of the values at i .. j; which of several equal minima it
// returns is fixed by each structure.
#ifndef STRMINE_RMQ_H
#define STRMINE_RMQ_H

typedef int DT;              // values, compared as signed numbers (-1 sentinels sort first)
typedef unsigned int DTidx;  // positions, lengths and results

#endif
