/*
 * Checks the options of a run and builds those of the five-argument form. check_options returns
 * the message of the first rule broken, or an empty string when all hold, so the order of the
 * tests decides which message the user sees. Negative support, growth, entropy and compression
 * level mean "not given" and pass. It sees only the public options, so what is special to the
 * five-argument form is kept in fields of MiningOptions.
 */
#include "MiningOptions.h"

#include <cmath>
#include <unordered_map>

#include "OutputCompressor.h"

namespace strmine {

std::string check_options(const Options& opt) {
  const size_t m = opt.databases.size();
  if (opt.expand) {
    // Each option is compared with the value it has when not given. A changed default must be
    // changed here too, or a plain --expand would be refused.
    if (!opt.ranges.empty() || opt.support >= 0 || opt.growth >= 0 || opt.entropy >= 0 ||
        opt.maximal || opt.min_length != 1 || opt.max_length != kUnbounded || opt.per_file ||
        opt.min_count != 1 || opt.counts || opt.sample_counts || opt.header || opt.compact ||
        opt.count || opt.memory != 0 || opt.slice_count != 0 || opt.slice_index != 0 ||
        opt.partition_suffixes != 0) {
      return "--expand takes only the files to expand and -o, --compress, --compress-level, "
             "--threads, --progress and --quiet";
    }
  } else if (m < 1) {
    return "no database is given";
  }
  for (const DatabaseSpec& db : opt.databases) {
    if (db.files.empty() && db.list.empty()) return "a database has no file";
  }
  // A file given by its path is named by it, and may be given again; a name of its own must
  // name one sample only.
  std::unordered_map<std::string, int> names;
  for (const DatabaseSpec& db : opt.databases)
    for (const InputFile& f : db.files) ++names[f.name];
  for (const DatabaseSpec& db : opt.databases) {
    for (const InputFile& f : db.files) {
      // The file a.fa given twice is named by its path and passes, while two files both named s1
      // are refused. A file b.fa named a.fa beside a plain a.fa is refused as well, through b.fa.
      // Samples still waiting in list files are not counted here; ListFile::resolve checks those.
      if (f.name != f.path && names[f.name] > 1)
        return "sample name '" + f.name + "' is already used";
    }
  }
  // An enum object can hold a value outside its enumerators after a cast, so the accepted ones are
  // tested by name.
  if (opt.format != InputFormat::Auto && opt.format != InputFormat::Raw &&
      opt.format != InputFormat::Fasta && opt.format != InputFormat::Fastq) {
    return "--format must be one of auto, raw, fasta, fastq";
  }
  // No ranges at all is valid; otherwise ranges[d] belongs to databases[d], so the counts must
  // agree.
  if (!opt.ranges.empty() && opt.ranges.size() != m) {
    const size_t n = opt.ranges.size();
    return "-f/--minmax is given " + std::to_string(n) + (n == 1 ? " time" : " times") + " for " +
           std::to_string(m) + " databases; give it once per database or not at all";
  }
  for (size_t d = 0; d < opt.ranges.size(); ++d) {
    const FrequencyRange& r = opt.ranges[d];
    if (r.min < 0 || r.max < 0) return "frequency bounds must be 0 or more";
    // An empty range would pass no string: surely not what was meant.
    if (r.min > r.max) {
      return "-f/--minmax " + std::to_string(r.min) + " " + std::to_string(r.max) +
             " of database " + std::to_string(d + 1) + ": MIN is greater than MAX";
    }
  }
  // (Below 0: not given. NaN is neither.)
  if (std::isnan(opt.support) || opt.support > 1) return "--support must lie in [0, 1]";
  // Comparisons with NaN are false, so "> 1" alone would let it through.
  if (std::isnan(opt.entropy) || opt.entropy > 1) return "--entropy must lie in [0, 1]";
  // Written as a negated "<" so that NaN is refused along with infinity; "growth >= INFINITY"
  // would let NaN pass.
  if (!(opt.growth < INFINITY)) return "--growth must be a finite number";
  if (opt.growth >= 0 && m != 2) return "--growth needs exactly two databases";
  if (opt.entropy >= 0 && m < 2) return "--entropy needs at least two databases";
  if (opt.min_length < 1) return "--min-length must be at least 1";
  if (opt.max_length < 1) return "--max-length must be at least 1";
  if (opt.min_count < 1) return "--min-count must be at least 1";
  if (opt.min_length > opt.max_length) {
    return "--min-length " + std::to_string(opt.min_length) + " is greater than --max-length " +
           std::to_string(opt.max_length);
  }
  if (opt.threads < 0) return "--threads must be at least 1";
  if (opt.threads > 4096) return "--threads must be at most 4096";
  if (opt.memory < 0) return "--memory must be at least 1 byte";
  // Both values 0 means no slice. Once either is set, both must fit: 0/4, 3/2 and 2/0 are all
  // refused, and 2/2 passes.
  if ((opt.slice_index != 0 || opt.slice_count != 0) &&
      (opt.slice_index < 1 || opt.slice_index > opt.slice_count)) {
    return "--slice must be I/N with 1 <= I <= N";
  }
  // The sizes of the parts would not join into the size of the answer.
  if (opt.slice_count != 0 && opt.count) return "--slice cannot be combined with --count";
  if (opt.partition_suffixes < 0) return "--partition-suffixes must be 0 or more";
  // Only receives the result of the lookup, which is called here to learn whether the name is
  // known.
  OutputCompression named;
  if (!opt.compress.empty() && !compression_by_name(opt.compress, &named))
    return "--compress: '" + opt.compress + "' is not one of gzip, zstd, xz, bzip2, none";
  // The compressor can follow from the output name alone, so the level is checked against the
  // resolved one and not against --compress.
  const OutputCompression c = output_compression(opt.compress, opt.output);
  if (opt.compress_level >= 0) {
    if (c == OutputCompression::None) {
      return "--compress-level needs a compressed output (--compress, or -o FILE.gz, .zst, .xz or "
             ".bz2)";
    }
    // The limits depend on the compressor, hence this test comes after c is known to be a real
    // one.
    if (opt.compress_level < min_compression_level(c) ||
        opt.compress_level > max_compression_level(c)) {
      return std::string("--compress-level of ") + compression_name(c) + " must lie in [" +
             std::to_string(min_compression_level(c)) + ", " +
             std::to_string(max_compression_level(c)) + "]";
    }
  }
  return "";
}

}  // namespace strmine

MiningOptions five_argument_options(int type, const std::string& file1, const std::string& file2,
                                    int min, int max) {
  MiningOptions opt;
  opt.form = LoadForm::FiveArgument;
  opt.databases = {strmine::database({file1}), strmine::database({file2})};
  opt.format = type == 2 ? InputFormat::Fasta : InputFormat::Raw;
  // A TYPE other than 1 or 2 leaves Raw in format, which passes the format test of check_options;
  // this flag is what records that the TYPE named no format.
  opt.format_unknown = type != 1 && type != 2;
  // With min 5 and max 2, a string needs at least 5 in database 1 and at most 2 in database 2. A
  // max of -1 would make the second range 0 to -1, which check_options refuses. It is therefore
  // replaced by a valid pair that demands kUnbounded in database 1 and 0 in database 2.
  opt.ranges = {FrequencyRange{min, kUnbounded}, FrequencyRange{0, max}};
  // The form does not test max: below 0 no string can pass (its files are still loaded).
  if (max < 0) opt.ranges = {FrequencyRange{kUnbounded, kUnbounded}, FrequencyRange{0, 0}};
  return opt;
}
