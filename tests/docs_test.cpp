// The documents shipped with the tool describe the options the binary has: the man page and the
// bash completion name every option of --help and no other, and every place that states the
// version states the binary's.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "run_binary.h"

namespace {

// The parent of the examples directory serves as the root for every document path below.
const std::string kSourceDir = std::string(STRMINE_EXAMPLES) + "/..";

// A file that cannot be opened fails the test without stopping it; the caller goes on with an
// empty string.
std::string read_source_file(const std::string& name) {
  std::ifstream in(kSourceDir + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Collects one capture group of each match; the set drops repeats and sorts the names.
std::set<std::string> matches(const std::string& text, const std::regex& re, int group = 1) {
  std::set<std::string> found;
  for (std::sregex_iterator i(text.begin(), text.end(), re), end; i != end; ++i) {
    found.insert((*i)[group].str());
  }
  return found;
}

// The options of --help: the long and short names that begin its option lines ("  -c, --counts",
// "      --per-file", "  --list LIST").
std::set<std::string> help_options() {
  const RunResult r = run_strmine({"--help"});
  EXPECT_EQ(r.status, 0);
  std::set<std::string> names;
  // In "  -c, --counts", group 1 is "-c, " and group 2 "--counts". The leading space is required,
  // so unindented lines are skipped.
  const std::regex line(R"(^ +(-[a-zA-Z], )?(--[a-z][a-z-]*))");
  std::istringstream lines(r.out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, line)) continue;
    names.insert(m[2].str());
    if (m[1].matched) names.insert(m[1].str().substr(0, 2));
  }
  return names;
}

// For "strmine 1.2.0\n" the newline is at 13, so 13 - 8 = 5 characters from index 8 give "1.2.0".
std::string version() {
  const RunResult r = run_strmine({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("strmine ", 0), 0u) << r.out;
  return r.out.substr(8, r.out.find('\n') - 8);
}

// Sets iterate in sorted order, so equal sets give equal strings, which lets the completion test
// compare them directly.
std::string describe(const std::set<std::string>& s) {
  std::string out;
  for (const std::string& x : s) out += " " + x;
  return out;
}

TEST(Docs, ManPageDescribesEveryOptionOfHelp) {
  const std::set<std::string> help = help_options();
  // Stops here if too few options were parsed, since two nearly empty sets could agree without
  // proving anything.
  ASSERT_GT(help.size(), 10u);
  // The option entries: the line after each .TP, with roff's escaped hyphens.
  std::string man = read_source_file("docs/strmine.1");
  // Must come before the entry search, whose pattern expects plain hyphens.
  man = std::regex_replace(man, std::regex(R"(\\-)"), "-");
  std::set<std::string> entries;
  // An entry line `.BR -c ", " --counts` yields both names; an option with only a long name lands
  // in group 1.
  const std::regex entry(R"(\.TP\n\.B[IR]? (-[a-zA-Z-][a-z-]*)(?: ", " (--[a-z][a-z-]*))?)");
  for (std::sregex_iterator i(man.begin(), man.end(), entry), end; i != end; ++i) {
    entries.insert((*i)[1].str());
    if ((*i)[2].matched) entries.insert((*i)[2].str());
  }
  std::set<std::string> missing, extra;
  for (const std::string& o : help) {
    if (!entries.count(o)) missing.insert(o);
  }
  for (const std::string& o : entries) {
    if (!help.count(o)) extra.insert(o);
  }
  EXPECT_TRUE(missing.empty()) << "options of --help without an entry in docs/strmine.1:"
                               << describe(missing);
  EXPECT_TRUE(extra.empty()) << "entries of docs/strmine.1 that --help does not name:"
                             << describe(extra);
}

TEST(Docs, BashCompletionOffersEveryLongOptionOfHelp) {
  std::set<std::string> help;
  for (const std::string& o : help_options()) {
    if (o.rfind("--", 0) == 0) help.insert(o);
  }
  // Kept in a named variable because the match results hold iterators into it.
  const std::string script = read_source_file("tools/strmine-completion.bash");
  // Without a match, group 1 reads as an empty string, and the final comparison then shows no
  // options offered.
  const std::smatch words = [&] {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(script, m, std::regex("opts=\"([^\"]*)\"")));
    return m;
  }();
  const std::string list = words[1].str();
  const std::set<std::string> offered = matches(list, std::regex(R"((--[a-z][a-z-]*))"));
  EXPECT_EQ(describe(offered), describe(help));
}

TEST(Docs, VersionIsTheSameEverywhere) {
  const std::string v = version();
  // The closing quote keeps 1.2 from matching inside "strmine 1.2.0".
  EXPECT_NE(read_source_file("docs/strmine.1").find("\"strmine " + v + "\""), std::string::npos)
      << "the .TH line of docs/strmine.1 names another version than " << v;
  EXPECT_NE(read_source_file("CITATION.cff").find("\nversion: " + v + "\n"), std::string::npos);
  // No newline is required after the version, so a heading may carry more text.
  EXPECT_NE(read_source_file("CHANGELOG.md").find("\n## " + v), std::string::npos)
      << "CHANGELOG.md has no section for " << v;
}

}  // namespace
