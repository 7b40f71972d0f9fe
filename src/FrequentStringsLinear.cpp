#include "FrequentStringsLinear.h"

#include <cstdio>
#include <cstdlib>

#include "MiningRun.h"
#include "OutputWriter.h"
#include "SAfor2DBnaive.h"

void FrequentStringsLinear::print(int* SA, unsigned char* t, int p, int l) {
  const unsigned char* s = t + SA[p];
  int n = 0;
  while (n < l && s[n] > 1) ++n;
  fwrite(s, 1, static_cast<size_t>(n), stdout);
  putchar('\n');
  fflush(stdout);
}

void FrequentStringsLinear::frequent(char* filename1, char* filename2, int format, int min,
                                     int max) {
  if (min < 1) {
    printf("Minimum frequency must be >= 1!\n");
    fflush(stdout);
    return;
  }
  // Before any file is opened: a closed standard output would be taken by database 1.
  OutputWriter out;
  if (!out.open_stdout()) exit(kExitWriteError);

  SAfor2DBnaive db(filename1, filename2, format);
  stage_done_after_load();
  SuffixArrayView v;
  v.t = db.t;
  v.length = db.length;
  v.SA = db.SA;
  v.db_start = {0, db.middle, db.length};
  v.strings = db.anz;
  v.db_units = {db.anz1, db.anz2};
  TraversalRules rules;
  rules.ranges = {FrequencyRange{min, kUnbounded}, FrequencyRange{0, max}};
  mine_suffix_array(v, rules, out);
}
