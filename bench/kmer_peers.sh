#!/usr/bin/env bash
# Runs strmine side by side with the k-mer counters KMC 3, Jellyfish and unikmer on a population
# made by make_population, at one thread count, and reports each run's wall time and peak
# resident memory (whole processes, /usr/bin/time; a pipeline of several commands: the sum of
# their wall times and the largest of their peaks).
#
# The question: the k-mers (forward strand) that are in at least 90% of the case genomes and in
# no control genome (the marker question). strmine asks it as
#   strmine --per-file --min-length K --max-length K -f C inf -f 0 0 @cases.txt @controls.txt
# with C = ceil(PERCENT / 100 * cases); the counters count each genome, keep the k-mers of at least C
# cases and drop those of any control. The answers are compared (sorted), so a run that differs
# is reported. strmine also answers the bounded question over the lengths 9 to 100 (maximal
# strings only), which a k-mer counter would answer with one run per length.
#
#   bench/kmer_peers.sh [-t THREADS] [-k K] [-p PERCENT] [-c] [-s STRMINE] [-b BASELINE_STRMINE]
#                       [-o TOOLS] POPDIR
#
# -c asks the question on both strands: strmine with --both-strands (which writes the smaller of
# a string and its reverse complement: for k-mers, the canonical one), KMC with canonical k-mers,
# and unikmer's canonical answer compared with theirs; Jellyfish is skipped.
#
# PERCENT (default 90) replaces the 90% of the cases. With contigs in random orientation few
# k-mers are in 90% of the cases on one strand; a lower share gives a larger answer to compare.
#
# TOOLS: a comma-separated subset of strmine,base,kmc,jellyfish,unikmer,range (default: all).
# A tool that is not installed is skipped with a note. Work files go to a temporary directory
# (removed at the end).
set -euo pipefail

threads=8
k=31
strmine=""
base=""
tools="strmine,base,kmc,jellyfish,unikmer,range"
percent=90
canonical=0
while getopts "t:k:p:s:b:o:c" opt; do
  case $opt in
    t) threads=$OPTARG ;;
    k) k=$OPTARG ;;
    p) percent=$OPTARG ;;
    c) canonical=1 ;;
    s) strmine=$OPTARG ;;
    b) base=$OPTARG ;;
    o) tools=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ] || [ ! -f "$1/cases.txt" ] || [ ! -f "$1/controls.txt" ]; then
  echo "usage: $0 [-t THREADS] [-k K] [-p PERCENT] [-s STRMINE] [-b BASELINE] [-o TOOLS] POPDIR" >&2
  exit 2
fi
pop=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ -n "$strmine" ] || strmine="$here/../build/strmine"
if [ ! -x /usr/bin/time ]; then
  echo "kmer_peers: /usr/bin/time is needed (Debian package time)" >&2
  exit 2
fi

want() { [[ ",$tools," == *",$1,"* ]] && ! { [ "$canonical" = 1 ] && [ "$1" = jellyfish ]; }; }
strands=""
kmc_strand="-b"
[ "$canonical" = 1 ] && strands="--both-strands" && kmc_strand=""
have() { command -v "$1" >/dev/null 2>&1; }

mapfile -t case_files < <(awk 'NF && $1 !~ /^#/ {print $2}' "$pop/cases.txt")
mapfile -t control_files < <(awk 'NF && $1 !~ /^#/ {print $2}' "$pop/controls.txt")
ncases=${#case_files[@]}
min_cases=$(((percent * ncases + 99) / 100))
input_bytes=$(cd "$pop" && cat "${case_files[@]}" "${control_files[@]}" | wc -c)

work=$(mktemp -d /tmp/kmer_peers.XXXXXX)
trap 'rm -rf "$work"' EXIT

# measure: runs a command under /usr/bin/time, adds its wall time to $wall and raises $peak_kb.
wall=0
peak_kb=0
measure() {
  if ! /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/cmd.out" 2>"$work/cmd.err"; then
    echo "kmer_peers: failed: $*" >&2
    tail -5 "$work/cmd.err" >&2
    return 1
  fi
  local w m
  read -r w m <"$work/time"
  wall=$(awk -v a="$wall" -v b="$w" 'BEGIN {printf "%.2f", a + b}')
  [ "$m" -gt "$peak_kb" ] && peak_kb=$m
  return 0
}
start() { wall=0; peak_kb=0; }

# measure_jobs FILE: runs the commands in FILE (one a line) as $threads jobs at a time. The peak
# taken is an upper bound: the largest job's peak times the jobs that run at once.
measure_jobs() {
  local jobs w m
  jobs=$(wc -l <"$1")
  if ! /usr/bin/time -f "%e %M" -o "$work/time" xargs -P "$threads" -d '\n' -n1 sh -c <"$1" \
    >"$work/cmd.out" 2>"$work/cmd.err"; then
    echo "kmer_peers: failed: jobs of $1" >&2
    tail -5 "$work/cmd.err" >&2
    return 1
  fi
  read -r w m <"$work/time"
  m=$((m * (jobs < threads ? jobs : threads)))
  wall=$(awk -v a="$wall" -v b="$w" 'BEGIN {printf "%.2f", a + b}')
  [ "$m" -gt "$peak_kb" ] && peak_kb=$m
  return 0
}

printf '%d genomes (%d cases, %d controls), %.1f MB of FASTA; %d threads; %d-mers in >= %d cases and no control\n' \
  $((ncases + ${#control_files[@]})) "$ncases" ${#control_files[@]} \
  "$(awk -v b="$input_bytes" 'BEGIN {print b / 1e6}')" "$threads" "$k" "$min_cases"
printf '%-44s %9s %10s %8s %10s  %s\n' "run" "wall s" "peak MB" "B/byte" "answers" "agrees"
reference=""
report() {  # name, answer file (sorted k-mers, one a line) or "-"
  local name=$1 answers=$2 count="-" agree="-"
  if [ "$answers" != "-" ]; then
    count=$(wc -l <"$answers")
    if [ -z "$reference" ]; then
      reference=$answers
      agree="(reference)"
    elif cmp -s "$reference" "$answers"; then
      agree="yes"
    else
      agree="NO"
    fi
  fi
  printf '%-44s %9s %10.1f %8.2f %10s  %s\n' "$name" "$wall" "$(awk -v m="$peak_kb" 'BEGIN {print m / 1024}')" \
    "$(awk -v m="$peak_kb" -v b="$input_bytes" 'BEGIN {print m * 1024 / b}')" "$count" "$agree"
}

run_strmine() {  # label, binary
  local label=$1 bin=$2
  if [ ! -x "$bin" ]; then
    echo "kmer_peers: $label: $bin not found, skipped" >&2
    return
  fi
  start
  measure "$bin" -t "$threads" --quiet --per-file ${strands:+"$strands"} --min-length "$k" --max-length "$k" \
    -f "$min_cases" inf -f 0 0 -o "$work/$label.txt" "@$pop/cases.txt" "@$pop/controls.txt" || return
  LC_ALL=C sort "$work/$label.txt" >"$work/$label.sorted"
  report "$label --per-file${strands:+ $strands}, length $k" "$work/$label.sorted"
}

want strmine && run_strmine strmine "$strmine"
want base && [ -n "$base" ] && run_strmine base "$base"

if want kmc; then
  if have kmc && have kmc_tools; then
    # Each genome counted on its own (one thread each, $threads genomes at a time: KMC spends
    # about two seconds of one core on a run whatever its size), forward strand (-b), with
    # every counter set to 1; the cases' sets added up pairwise (union with the sum of the
    # counters, the pairs of a level $threads at a time) and kept from min_cases on, less the
    # union of the controls' sets. (kmc_tools complex would take all sets at once, but
    # Debian's build of it stops with a regular-expression error.)
    start
    mkdir -p "$work/kmc"
    ok=1
    i=0
    cases_db=() controls_db=()
    : >"$work/kmc/jobs"
    for f in "${case_files[@]}" "${control_files[@]}"; do
      mkdir -p "$work/kmc/t$i"
      echo "kmc -k$k $kmc_strand -ci1 -cs2 -fm -t1 -hp '$pop/$f' '$work/kmc/c$i' '$work/kmc/t$i' >/dev/null &&" \
        "kmc_tools -t1 -hp transform '$work/kmc/c$i' set_counts 1 '$work/kmc/g$i' >/dev/null" >>"$work/kmc/jobs"
      if [ "$i" -lt "$ncases" ]; then cases_db+=("$work/kmc/g$i"); else controls_db+=("$work/kmc/g$i"); fi
      i=$((i + 1))
    done
    measure_jobs "$work/kmc/jobs" || ok=0
    # union_all MODE OUT DB...: the union of the sets, counters by MODE, as a balanced tree.
    union_all() {
      local mode=$1 out=$2 level=0
      shift 2
      local dbs=("$@")
      while [ ${#dbs[@]} -gt 1 ]; do
        local next=() j
        : >"$work/kmc/jobs"
        for ((j = 0; j + 1 < ${#dbs[@]}; j += 2)); do
          local u="$out.u${level}_$j"
          echo "kmc_tools -t1 -hp simple '${dbs[j]}' '${dbs[j + 1]}' union '$u' -oc$mode -cs65535 >/dev/null" >>"$work/kmc/jobs"
          next+=("$u")
        done
        measure_jobs "$work/kmc/jobs" || return 1
        [ $((${#dbs[@]} % 2)) = 1 ] && next+=("${dbs[${#dbs[@]} - 1]}")
        dbs=("${next[@]}")
        level=$((level + 1))
      done
      cp "${dbs[0]}.kmc_pre" "$out.kmc_pre" && cp "${dbs[0]}.kmc_suf" "$out.kmc_suf"
    }
    union_all sum "$work/kmc/cases" "${cases_db[@]}" || ok=0
    union_all max "$work/kmc/controls" "${controls_db[@]}" || ok=0
    if [ "$ok" = 1 ] &&
      measure kmc_tools -t"$threads" -hp simple "$work/kmc/cases" -ci"$min_cases" "$work/kmc/controls" \
        kmers_subtract "$work/kmc/result" &&
      measure kmc_tools -t"$threads" -hp transform "$work/kmc/result" dump "$work/kmc.txt"; then
      cut -f1 "$work/kmc.txt" | LC_ALL=C sort >"$work/kmc.sorted"
      report "KMC 3 (kmc per genome, kmc_tools) *" "$work/kmc.sorted"
    fi
  else
    echo "kmer_peers: kmc or kmc_tools not installed, skipped" >&2
  fi
fi

if want jellyfish; then
  if have jellyfish; then
    # Each genome counted and dumped (each k-mer once; jobs of one thread, $threads at a time);
    # the dumps of the cases counted
    # together give the number of cases that hold a k-mer, the controls' likewise; the k-mers
    # of at least min_cases cases are looked up among the controls'.
    start
    mkdir -p "$work/jf"
    ok=1
    i=0
    : >"$work/jf/jobs"
    for f in "${case_files[@]}" "${control_files[@]}"; do
      echo "jellyfish count -m $k -s 20M -t 1 -o '$work/jf/g$i.jf' '$pop/$f' &&" \
        "jellyfish dump -o '$work/jf/g$i.fa' '$work/jf/g$i.jf' && rm '$work/jf/g$i.jf'" >>"$work/jf/jobs"
      i=$((i + 1))
    done
    measure_jobs "$work/jf/jobs" || ok=0
    cases_fa=() controls_fa=()
    for ((j = 0; j < i; j++)); do
      if [ "$j" -lt "$ncases" ]; then cases_fa+=("$work/jf/g$j.fa"); else controls_fa+=("$work/jf/g$j.fa"); fi
    done
    measure jellyfish count -m "$k" -s 100M -t "$threads" -o "$work/jf/cases.jf" "${cases_fa[@]}" || ok=0
    measure jellyfish count -m "$k" -s 100M -t "$threads" -o "$work/jf/controls.jf" "${controls_fa[@]}" || ok=0
    measure jellyfish dump -L "$min_cases" -o "$work/jf/candidates.fa" "$work/jf/cases.jf" || ok=0
    if [ "$ok" = 1 ] &&
      measure jellyfish query -s "$work/jf/candidates.fa" -o "$work/jf/query.txt" "$work/jf/controls.jf"; then
      awk '$2 == 0 {print $1}' "$work/jf/query.txt" | LC_ALL=C sort >"$work/jellyfish.sorted"
      report "Jellyfish (count + dump per genome, merge) *" "$work/jellyfish.sorted"
    fi
  else
    echo "kmer_peers: jellyfish not installed, skipped" >&2
  fi
fi

if want unikmer; then
  if have unikmer; then
    # Each genome's sorted set of canonical k-mers (unikmer keeps both strands); the k-mers
    # common to min_cases of the cases, less those of any control. A canonical answer: compared
    # with the others only with -c.
    start
    mkdir -p "$work/uk"
    ok=1
    i=0
    cases_uk=() controls_uk=()
    for f in "${case_files[@]}" "${control_files[@]}"; do
      measure unikmer count -j "$threads" -K -k "$k" -s -o "$work/uk/g$i" "$pop/$f" || ok=0
      if [ "$i" -lt "$ncases" ]; then cases_uk+=("$work/uk/g$i.unik"); else controls_uk+=("$work/uk/g$i.unik"); fi
      i=$((i + 1))
    done
    measure unikmer common -j "$threads" -n "$min_cases" -o "$work/uk/common" "${cases_uk[@]}" || ok=0
    measure unikmer diff -j "$threads" -s -o "$work/uk/markers" "$work/uk/common.unik" "${controls_uk[@]}" || ok=0
    if [ "$ok" = 1 ] && measure unikmer view -o "$work/uk/markers.txt" "$work/uk/markers.unik"; then
      LC_ALL=C sort "$work/uk/markers.txt" >"$work/unikmer.sorted"
      if [ "$canonical" = 1 ]; then
        report "unikmer, canonical (count, common, diff)" "$work/unikmer.sorted"
      else
        saved=$reference
        reference=""
        report "unikmer, canonical (count, common, diff)" "$work/unikmer.sorted"
        reference=$saved
      fi
    fi
  else
    echo "kmer_peers: unikmer not installed, skipped" >&2
  fi
fi

if want range; then
  # The bounded question over a range of lengths, maximal strings: one strmine run.
  for bin in "$strmine" ${base:+"$base"}; do
    [ -x "$bin" ] || continue
    label=$([ "$bin" = "$strmine" ] && echo strmine || echo base)
    start
    measure "$bin" -t "$threads" --quiet --per-file ${strands:+"$strands"} --maximal --min-length 9 --max-length 100 \
      -f "$min_cases" inf -f 0 0 -o "$work/range-$label.txt" "@$pop/cases.txt" "@$pop/controls.txt" || continue
    LC_ALL=C sort "$work/range-$label.txt" >"$work/range-$label.sorted"
    agree="-"
    if [ "$label" = strmine ]; then
      range_ref="$work/range-$label.sorted"
    elif [ -n "${range_ref:-}" ]; then
      cmp -s "$range_ref" "$work/range-$label.sorted" && agree="yes (with strmine)" || agree="NO"
    fi
    printf '%-44s %9s %10.1f %8.2f %10s  %s\n' "$label --maximal, lengths 9-100" "$wall" \
      "$(awk -v m="$peak_kb" 'BEGIN {print m / 1024}')" \
      "$(awk -v m="$peak_kb" -v b="$input_bytes" 'BEGIN {print m * 1024 / b}')" \
      "$(wc -l <"$work/range-$label.sorted")" "$agree"
  done
fi
want kmc || want jellyfish && echo "* per genome: jobs of one thread, $threads at a time; peak: the largest job's times $threads"
