// strmine: mines the strings that are frequent in one database of strings and rare in another.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FrequentStringsLinear.h"

namespace {

// strtol in base 10, truncated to the low 32 bits.
int to_int(const char* s) {
  return static_cast<int>(
      static_cast<uint32_t>(static_cast<unsigned long>(strtol(s, nullptr, 10))));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    printf("Usage:\n\n");
    printf("%s", argv[0] ? argv[0] : "");
    printf(" [type] [database 1] [database 2] [min] [max]\n");
    printf("\nwhere [type] is either \"1\" (for raw text) or \"2\" (for FASTA format),\n");
    printf("[min] => 1 is the minimum frequency threshold for [database 1],\n");
    printf("and [max] => 1 is the maximum frequency threshold for [database 2].\n");
    return 0;
  }
  if (to_int(argv[4]) <= 0) {
    printf("Minimum frequency threshold must be at least 1. Exit.\n");
    exit(0);
  }
  if (to_int(argv[5]) <= 0) {
    printf("Maximum frequency threshold must be greater than 0. Exit.\n");
    exit(0);
  }
  int max = to_int(argv[5]);
  int min = to_int(argv[4]);
  int type = to_int(argv[1]);
  FrequentStringsLinear freq;
  freq.frequent(argv[2], argv[3], type, min, max);
  return 0;
}
