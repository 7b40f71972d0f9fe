"""Failures become Python exceptions with the command line's messages; none ends the
interpreter."""

import gzip
import os
import subprocess
import sys
import textwrap

import pytest

import strmine


@pytest.fixture
def files(tmp_path):
    """Database files by name: good ones and broken ones."""
    made = {
        "a.txt": b"abc\nbcd\n",
        "b.txt": b"cde\n",
        "zero.txt": b"ab\x00c\n",
        "short.fq": b"@r\nACGT\n+\nII\n",
        "cut.gz": gzip.compress(b"abc\n" * 1000)[:40],
        "n.txt": b"ACGT\nACNT\n",
    }
    for name, data in made.items():
        (tmp_path / name).write_bytes(data)
    (tmp_path / "dir").mkdir()
    return lambda name: str(tmp_path / name)


# (id, databases by file name, options, exception, the command line's exit status). Bad options
# are refused by the call; the run's failures by the iterator.
CASES = [
    ("missing file", ["a.txt", "nope.txt"], {}, FileNotFoundError, 255),
    ("directory", ["dir", "a.txt"], {}, IsADirectoryError, 255),
    ("byte 0", ["a.txt", "zero.txt"], {}, OSError, 255),
    ("malformed fastq", ["short.fq", "a.txt"], {}, OSError, 255),
    ("truncated gzip", [["a.txt", "cut.gz"], "b.txt"], {}, OSError, 255),
    ("no complement", ["n.txt", "b.txt"], {"both_strands": True}, OSError, 255),
    ("ranges count", ["a.txt", "b.txt"], {"ranges": [(1, None)]}, ValueError, 2),
    ("range min", ["a.txt", "b.txt"], {"ranges": [(-1, None), (0, 0)]}, ValueError, 2),
    ("range max", ["a.txt", "b.txt"], {"ranges": [(0, None), (0, -2)]}, ValueError, 2),
    ("range min above max", ["a.txt", "b.txt"], {"ranges": [(5, 2), (0, 0)]}, ValueError, 2),
    ("range too large", ["a.txt", "b.txt"], {"ranges": [(10**20, None), (0, 0)]}, ValueError, 2),
    ("length too large", ["a.txt", "b.txt"], {"min_length": 10**20}, ValueError, 2),
    ("lengths crossed", ["a.txt", "b.txt"], {"min_length": 5, "max_length": 2}, ValueError, 2),
    ("min count 0", ["a.txt", "b.txt"], {"min_count": 0}, ValueError, 2),
    ("support", ["a.txt", "b.txt"], {"support": 1.5}, ValueError, 2),
    ("entropy", ["a.txt", "b.txt"], {"entropy": -0.25}, ValueError, 2),
    ("growth", ["a.txt", "b.txt"], {"growth": -1}, ValueError, 2),
    ("growth of three", ["a.txt", "b.txt", "a.txt"], {"growth": 1}, ValueError, 2),
    ("min length 0", ["a.txt", "b.txt"], {"min_length": 0}, ValueError, 2),
    ("min length -1", ["a.txt", "b.txt"], {"min_length": -1}, ValueError, 2),
    ("max length 0", ["a.txt", "b.txt"], {"max_length": 0}, ValueError, 2),
    ("threads 0", ["a.txt", "b.txt"], {"threads": 0}, ValueError, 2),
    ("threads 5000", ["a.txt", "b.txt"], {"threads": 5000}, ValueError, 2),
    ("format", ["a.txt", "b.txt"], {"format": "csv"}, ValueError, 2),
    ("memory 0", ["a.txt", "b.txt"], {"memory": 0}, ValueError, 2),
    ("memory 0G", ["a.txt", "b.txt"], {"memory": "0G"}, ValueError, 2),
    ("memory -1", ["a.txt", "b.txt"], {"memory": -1}, ValueError, 2),
    ("memory unit", ["a.txt", "b.txt"], {"memory": "8GB"}, ValueError, 2),
    ("memory empty", ["a.txt", "b.txt"], {"memory": ""}, ValueError, 2),
    ("memory too large", ["a.txt", "b.txt"], {"memory": 1 << 63}, ValueError, 2),
    ("memory too large in T", ["a.txt", "b.txt"], {"memory": "8388608T"}, ValueError, 2),
]


@pytest.mark.parametrize("name,dbs,opt,exc,status", CASES, ids=[c[0] for c in CASES])
def test_failures_raise_the_command_lines_message(name, dbs, opt, exc, status, files, cli, tmp_path):
    paths = [[files(f) for f in db] if isinstance(db, list) else files(db) for db in dbs]
    got_status, out, err = cli.run(cli.args(paths, tmp_path, **opt))
    assert got_status == status
    assert out == b""
    message = err.splitlines()[0]
    assert message.startswith("strmine: ")
    with pytest.raises(exc) as e:
        results = strmine.mine(paths, **opt)
        list(results)
    assert str(e.value) == message[len("strmine: "):]
    if isinstance(e.value, OSError) and exc is not OSError:
        assert e.value.errno is not None
    if status == 255:
        # Read again, the failed run fails again: it is not an empty answer.
        with pytest.raises(exc):
            list(results)
        with pytest.raises(exc):
            list(results.batches(10))


def test_repeated_sample_names_are_refused(files):
    for dbs in ([{"x": files("a.txt")}, {"x": files("b.txt")}], [{"x": files("a.txt")}, "x"]):
        with pytest.raises(ValueError, match="sample name 'x' is already used"):
            strmine.mine(iter(dbs), sample_counts=True)


WRONG_TYPES = [
    ("a.txt", {}),
    ([{"x": 1}, "b.txt"], {}),
    ([{1: "a.txt"}, "b.txt"], {}),
    ([3, "b.txt"], {}),
    (["a.txt", "b.txt"], {"ranges": [(1,), (0, 0)]}),
    (["a.txt", "b.txt"], {"ranges": [(1.5, None), (0, 0)]}),
    (["a.txt", "b.txt"], {"support": "0.5"}),
    (["a.txt", "b.txt"], {"memory": 1.5}),
    (["a.txt", "b.txt"], {"memory": True}),
    (["a.txt", "b.txt"], {"memory": b"8G"}),
    (["a.txt", "b.txt"], {"min_length": 2.0}),
    (["a.txt", "b.txt"], {"threads": True}),
    # On/off keywords take True or False: "no" would otherwise switch the option on.
    (["a.txt", "b.txt"], {"maximal": "no"}),
    (["a.txt", "b.txt"], {"per_file": 2}),
    (["a.txt", "b.txt"], {"sample_counts": None}),
    # A set has no order, and the order of the files is the order of the samples.
    ([{"a.txt", "b.txt"}], {}),
]


@pytest.mark.parametrize("dbs,opt", WRONG_TYPES)
def test_values_of_the_wrong_type(dbs, opt, files):
    paths = [
        files(d) if isinstance(d, str) else {k: files(v) if isinstance(v, str) else v for k, v in d.items()}
        if isinstance(d, dict) else d
        for d in ([dbs] if isinstance(dbs, str) else dbs)
    ]
    with pytest.raises(TypeError):
        strmine.mine(paths[0] if isinstance(dbs, str) else paths, **opt)


def test_a_shortage_of_memory_raises_memory_error(tmp_path):
    # In a child interpreter whose address space leaves no room for the run's arrays (64 MB of
    # text and its suffix array of 256 MB do not fit in 256 MB).
    big = tmp_path / "big.txt"
    table = bytes(b"acgt"[i % 4] for i in range(256))
    with open(big, "wb") as f:
        for _ in range(64):
            block = bytearray(os.urandom(1 << 20).translate(table))
            block[999::1000] = b"\n" * len(block[999::1000])
            f.write(block)
    (tmp_path / "b.txt").write_bytes(b"acgt\n")
    script = textwrap.dedent(
        """
        import resource, sys
        import strmine
        def vm():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[0]) * resource.getpagesize()
        limit = vm() + (256 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            for _ in strmine.mine(sys.argv[1:], threads=1):
                pass
        except MemoryError as e:
            print("MemoryError:", e)
        # The interpreter goes on.
        print(sum(range(10)))
        """
    )
    env = dict(os.environ)
    p = subprocess.run(
        [sys.executable, "-c", script, str(big), str(tmp_path / "b.txt")],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=600,
    )
    assert p.returncode == 0, p.stderr
    lines = p.stdout.decode().splitlines()
    assert lines[-1] == "45"
    assert lines[0].startswith("MemoryError: "), lines


def test_databases_in_a_set_and_bad_batch_sizes_are_refused_at_once(files):
    with pytest.raises(TypeError):
        strmine.mine({files("a.txt"), files("b.txt")})
    results = strmine.mine([files("a.txt"), files("b.txt")])
    for size, exc in [(0, ValueError), (-1, ValueError), (1.5, TypeError), ("3", TypeError),
                      (None, TypeError), (True, TypeError)]:
        with pytest.raises(exc):
            results.batches(size)
    assert sum(len(b[0]) for b in results.batches(2 ** 70)) > 0
    results.close()
