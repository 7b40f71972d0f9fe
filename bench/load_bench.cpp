// Load time of two databases through the five-argument form's loader (no suffix sorting):
// the median of RUNS loads, with THREADS worker threads.
//
//   load_bench TYPE DB1 DB2 [RUNS [THREADS]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ParallelFor.h"
#include "SAfor2DBnaive.h"

namespace {

// Hands back a one-entry array: the load is what is timed.
class NoSort : public ConstructSA {
 public:
  int* construct(unsigned char*, int, int**) override {
    return static_cast<int*>(malloc(sizeof(int)));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: load_bench TYPE DB1 DB2 [RUNS [THREADS]]\n");
    return 2;
  }
  const int runs = argc > 4 ? atoi(argv[4]) : 5;
  const int threads = argc > 5 ? atoi(argv[5]) : hardware_threads();
  std::vector<double> secs;
  long long length = 0;
  for (int i = 0; i < runs; ++i) {
    NoSort ns;
    auto t0 = std::chrono::steady_clock::now();
    SAfor2DBnaive db(argv[2], argv[3], atoi(argv[1]), &ns, threads);
    secs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!db.SA) return 1;
    length = db.length;
  }
  std::sort(secs.begin(), secs.end());
  const double med = secs[secs.size() / 2];
  printf("text %lld bytes, median %.3f s over %d runs, %.0f MB/s\n", length, med, runs,
         length / 1e6 / med);
  return 0;
}
