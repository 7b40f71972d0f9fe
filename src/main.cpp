// strmine: mines the strings that are frequent in one database of strings and rare in another.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ExitStatus.h"
#include "FrequentStringsLinear.h"
#include "ListFile.h"
#include "MallocArenas.h"
#include "MiningRun.h"
#include "OutputIsInput.h"
#include "OutputWriter.h"
#include "ParallelFor.h"
#include "ProgressReporter.h"
#include "RunMessages.h"
#include "StandardDescriptors.h"

namespace {

// strtol in base 10, truncated to the low 32 bits.
int to_int(const char* s) {
  return static_cast<int>(
      static_cast<uint32_t>(static_cast<unsigned long>(strtol(s, nullptr, 10))));
}

// Writes the text of --help or --version to standard output.
int write_text(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "strmine: error writing output: %s\n", strerror(errno));
    return kExitWriteError;
  }
  return kExitOk;
}

// The thread count of a run that names none: STRMINE_THREADS when it is set, else every
// hardware thread. False, after a message, when its value is not a thread count.
bool default_threads(int* threads) {
  const char* s = getenv("STRMINE_THREADS");
  if (!s) {
    *threads = hardware_threads();
    return true;
  }
  if (!parse_thread_count(s, threads)) {
    fprintf(stderr,
            "strmine: invalid STRMINE_THREADS value '%s': expected a whole number of threads "
            "from 1 to %d\n",
            s, kMaxThreads);
    return false;
  }
  return true;
}

int options_form(int argc, char** argv) {
  CommandLine cl = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
  switch (cl.action) {
    case CommandLine::Action::Help:
      return write_text(CommandLine::help());
    case CommandLine::Action::Version:
      return write_text(CommandLine::version());
    case CommandLine::Action::UsageError:
      fprintf(stderr, "strmine: %s\nTry 'strmine --help' for more information.\n",
              cl.message.c_str());
      return kExitUsage;
    case CommandLine::Action::Run:
      break;
  }
  MiningOptions& opt = cl.options;
  std::vector<strmine::Error> errors;
  const auto failed = [&errors](int status) {
    report_failures(errors, LoadForm::Options, {}, stdout, stderr);
    return status;
  };
  // The list files first: their failures come before anything else is looked at.
  if (!ListFile::resolve(&opt.databases, &errors)) return failed(kExitLoadFailure);
  if (opt.threads == 0 && !default_threads(&opt.threads)) return kExitLoadFailure;
  // Left to itself, the report stays off when the mined strings scroll on a terminal too.
  int progress = opt.progress;
  if (progress < 0 && opt.output.empty() && isatty(STDOUT_FILENO)) progress = 0;
  // Replacing an input by the output would destroy it, and the run may still need to read it.
  const std::string clash = output_is_input(opt);
  if (!clash.empty()) {
    fprintf(stderr, "strmine: %s\n", clash.c_str());
    return kExitUsage;
  }
  // The output is opened first: a failure there costs no work.
  OutputWriter out;
  if (!(opt.output.empty() ? out.open_stdout() : out.open_file(opt.output))) return kExitWriteError;
  progress_configure(progress);
  const int status = run_mining(opt, out, &errors);
  if (status == kExitOk) progress_stage("done", 0);  // the total time
  progress_finish();
  return failed(status);
}

}  // namespace

int five_argument_form(int argc, char** argv);

int main(int argc, char** argv) {
  // Before any file is opened, so that none of them becomes standard input, output or error.
  guard_standard_descriptors();
  limit_malloc_arenas();
  // The run's stages report a shortage of memory themselves; this is the last resort for any
  // allocation outside them.
  try {
    if (CommandLine::is_options_form(argc, argv)) return options_form(argc, argv);
    return five_argument_form(argc, argv);
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fprintf(stderr, "strmine: not enough memory\n");
    return kExitLoadFailure;
  }
}

// The five-argument form's usage text and threshold messages are written to standard output,
// and the status says the arguments were refused: 2, or 3 when the text could not be written.
int refused_arguments() {
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "strmine: error writing output: %s\n", strerror(errno));
    return kExitWriteError;
  }
  return kExitUsage;
}

int five_argument_form(int argc, char** argv) {
  if (argc != 6) {
    printf("Usage:\n\n");
    printf("%s", argv[0] ? argv[0] : "");
    printf(" [type] [database 1] [database 2] [min] [max]\n");
    printf("\nwhere [type] is either \"1\" (for raw text) or \"2\" (for FASTA format),\n");
    printf("[min] => 1 is the minimum frequency threshold for [database 1],\n");
    printf("and [max] => 1 is the maximum frequency threshold for [database 2].\n");
    return refused_arguments();
  }
  if (to_int(argv[4]) <= 0) {
    printf("Minimum frequency threshold must be at least 1. Exit.\n");
    return refused_arguments();
  }
  if (to_int(argv[5]) <= 0) {
    printf("Maximum frequency threshold must be greater than 0. Exit.\n");
    return refused_arguments();
  }
  int threads = 0;
  if (!default_threads(&threads)) return kExitLoadFailure;
  int max = to_int(argv[5]);
  int min = to_int(argv[4]);
  int type = to_int(argv[1]);
  FrequentStringsLinear freq;
  return freq.frequent(argv[2], argv[3], type, min, max, threads);
}
