"""Fixtures of the module's tests: the strmine command to compare with, generated databases,
and the command line's output read back into the module's tuples."""

import os
import random
import shutil
import subprocess
from pathlib import Path

import pytest


def _binary():
    exe = os.environ.get("STRMINE_BIN") or shutil.which("strmine")
    if not exe or not os.access(exe, os.X_OK):
        return None
    return os.path.abspath(exe)


@pytest.fixture(scope="session")
def strmine_bin():
    exe = _binary()
    if exe is None:
        pytest.skip("the strmine command is not found (set STRMINE_BIN)")
    return exe


@pytest.fixture(scope="session")
def examples():
    d = os.environ.get("STRMINE_EXAMPLES")
    path = Path(d) if d else Path(__file__).resolve().parents[2] / "examples"
    if not path.is_dir():
        pytest.skip("the bundled examples are not found (set STRMINE_EXAMPLES)")
    return path


class Cli:
    """Runs the strmine command with the arguments that stand for a module call."""

    def __init__(self, exe):
        self.exe = exe

    def run(self, args, cwd=None):
        p = subprocess.run(
            [self.exe, "--quiet", *args], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
        return p.returncode, p.stdout, p.stderr.decode("utf-8", "surrogateescape")

    def args(self, databases, tmp, **opt):
        """The command line of strmine.mine(databases, **opt), with -c (and --sample-counts as
        asked). A mapping becomes a list file in tmp."""
        a = []
        for r in opt.get("ranges") or []:
            a += ["-f", str(r[0]), "inf" if r[1] is None else str(r[1])]
        for key, flag in (("support", "-s"), ("growth", "-g"), ("entropy", "-e")):
            if opt.get(key) is not None:
                a += [flag, repr(opt[key])]
        if opt.get("maximal"):
            a.append("-m")
        if opt.get("min_length", 1) != 1:
            a += ["--min-length", str(opt["min_length"])]
        if opt.get("max_length") is not None:
            a += ["--max-length", str(opt["max_length"])]
        if opt.get("per_file"):
            a.append("--per-file")
        if opt.get("min_count", 1) != 1:
            a += ["--min-count", str(opt["min_count"])]
        if opt.get("dna"):
            a.append("--dna")
        if opt.get("both_strands"):
            a.append("--both-strands")
        if opt.get("ignore_case"):
            a.append("--ignore-case")
        if opt.get("format", "auto") != "auto":
            a += ["--format", opt["format"]]
        if opt.get("threads") is not None:
            a += ["-t", str(opt["threads"])]
        if opt.get("memory") is not None:
            a += ["--memory", str(opt["memory"])]
        a.append("-c")
        if opt.get("sample_counts"):
            a.append("--sample-counts")
        for i, db in enumerate(databases):
            if isinstance(db, dict):
                lst = Path(tmp) / ("list%d.txt" % i)
                lst.write_text("".join("%s %s\n" % (n, os.path.abspath(p)) for n, p in db.items()))
                a.append("@" + str(lst))
            elif isinstance(db, (list, tuple)):
                a.append(",".join(str(p) for p in db))
            else:
                a.append(str(db))
        return a

    def results(self, databases, tmp, cwd=None, **opt):
        """The command line's answer as the module's tuples."""
        status, out, err = self.run(self.args(databases, tmp, **opt), cwd=cwd)
        assert status == 0, err
        return parse_output(out, len(databases), opt.get("sample_counts", False))


def parse_output(out, databases, samples):
    """Reads lines written with -c (and --sample-counts), from the right."""
    results = []
    assert out == b"" or out.endswith(b"\n")
    for line in out.split(b"\n")[:-1]:
        pairs = None
        if samples:
            line, bar, tail = line.rpartition(b" |")
            assert bar
            pairs = []
            for token in tail.split(b" ")[1:]:
                name, _, count = token.rpartition(b":")
                pairs.append((name.decode("utf-8", "surrogateescape"), int(count)))
            pairs = tuple(pairs)
        fields = line.rsplit(b"\t", databases)
        assert len(fields) == databases + 1
        item = (fields[0], tuple(int(f) for f in fields[1:]))
        results.append(item + (pairs,) if samples else item)
    return results


@pytest.fixture(scope="session")
def cli(strmine_bin):
    return Cli(strmine_bin)


# Bytes of the generated strings: few, so that strings repeat, with the bytes that separate the
# output's columns among them.
ALPHABET = b"ab\t |:1"


def random_strings(rng, count, longest, alphabet=ALPHABET):
    return [bytes(rng.choice(alphabet) for _ in range(rng.randint(0, longest))) for _ in range(count)]


def write_raw(path, strings):
    path.write_bytes(b"".join(s + b"\n" for s in strings))
    return str(path)


@pytest.fixture
def random_databases(tmp_path):
    """make(seed) -> a list of databases, each a list of raw files (sample paths), and the
    strings of every file."""

    def make(seed, databases=None, files=None):
        rng = random.Random(seed)
        m = databases or rng.randint(2, 3)
        dbs, strings = [], []
        for d in range(m):
            paths = []
            for f in range(files or rng.randint(1, 3)):
                s = random_strings(rng, rng.randint(0, 8), 10)
                paths.append(write_raw(tmp_path / ("s%d_%d_%d.txt" % (seed, d, f)), s))
                strings.append(s)
            dbs.append(paths)
        return dbs, strings

    return make
