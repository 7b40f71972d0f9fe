/*
 * Loads two databases into one text, records where each string ends, and has a suffix-array
 * constructor sort the text. Both constructors go through construct, which fills the counts and
 * the text before the bounds, because the bounds are sized by the string count and filled by
 * scanning the text. index then searches those bounds to turn a text position into a string
 * number. A null SA tells the caller that a step failed.
 */
#include "SAfor2DBnaive.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ParallelFor.h"
#include "RunMessages.h"
#include "constructSAdeepShallow.h"
#include "deep_shallow/ds_ssort.h"

namespace {

const size_t kBoundBlock = 1 << 22;

// Writes the position of every separator of t[0, n) to out, in order: blocks of the text are
// counted, then filled, on up to `threads` threads.
void fill_bounds(const unsigned char* t, size_t n, int threads, int* out) {
  const size_t blocks = (n + kBoundBlock - 1) / kBoundBlock;
  std::vector<size_t> first(blocks + 1, 0);
  parallel_for(
      blocks,
      [&](size_t b, int) {
        const unsigned char* p = t + b * kBoundBlock;
        const size_t k = std::min(kBoundBlock, n - b * kBoundBlock);
        size_t c = 0;
        for (size_t i = 0; i < k; ++i) c += p[i] == 1;
        first[b + 1] = c;
      },
      threads);
  // Turns counts per block into start offsets: counts 3, 0, 2 become first = 0, 3, 3, 5, so block
  // 2 writes from out[3]. Each block thus fills its own range of out and needs no lock.
  for (size_t b = 0; b < blocks; ++b) first[b + 1] += first[b];
  parallel_for(
      blocks,
      [&](size_t b, int) {
        const unsigned char* p = t + b * kBoundBlock;
        const unsigned char* end = t + std::min(n, (b + 1) * kBoundBlock);
        int* o = out + first[b];
        while (
            (p = static_cast<const unsigned char*>(memchr(p, 1, static_cast<size_t>(end - p))))) {
          *o++ = static_cast<int>(p - t);
          // Steps past the separator just found; otherwise memchr would return it again forever.
          ++p;
        }
      },
      threads);
}

}  // namespace

SAfor2DBnaive::SAfor2DBnaive(char* filename1, char* filename2, int format)
    : SA(nullptr), t(nullptr), anz1(0), anz2(0), anz(0), length(0), middle(0), bound(nullptr) {
  const int overshoot = init_ds_ssort(500, 2000);
  if (overshoot == 0) return;
  ConstructSAdeepShallow constr(1);
  SA = construct(&constr, filename1, filename2, format, overshoot, 1);
}

SAfor2DBnaive::SAfor2DBnaive(char* filename1, char* filename2, int format, ConstructSA* constr,
                             int threads)
    : SA(nullptr), t(nullptr), anz1(0), anz2(0), anz(0), length(0), middle(0), bound(nullptr) {
  SA = construct(constr, filename1, filename2, format, 0, threads);
}

SAfor2DBnaive::~SAfor2DBnaive() {
  free(t);
  free(SA);
  delete[] bound;
}

// Binary search keeping bound[li] < i <= bound[re]. With separators at 2 and 4, bound is {-1, 2,
// 4}: position 3 gives 1, and position 2, itself a separator, gives 0. After a failed load anz is
// still 0, so bound is not read.
int SAfor2DBnaive::index(int i) {
  // Positions outside the strings have no string (the terminator, or a caller error).
  if (anz <= 0 || i <= bound[0] || i > bound[anz]) return -1;
  int re = anz, li = 0, mitte = re / 2;
  for (;;) {
    if (bound[mitte] < i) {
      if (i <= bound[mitte + 1]) return mitte;
      li = mitte;
    } else {
      re = mitte;
    }
    mitte = (li + re) / 2;
  }
}

int SAfor2DBnaive::readln(char* s, int n, FILE* iop) {
  int c = EOF;
  char* cs = s;
  int z = 0;
  while (--n > 0 && (c = getc(iop)) != EOF) {
    *cs++ = static_cast<char>(c);
    if (c == '\n') break;
    ++z;
  }
  *cs = 0;
  return (c == EOF && z == 0) ? -1 : z;
}

int* SAfor2DBnaive::construct(ConstructSA* constr, char* filename1, char* filename2, int format,
                              int overshoot, int threads) {
  std::vector<DatabaseSpec> dbs(2);
  dbs[0].files.push_back({filename1, filename1});
  dbs[1].files.push_back({filename2, filename2});
  const bool known = format == 1 || format == 2;
  DatabaseText text;
  std::vector<LoadError> errors;
  if (!load_databases(dbs, format == 2 ? InputFormat::Fasta : InputFormat::Raw,
                      LoadForm::FiveArgument, overshoot, threads, &text, &errors, !known)) {
    report_failures(errors, LoadForm::FiveArgument, {filename1, filename2}, stdout, stderr, false);
    return nullptr;
  }
  length = text.length;
  middle = text.db_start[1];
  anz1 = static_cast<int>(text.db_strings[0]);
  anz2 = static_cast<int>(text.db_strings[1]);
  anz = anz1 + anz2;
  // The object owns the text from here, so the early return below leaves it to the destructor.
  t = text.release();

  bound = new (std::nothrow) int[static_cast<size_t>(anz) + 1];
  if (!bound) {
    printf("<--> Error: Not enough memory for the string bounds !\n");
    return nullptr;
  }
  // The sentinel lets string 0 follow the general rule: string k spans bound[k] + 1 to bound[k +
  // 1].
  bound[0] = -1;
  fill_bounds(t, static_cast<size_t>(length), threads, bound + 1);
  // The length passed includes the terminator, hence length + 1 entries in SA.
  int* sa = constr->construct(t, length + 1, nullptr);
  if (!sa) printf("<--> Error: Not enough memory for the suffix array !\n");
  return sa;
}
