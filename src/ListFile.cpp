/*
 * Turns list files into input files of the databases that name them. resolve() drives the work:
 * for each such database read() loads the whole list into memory, parse() splits it into entries,
 * and resolve() checks their names against the run before appending them. Failures travel up as a
 * message and a line number, which resolve() wraps in one strmine::Error.
 */
#include "ListFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "MessageText.h"

namespace {

// The carriage return counts as a blank, so lines ending in CR LF lose it when parse() trims them.
// The newline is left out because parse() has already split on it.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The directory part of a path with its trailing slash ("" when there is none).
std::string directory_of(const std::string& path) {
  // "lists/a.txt" gives "lists/", while "a.txt" gives "", which leaves its relative paths as
  // written.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool ListFile::read(const std::string& path, std::vector<Entry>* entries, std::string* error,
                    int* error_line) {
  if (error_line) *error_line = 0;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open list file " + path_for_message(path) + ": " + strerror(errno);
    return false;
  }
  std::string text;
  char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) {
    // Tested before the append, so the text held never exceeds the limit, even for an endless
    // input.
    if (text.size() + got > kMaxBytes) {
      fclose(f);
      *error = "list file " + path_for_message(path) + " is larger than " +
               std::to_string(kMaxBytes >> 20) + " MiB";
      return false;
    }
    text.append(buf, got);
  }
  const bool failed = ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int err = errno;
  fclose(f);
  if (failed) {
    *error = "cannot read list file " + path_for_message(path) + ": " + strerror(err);
    return false;
  }
  return parse(text, path, entries, error, error_line);
}

bool ListFile::parse(const std::string& text, const std::string& path, std::vector<Entry>* entries,
                     std::string* error, int* error_line) {
  if (error_line) *error_line = 0;
  const std::string dir = directory_of(path);
  std::unordered_map<std::string, int> first_line;  // name -> line that gave it
  std::vector<Entry> found;
  size_t pos = 0;
  for (int line = 1; pos < text.size(); ++line) {
    size_t end = text.find('\n', pos);
    // A last line without a newline ends at the end of the text; pos then passes the size and the
    // loop stops.
    if (end == std::string::npos) end = text.size();
    size_t b = pos;
    size_t e = end;
    pos = end + 1;
    // Builds the message prefix and also sets *error_line, so each failure tied to a line must go
    // through it.
    const auto where = [&] {
      if (error_line) *error_line = line;
      return path + ":" + std::to_string(line) + ": ";
    };
    // Tested before comments are skipped, so a NUL in a comment line fails too. Kept in a path, it
    // would cut the path short wherever that is used as a C string.
    if (memchr(text.data() + b, '\0', e - b)) {
      *error = where() + "malformed line: it holds a NUL byte";
      return false;
    }
    while (b < e && is_blank(text[b])) ++b;
    while (e > b && is_blank(text[e - 1])) --e;
    if (b == e || text[b] == '#') continue;
    size_t name_end = b;
    while (name_end < e && !is_blank(text[name_end])) ++name_end;
    std::string name = text.substr(b, name_end - b);
    size_t p = name_end;
    while (p < e && is_blank(text[p])) ++p;
    if (p == e) {
      *error = where() + "malformed line: sample name '" + name + "' has no path after it";
      return false;
    }
    std::string file = text.substr(p, e - p);
    // The test for p == e above ensures that file is not empty here. In "lists/a.txt", the path
    // "x/y.fa" becomes "lists/x/y.fa".
    if (file[0] != '/') file = dir + file;
    // emplace keeps an existing entry, so on a duplicate seen.first still holds the earlier line.
    const auto seen = first_line.emplace(name, line);
    if (!seen.second) {
      *error = where() + "sample name '" + name + "' is already used on line " +
               std::to_string(seen.first->second);
      return false;
    }
    found.push_back(Entry{std::move(name), std::move(file), line});
  }
  if (found.empty()) {
    *error = path + ": the list file names no sample";
    return false;
  }
  *entries = std::move(found);
  return true;
}

// On failure *dbs may be partly changed: databases already handled keep their appended files and
// have no list any more.
bool ListFile::resolve(std::vector<strmine::DatabaseSpec>* dbs,
                       std::vector<strmine::Error>* errors) {
  struct Origin {
    std::string list;  // empty: given directly
    int line;
  };
  const auto fail = [errors](const std::string& list, int line, const std::string& message) {
    strmine::Error e;
    e.kind = strmine::ErrorKind::List;
    e.message = one_line(message);
    e.path = list;
    e.line = line;
    errors->push_back(std::move(e));
    return false;
  };
  std::unordered_map<std::string, Origin> names;
  // Names from all databases go in before any list is read, so a list also clashes with a file
  // given directly to a later database. Repeats among direct files are ignored here.
  for (const strmine::DatabaseSpec& db : *dbs) {
    for (const strmine::InputFile& f : db.files) names.emplace(f.name, Origin{"", 0});
  }
  for (strmine::DatabaseSpec& db : *dbs) {
    if (db.list.empty()) continue;
    const std::string list = db.list;
    std::vector<Entry> entries;
    std::string error;
    int line = 0;
    if (!read(list, &entries, &error, &line)) return fail(list, line, error);
    for (Entry& e : entries) {
      const auto seen = names.emplace(e.name, Origin{list, e.line});
      if (!seen.second) {
        const Origin& o = seen.first->second;
        return fail(list, e.line,
                    list + ":" + std::to_string(e.line) + ": sample name '" + e.name +
                        "' is already used " +
                        (o.list.empty() ? std::string("by a file on the command line")
                                        : "on " + o.list + ":" + std::to_string(o.line)));
      }
      // The strings can be moved out because the map holds its own copy of the name.
      db.files.push_back(strmine::InputFile{std::move(e.path), std::move(e.name), list, e.line});
    }
    db.list.clear();
  }
  return true;
}
