// docs/ARCHITECTURE.md names only files and folders that exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

const std::string kSourceDir = std::string(STRMINE_EXAMPLES) + "/..";

TEST(ArchitectureDoc, NamesOnlyPathsThatExist) {
  std::ifstream in(kSourceDir + "/docs/ARCHITECTURE.md", std::ios::binary);
  ASSERT_TRUE(in);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  // A path is a code span with a slash, or one that ends like a source file.
  const std::regex span("`([^`]+)`");
  const std::regex path(R"(^[A-Za-z0-9_./-]+(/|\.(cpp|h|md))$|^[A-Za-z0-9_.-]+/[A-Za-z0-9_./-]*$)");
  int paths = 0;
  for (std::sregex_iterator i(doc.begin(), doc.end(), span), end; i != end; ++i) {
    const std::string name = (*i)[1].str();
    if (!std::regex_match(name, path)) continue;
    ++paths;
    EXPECT_TRUE(std::filesystem::exists(kSourceDir + "/" + name)) << name;
  }
  EXPECT_GT(paths, 20);  // the document does name the files
}

}  // namespace
