#include "FrequentStringsLinear.h"

#include <cstdio>
#include <cstdlib>

void FrequentStringsLinear::frequent(char* filename1, char* filename2, int format, int min,
                                     int max) {
  (void)filename1;
  (void)filename2;
  (void)format;
  (void)max;
  if (min < 1) {
    printf("Minimum frequency must be >= 1!\n");
    fflush(stdout);
    return;
  }
  fprintf(stderr, "strmine: mining is not available in this build yet\n");
  exit(2);
}

void FrequentStringsLinear::print(int* SA, unsigned char* t, int p, int l) {
  (void)SA;
  (void)t;
  (void)p;
  (void)l;
}
