// List files of samples: names, paths, comments and the errors of malformed lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListFile.h"
#include "temp_dir.h"

namespace {

// The entries as "line:name=path" items, or "error: ..." when the list is refused.
std::string parsed(const std::string& text, const std::string& list = "lists/cases.txt") {
  std::vector<ListFile::Entry> entries;
  std::string error;
  if (!ListFile::parse(text, list, &entries, &error)) return "error: " + error;
  std::string s;
  for (const ListFile::Entry& e : entries) {
    if (!s.empty()) s += " ";
    s += std::to_string(e.line) + ":" + e.name + "=" + e.path;
  }
  return s;
}

TEST(ListFile, Entries) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"a x.fa\nb /abs/y.fa\n", "1:a=lists/x.fa 2:b=/abs/y.fa"},
      // Comments and blank lines are skipped but counted.
      {"# header\n\n   \n\t# indented comment\na x.fa\n", "5:a=lists/x.fa"},
      // The path runs to the end of the line: inner spaces kept, outer blanks dropped.
      {"  a \t my genome 1.fa  \t\n", "1:a=lists/my genome 1.fa"},
      // CRLF line ends and a last line without a newline.
      {"a x.fa\r\nb y.fa", "1:a=lists/x.fa 2:b=lists/y.fa"},
      // A '#' after the name is part of the path; a path may be reused under another name.
      {"a #x.fa\nb #x.fa\n", "1:a=lists/#x.fa 2:b=lists/#x.fa"},
      {"a sub/dir/x.fa.gz\n", "1:a=lists/sub/dir/x.fa.gz"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
  // A list in the current directory leaves relative paths as they are.
  EXPECT_EQ(parsed("a x.fa\n", "cases.txt"), "1:a=x.fa");
}

TEST(ListFile, Refused) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"a x.fa\n\nname-only\n",
       "error: lists/cases.txt:3: malformed line: sample name 'name-only' has no path after it"},
      {"a x.fa\n  b   \n",
       "error: lists/cases.txt:2: malformed line: sample name 'b' has no path after it"},
      {"a x.fa\nb y.fa\na z.fa\n",
       "error: lists/cases.txt:3: sample name 'a' is already used on line 1"},
      {"", "error: lists/cases.txt: the list file names no sample"},
      {"# only a comment\n\n", "error: lists/cases.txt: the list file names no sample"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
  EXPECT_EQ(parsed(std::string("a x.fa\nb y\0.fa\n", 15)),
            "error: lists/cases.txt:2: malformed line: it holds a NUL byte");
}

TEST(ListFile, ReadsFromDisk) {
  TempDir td;
  const std::string list = td.write("l/cases.txt", "s1 a.fa\ns2 b c.fa\n");
  std::vector<ListFile::Entry> entries;
  std::string error;
  ASSERT_TRUE(ListFile::read(list, &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, "s2");
  EXPECT_EQ(entries[1].path, td.path() + "/l/b c.fa");

  const std::string missing = td.path() + "/none.txt";
  EXPECT_FALSE(ListFile::read(missing, &entries, &error));
  EXPECT_EQ(error, "cannot open list file " + missing + ": No such file or directory");
  EXPECT_FALSE(ListFile::read(td.path(), &entries, &error));  // a directory
  EXPECT_EQ(error, "cannot read list file " + td.path() + ": Is a directory");
}

}  // namespace
