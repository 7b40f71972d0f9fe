# bash completion for strmine: option names, the values of --format, and file names.
_strmine() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  local opts="--minmax --support --growth --entropy --maximal --min-length --max-length
    --min-count --per-file --dna --both-strands --ignore-case --counts --sample-counts --compact --count
    --expand --header --output --compress --compress-level --list --format
    --threads --memory --slice --partition-suffixes --progress --quiet --help --version"
  case $prev in
    --format)
      mapfile -t COMPREPLY < <(compgen -W "auto raw fasta fastq" -- "$cur")
      return
      ;;
    --compress)
      mapfile -t COMPREPLY < <(compgen -W "gzip zstd xz bzip2 none" -- "$cur")
      return
      ;;
    -o | --output | --list)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    -s | --support | -g | --growth | -e | --entropy | -t | --threads | --min-length | \
      --max-length | --min-count | -f | --minmax | --compress-level | --memory | --slice | \
      --partition-suffixes)
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -o filenames -F _strmine strmine
