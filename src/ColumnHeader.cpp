#include "ColumnHeader.h"

namespace {

std::string tsv_field(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string database_name(const DatabaseSpec& db) {
  if (!db.name.empty()) return db.name;
  std::string joined;
  for (const InputFile& f : db.files) joined += (joined.empty() ? "" : ",") + f.path;
  return joined;
}

}  // namespace

std::string column_header(const MiningOptions& opt) {
  std::string h = "string";
  if (opt.counts) {
    for (const DatabaseSpec& db : opt.databases) h += "\t" + tsv_field(database_name(db));
  }
  return h + "\n";
}
