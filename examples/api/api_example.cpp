// A program that uses the strmine library: writes, with their frequencies, the strings that
// occur in at least MIN strings of DB1 and in no string of DB2, like
//   strmine -c -f MIN inf -f 0 0 DB1 DB2
//
//   api_example MIN DB1 DB2
#include <strmine/strmine.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Hands the output lines to standard output as they come.
class StdoutSink : public strmine::Sink {
 public:
  bool write(const char* data, size_t size) override {
    return fwrite(data, 1, size, stdout) == size;  // false stops the run
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s MIN DB1 DB2\n", argv[0]);
    return 2;
  }
  strmine::Options opt;
  opt.databases = {strmine::database({argv[2]}), strmine::database({argv[3]})};
  opt.ranges = {{atoll(argv[1]), strmine::kUnbounded}, {0, 0}};
  opt.counts = true;

  StdoutSink sink;
  std::vector<strmine::Error> errors;
  const int status = strmine::run(opt, sink, &errors);
  if (fflush(stdout) != 0) return strmine::kOutputError;
  for (const strmine::Error& e : errors) fprintf(stderr, "api_example: %s\n", e.message.c_str());
  return status;
}
