/*
 * Loads two database files into one text through load_databases, records where each string ends
 * and builds the suffix array over the text. construct() does all of this from the constructor,
 * setting the members that index() and the destructor rely on. A failure leaves SA null.
 */
#include "SAfor2DBnaive.h"

#include <cstdlib>
#include <new>

SAfor2DBnaive::SAfor2DBnaive(char* filename1, char* filename2, int format, ConstructSA* constr)
    : SA(nullptr), t(nullptr), anz1(0), anz2(0), anz(0), length(0), middle(0), bound(nullptr) {
  SA = construct(constr, filename1, filename2, format, 0);
}

SAfor2DBnaive::~SAfor2DBnaive() {
  free(t);
  free(SA);
  delete[] bound;
}

int SAfor2DBnaive::index(int i) {
  // Positions outside the strings have no string (the terminator, or a caller error).
  if (anz <= 0 || i <= bound[0] || i > bound[anz]) return -1;
  // String k covers bound[k] + 1 through bound[k + 1], its separator included. With bound {-1, 3,
  // 7}, position 3 gives 0 and position 4 gives 1.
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
  // An empty line gives 0 and a last line without newline its length; end of file before any byte
  // gives -1.
  return (c == EOF && z == 0) ? -1 : z;
}

int* SAfor2DBnaive::construct(ConstructSA* constr, char* filename1, char* filename2, int format,
                              int overshoot) {
  std::vector<DatabaseSpec> dbs(2);
  dbs[0].files.push_back({filename1, filename1});
  dbs[1].files.push_back({filename2, filename2});
  const bool known = format == 1 || format == 2;
  DatabaseText text;
  if (!load_databases(dbs, format == 2 ? InputFormat::Fasta : InputFormat::Raw,
                      LoadForm::FiveArgument, overshoot, &text, stdout, !known)) {
    return nullptr;
  }
  length = text.length;
  middle = text.db_start[1];
  anz1 = static_cast<int>(text.db_strings[0]);
  anz2 = static_cast<int>(text.db_strings[1]);
  anz = anz1 + anz2;
  t = text.release();

  bound = new (std::nothrow) int[static_cast<size_t>(anz) + 1];
  if (!bound) {
    printf("<--> Error: Not enough memory for the string bounds !\n");
    return nullptr;
  }
  // With -1 here, string 0 starts at bound[0] + 1 = 0 by the same rule as the others.
  bound[0] = -1;
  int j = 1;
  for (int p = 0; p < length; ++p) {
    if (t[p] == 1) bound[j++] = p;
  }
  int* sa = constr->construct(t, length + 1, nullptr);
  if (!sa) printf("<--> Error: Not enough memory for the suffix array !\n");
  return sa;
}
