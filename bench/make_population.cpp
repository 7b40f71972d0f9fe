// Generates a population of bacterial-like genomes for the k-mer benchmarks: one FASTA file of
// contigs per genome, half of them cases and half controls, with list files for strmine.
//
// Every genome is a mutated copy of one ancestral chromosome (random bases with a few repeat
// families: identical copies of an operon-like and of an insertion-like element). The genomes
// fall into clades: each clade's ancestor carries its own point mutations, each genome more on
// top of those, and a few short insertions and deletions. Accessory segments (a pool of random
// sequences at fixed insertion sites) are carried by each genome with the segment's own
// frequency, mostly rare, some common; a few case segments are carried by most cases and by no
// control. Each genome is cut into contigs at random places, and each contig is written in a
// random orientation (reverse complemented half of the time), as assemblies come.
//
//   make_population DIR [--genomes N] [--mb M] [--seed S]    (default: 200 genomes of 5 MB)
//
// Writes DIR/cases/*.fa, DIR/controls/*.fa, and DIR/cases.txt, DIR/controls.txt (one line
// "name path" per genome, paths relative to DIR).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const char kBases[] = "ACGT";

std::string random_bases(std::mt19937_64& rng, size_t n) {
  std::string s(n, 'A');
  for (char& c : s) c = kBases[rng() & 3];
  return s;
}

// Substitutes each base with probability rate by a different one.
void point_mutations(std::mt19937_64& rng, std::string& s, double rate) {
  if (s.empty() || rate <= 0) return;
  std::geometric_distribution<size_t> gap(rate);
  for (size_t p = gap(rng); p < s.size(); p += 1 + gap(rng))
    s[p] = kBases[(std::strchr(kBases, s[p]) - kBases + 1 + static_cast<long>(rng() % 3)) & 3];
}

// Short insertions and deletions (1 to 10 bases), each at a position with probability rate.
std::string indels(std::mt19937_64& rng, const std::string& s, double rate) {
  std::string out;
  out.reserve(s.size() + s.size() / 100);
  std::geometric_distribution<size_t> gap(rate);
  size_t p = 0;
  while (p < s.size()) {
    const size_t next = std::min(s.size(), p + gap(rng));
    out.append(s, p, next - p);
    p = next;
    if (p >= s.size()) break;
    const size_t len = 1 + rng() % 10;
    if (rng() & 1)
      out += random_bases(rng, len);
    else
      p += len;
  }
  return out;
}

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

struct Segment {
  std::string bases;
  size_t site;  // position in the chromosome it is inserted before
  double case_freq, control_freq;
};

bool write_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: make_population DIR [--genomes N] [--mb M] [--seed S]\n");
    return 2;
  }
  const std::string dir = argv[1];
  int genomes = 200;
  double mb = 5;
  unsigned long long seed = 20;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--genomes"))
      genomes = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--mb"))
      mb = atof(argv[i + 1]);
    else if (!strcmp(argv[i], "--seed"))
      seed = strtoull(argv[i + 1], nullptr, 10);
    else {
      fprintf(stderr, "make_population: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (genomes < 2 || mb <= 0) {
    fprintf(stderr, "make_population: need at least 2 genomes and a positive size\n");
    return 2;
  }
  std::mt19937_64 rng(seed);
  const size_t genome_bytes = static_cast<size_t>(mb * 1e6);

  // The ancestral chromosome: about 90% of a genome, with 7 copies of a 5 kb operon-like
  // element and 20 copies of a 1.3 kb insertion-like element.
  const size_t core_bytes = genome_bytes * 9 / 10;
  std::string chromosome = random_bases(rng, core_bytes);
  const std::string operon = random_bases(rng, 5000), insertion = random_bases(rng, 1300);
  for (int i = 0; i < 27; i++) {
    const std::string& e = i < 7 ? operon : insertion;
    const size_t at = rng() % (chromosome.size() - e.size());
    chromosome.replace(at, e.size(), e);
  }

  // Accessory segments: about 10% of a genome carried on average. Frequencies are mostly low,
  // some high; the case segments are in 95% of the cases and in no control.
  std::vector<Segment> pool;
  std::uniform_real_distribution<double> unit(0, 1);
  size_t expected = 0;
  while (expected < genome_bytes / 10) {
    Segment s;
    s.bases = random_bases(rng, 2000 + rng() % 28000);
    s.site = rng() % chromosome.size();
    const double u = unit(rng);
    s.case_freq = s.control_freq = u < 0.7 ? 0.02 + 0.1 * unit(rng) : 0.5 + 0.5 * unit(rng);
    expected += static_cast<size_t>(s.bases.size() * s.case_freq);
    pool.push_back(std::move(s));
  }
  for (int i = 0; i < 8; i++) {
    Segment s;
    s.bases = random_bases(rng, 3000 + rng() % 7000);
    s.site = rng() % chromosome.size();
    s.case_freq = 0.95;
    s.control_freq = 0;
    pool.push_back(std::move(s));
  }
  std::sort(pool.begin(), pool.end(),
            [](const Segment& a, const Segment& b) { return a.site < b.site; });

  // Clades: each ancestor has its own 0.5% of point mutations.
  const int clades = 8;
  std::vector<std::string> clade(clades, chromosome);
  for (std::string& c : clade) point_mutations(rng, c, 0.005);

  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/cases").c_str(), 0755);
  mkdir((dir + "/controls").c_str(), 0755);
  std::string cases_list, controls_list;
  size_t total = 0;
  const int cases = genomes / 2;
  for (int g = 0; g < genomes; g++) {
    const bool is_case = g < cases;
    std::string core = clade[rng() % clades];
    point_mutations(rng, core, 0.001);
    // The genome: the chromosome with its accessory segments at their sites.
    std::string genome;
    genome.reserve(genome_bytes + genome_bytes / 5);
    size_t from = 0;
    for (const Segment& s : pool) {
      if (unit(rng) >= (is_case ? s.case_freq : s.control_freq)) continue;
      genome.append(core, from, s.site - from);
      std::string seg = s.bases;
      point_mutations(rng, seg, 0.001);
      genome += seg;
      from = s.site;
    }
    genome.append(core, from, std::string::npos);
    genome = indels(rng, genome, 0.0001);

    // Contigs of 5 to 150 kb, each in a random orientation.
    const std::string name = (is_case ? "case" : "control") + std::to_string(g);
    std::string fasta;
    fasta.reserve(genome.size() + genome.size() / 40);
    int contig = 0;
    for (size_t p = 0; p < genome.size();) {
      const size_t len = std::min(genome.size() - p, static_cast<size_t>(5000 + rng() % 145000));
      std::string piece = genome.substr(p, len);
      if (rng() & 1) piece = reverse_complement(piece);
      fasta += ">" + name + "_contig" + std::to_string(++contig) + "\n";
      for (size_t q = 0; q < piece.size(); q += 80) {
        fasta.append(piece, q, 80);
        fasta += '\n';
      }
      p += len;
    }
    const std::string rel = std::string(is_case ? "cases/" : "controls/") + name + ".fa";
    if (!write_file(dir + "/" + rel, fasta)) {
      fprintf(stderr, "make_population: cannot write %s/%s\n", dir.c_str(), rel.c_str());
      return 1;
    }
    (is_case ? cases_list : controls_list) += name + " " + rel + "\n";
    total += fasta.size();
  }
  if (!write_file(dir + "/cases.txt", cases_list) ||
      !write_file(dir + "/controls.txt", controls_list)) {
    fprintf(stderr, "make_population: cannot write the list files in %s\n", dir.c_str());
    return 1;
  }
  printf("%d genomes (%d cases, %d controls), %.1f MB of FASTA in %s\n", genomes, cases,
         genomes - cases, static_cast<double>(total) / 1e6, dir.c_str());
  return 0;
}
