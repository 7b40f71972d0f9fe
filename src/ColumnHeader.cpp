/*
 * Builds the header line from the mining options: fixed columns first, then one escaped name per
 * database in option order, using joined file paths where a database has no name.
 */
#include "ColumnHeader.h"

#include "SampleName.h"

namespace {

std::string database_name(const DatabaseSpec& db) {
  if (!db.name.empty()) return db.name;
  std::string joined;
  for (const InputFile& f : db.files) joined += (joined.empty() ? "" : ",") + f.path;
  return joined;
}

}  // namespace

std::string column_header(const MiningOptions& opt) {
  std::string h = "string";
  if (opt.compact) h += "\tshortest";
  if (opt.counts) {
    for (const DatabaseSpec& db : opt.databases) h += "\t" + escape_sample_name(database_name(db));
  }
  return h + "\n";
}
