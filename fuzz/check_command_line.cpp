// The options form's parser on arbitrary arguments: no crash, and a result that holds together.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "ListFile.h"
#include "MiningOptions.h"
#include "checks.h"
#include "fuzz_util.h"

namespace {

// Files the arguments can name, relative to the temporary directory, in which the parser runs:
// databases, list files (good, with a duplicate name, malformed) and a list of a missing file.
void write_fixtures() {
  static bool written = false;
  if (written) return;
  written = true;
  write_temp_file("a.fa", ">r\nACGT\n");
  write_temp_file("b.txt", "ab\n");
  write_temp_file("l1", "s1 a.fa\n# comment\ns2  b.txt\n");
  write_temp_file("l2", "s1 a.fa\ns1 b.txt\n");
  write_temp_file("l3", "lonely\n");
  write_temp_file("l4", "s missing.txt\n");
}

// The command line as the program takes it: parsed, then its list files read. A list that
// fails leaves its message in *load.
CommandLine take(const std::vector<std::string>& args, std::string* load) {
  CommandLine cl = CommandLine::parse(args);
  std::vector<strmine::Error> errors;
  if (cl.action == CommandLine::Action::Run && !ListFile::resolve(&cl.options.databases, &errors)) {
    *load = errors.empty() ? std::string() : errors[0].message;
    if (errors.size() != 1) *load += " (not one error)";
  }
  return cl;
}

std::string summary(const CommandLine& cl, const std::string& load) {
  std::string s = std::to_string(static_cast<int>(cl.action)) + ":" + cl.message + ":" + load;
  for (const DatabaseSpec& db : cl.options.databases) {
    s += "|";
    for (const InputFile& f : db.files) s += f.path + "=" + f.name + ";";
  }
  return s;
}

}  // namespace

int check_command_line(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= 64; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  // Only the fixtures may be read: no absolute paths, no way out of the directory.
  for (const std::string& a : args) {
    if (a.find('/') != std::string::npos) return 0;
  }
  write_fixtures();
  auto fail = [&](const std::string& what) {
    return fuzz_failure("command line", what, data, size);
  };

  const int cwd = open(".", O_RDONLY | O_DIRECTORY);
  if (cwd < 0 || chdir(temp_dir().c_str()) != 0) return fail("cannot enter the fixture directory");
  std::string load, load_again;
  const CommandLine cl = take(args, &load);
  const CommandLine again = take(args, &load_again);
  const bool back = fchdir(cwd) == 0;
  close(cwd);
  if (!back) return fail("cannot return to the working directory");

  if (summary(cl, load) != summary(again, load_again)) {
    return fail("a second parse differs: \"" + escape(summary(cl, load)) + "\" then \"" +
                escape(summary(again, load_again)) + "\"");
  }
  if (cl.message.find('\n') != std::string::npos) return fail("the message holds a newline");
  if (load.find('\n') != std::string::npos) return fail("the load message holds a newline");
  if (!load.empty()) return 0;  // a list file refused
  const MiningOptions& opt = cl.options;
  switch (cl.action) {
    case CommandLine::Action::Run: {
      if (!cl.message.empty()) return fail("a run with a message: " + escape(cl.message));
      const std::string problem = check_options(opt);
      if (!problem.empty()) return fail("a run with options that fail their check: " + problem);
      if (opt.databases.empty()) return fail("a run without a database");
      for (const DatabaseSpec& db : opt.databases) {
        if (db.files.empty()) return fail("a database without files");
        for (const InputFile& f : db.files) {
          if (f.path.empty()) return fail("a file with an empty path");
        }
      }
      if (!opt.ranges.empty() && opt.ranges.size() != opt.databases.size()) {
        return fail("ranges for some databases only");
      }
      if (opt.threads < 0 || opt.min_length < 0) return fail("a negative count");
      break;
    }
    case CommandLine::Action::UsageError:
      if (cl.message.empty()) return fail("a failure without a message");
      break;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
      break;
  }
  return 0;
}
