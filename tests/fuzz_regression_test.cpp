// Replays every kept fuzz input (the seed corpus and the inputs that once made a check fail)
// through the same checks as the libFuzzer targets.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "checks.h"
#include "fuzz_util.h"

namespace {

// The name is also the directory under each kind and a part of the test names, so renaming a
// target means moving its inputs too.
struct Target {
  const char* name;
  int (*check)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"loader", check_loader},
    {"sorter", check_sorter},
    {"run", check_run},
    {"command_line", check_command_line},
    {"decompress", check_decompress},
    {"databases", check_databases},
    {"run_options", check_run_options},
    {"subset_sort", check_subset_sort},
};

// Kept inputs that still fail because of a known fault that is being fixed elsewhere:
// "<kind>/<target>/<file>" and the fault.
// None today.
const std::map<std::string, std::string> kKnownFaults = {};

struct KeptInput {
  std::string kind;  // "corpus" or "regressions"
  // Points into kTargets, whose entries outlive every test; EveryTargetHasSeeds compares this
  // address.
  const Target* target;
  std::string file;
  std::string key() const { return kind + "/" + target->name + "/" + file; }
};

// A directory that cannot be opened adds no inputs and raises no error.
std::vector<KeptInput> kept_inputs() {
  std::vector<KeptInput> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    for (const Target& target : kTargets) {
      const std::string dir = std::string(STRMINE_FUZZ_DIR) + "/" + kind + "/" + target.name;
      std::vector<std::string> files;
      if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
          // The dot test drops "." and ".." along with hidden files.
          if (e->d_name[0] != '.') files.push_back(e->d_name);
        }
        closedir(d);
      }
      // readdir promises no order; sorting keeps the index in each test name the same between runs
      // over the same files.
      std::sort(files.begin(), files.end());
      for (const std::string& f : files) inputs.push_back({kind, &target, f});
    }
  }
  return inputs;
}

void PrintTo(const KeptInput& in, std::ostream* os) {
  *os << in.key();
}

class FuzzRegression : public testing::TestWithParam<KeptInput> {};

TEST_P(FuzzRegression, CheckPasses) {
  const KeptInput& in = GetParam();
  const auto known = kKnownFaults.find(in.key());
  // Skips before the check runs, so a known fault that crashes cannot end the whole run.
  if (known != kKnownFaults.end()) GTEST_SKIP() << "known fault, not fixed yet: " << known->second;
  const std::string bytes = read_file(std::string(STRMINE_FUZZ_DIR) + "/" + in.key());
  EXPECT_EQ(in.target->check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
      << in.key() << " (the difference is on standard error)";
}

// GoogleTest wants unique names of letters, digits and underscores. Files "a-b" and "a.b" both
// turn into "a_b", so the index keeps them apart: corpus/run/a-b at index 7 gives
// "corpus_run_a_b_7".
std::string test_name(const testing::TestParamInfo<KeptInput>& info) {
  std::string name = info.param.kind + "_" + info.param.target->name + "_" + info.param.file;
  for (char& c : name) {
    // The cast matters because isalnum is undefined for negative char values.
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(KeptInputs, FuzzRegression, testing::ValuesIn(kept_inputs()), test_name);

// Catches a missing or empty directory, which would otherwise just mean fewer tests; an input of
// either kind is enough.
TEST(FuzzRegression, EveryTargetHasSeeds) {
  const std::vector<KeptInput> inputs = kept_inputs();
  for (const Target& target : kTargets) {
    EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), [&](const KeptInput& in) {
      return in.target == &target;
    })) << target.name;
  }
}

}  // namespace
