#include "FrequentStringsLinear.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "DatabaseLoader.h"
#include "MiningRun.h"
#include "OutputWriter.h"
#include "deep_shallow/ds_ssort.h"

void FrequentStringsLinear::frequent(char* filename1, char* filename2, int format, int min, int max,
                                     int threads) {
  if (min < 1) {
    printf("Minimum frequency must be >= 1!\n");
    fflush(stdout);
    return;
  }
  // Before any file is opened: a closed standard output would be taken by database 1.
  OutputWriter out;
  if (!out.open_stdout()) exit(kExitWriteError);

  const int overshoot = init_ds_ssort(500, 2000);
  DatabaseText text;
  const std::vector<DatabaseSpec> dbs = {
      DatabaseSpec{{InputFile{filename1, filename1}}, filename1},
      DatabaseSpec{{InputFile{filename2, filename2}}, filename2}};
  const bool known = format == 1 || format == 2;
  bool ok = overshoot != 0 &&
            load_databases(dbs, format == 2 ? InputFormat::Fasta : InputFormat::Raw,
                           LoadForm::FiveArgument, overshoot, threads, &text, stdout, !known);
  std::unique_ptr<int, decltype(&free)> SA(ok ? build_suffix_array(text, threads) : nullptr, &free);
  if (ok && !SA) {
    printf("<--> Error: Not enough memory for the suffix array !\n");
    ok = false;
  }
  if (!ok) {
    printf("FATAL ERROR IN SUFFIX ARRAY CONSTRUCTION\n");
    exit(-1);
  }
  TraversalRules rules;
  rules.ranges = {FrequencyRange{min, kUnbounded}, FrequencyRange{0, max}};
  mine_suffix_array(view_of(text, SA.get(), false), rules, threads, out);
}
