/*
 * Stats the output once, then compares its device and inode with those of each list file and input
 * file, stopping at the first match.
 */
#include "OutputIsInput.h"

#include <sys/stat.h>

#include <set>

#include "MessageText.h"

std::string output_is_input(const MiningOptions& opt) {
  struct stat out;
  // Devices (/dev/null), pipes and terminals are written directly and may well be inputs too.
  if (opt.output.empty() || stat(opt.output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) {
    return "";
  }
  const auto same = [&out](const std::string& path) {
    struct stat st;
    // A path that cannot be examined counts as different.
    return stat(path.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
  };
  std::set<std::string> lists;
  for (const DatabaseSpec& db : opt.databases) {
    for (const InputFile& f : db.files) {
      // Many input files may come from one list; the set makes sure each list path is examined
      // only once.
      if (!f.list.empty() && lists.insert(f.list).second && same(f.list)) {
        return "the output file " + path_for_message(opt.output) + " is the list file " +
               path_for_message(f.list);
      }
      if (same(f.path)) {
        return "the output file " + path_for_message(opt.output) + " is the input file " +
               path_for_message(f.path);
      }
    }
  }
  return "";
}
