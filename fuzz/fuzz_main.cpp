// libFuzzer entry point of one check (FUZZ_CHECK names it): a failed check is a finding.
#include <cstdlib>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FUZZ_CHECK(data, size) != 0) abort();
  return 0;
}
