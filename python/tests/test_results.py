"""The module's results against the command line's output and against a naive count, on
generated and bundled databases, for every option and several thread counts."""

import itertools

import pytest

import strmine
from conftest import random_strings, write_raw

# Option sets, each run on every generated input. ranges is filled per input (one per database).
SETTINGS = [
    {},
    {"ranges": "some"},
    {"maximal": True},
    {"min_length": 2, "max_length": 4},
    {"max_length": 1},
    {"per_file": True},
    {"per_file": True, "ranges": "some", "maximal": True},
    {"sample_counts": True},
    {"sample_counts": True, "per_file": True, "maximal": True, "min_length": 2},
    {"min_count": 2},
    {"min_count": 3, "per_file": True, "sample_counts": True, "ranges": "some"},
    {"support": 0.3},
    {"entropy": 0.5, "support": 0.1},
    {"growth": 2.0, "databases": 2},
    {"growth": 0.0, "sample_counts": True, "databases": 2},
    {"format": "raw"},
    {"memory": "64M", "maximal": True},
    {"memory": 1 << 30, "sample_counts": True},
]


def _ranges(seed, m):
    rng = __import__("random").Random(seed * 7 + 1)
    out = []
    for _ in range(m):
        lo = rng.randint(0, 2)
        out.append((lo, rng.choice([None, lo + rng.randint(0, 3)])))
    return out


def _options(setting, seed, m):
    opt = dict(setting)
    opt.pop("databases", None)
    if opt.get("ranges") == "some":
        opt["ranges"] = _ranges(seed, m)
    return opt


@pytest.mark.parametrize("setting", SETTINGS, ids=lambda s: ",".join(sorted(s)) or "plain")
def test_random_inputs_match_the_command_line(setting, random_databases, cli, tmp_path):
    for seed in range(12):
        dbs, _ = random_databases(seed, databases=setting.get("databases"))
        opt = _options(setting, seed, len(dbs))
        expected = cli.results(dbs, tmp_path, **opt)
        with strmine.mine(dbs, **opt) as results:
            got = list(results)
        assert got == expected, (seed, opt)


def test_plain_strings_are_the_command_lines_bytes(random_databases, cli, tmp_path):
    # Without -c the command line writes the strings alone: the same bytes, in the same order.
    for seed in range(12):
        dbs, _ = random_databases(seed)
        args = [a for a in cli.args(dbs, tmp_path, maximal=seed % 2 == 1) if a != "-c"]
        status, out, err = cli.run(args)
        assert status == 0, err
        got = b"".join(s + b"\n" for s, _ in strmine.mine(dbs, maximal=seed % 2 == 1))
        assert got == out, seed


def _naive(strings_by_db):
    """Every distinct non-empty substring with the number of strings of each database that
    contain it."""
    freq = {}
    for d, strings in enumerate(strings_by_db):
        for s in strings:
            subs = {s[i:j] for i in range(len(s)) for j in range(i + 1, len(s) + 1)}
            for sub in subs:
                freq.setdefault(sub, [0] * len(strings_by_db))[d] += 1
    return {k: tuple(v) for k, v in freq.items()}


def test_frequencies_match_a_naive_count(random_databases):
    for seed in range(20):
        dbs, strings = random_databases(seed, files=1)
        got = list(strmine.mine(dbs))
        assert len({s for s, _ in got}) == len(got)
        assert dict(got) == _naive(strings)


@pytest.mark.parametrize("threads", [1, 2, 3, 8])
def test_every_thread_count_gives_the_same_results(threads, tmp_path):
    # Large enough for the parallel stages to split the work.
    import random

    rng = random.Random(5)
    paths = []
    for d in range(2):
        lines = [bytes(rng.choice(b"acgt") for _ in range(rng.randint(50, 400))) for _ in range(300)]
        p = tmp_path / ("db%d.txt" % d)
        p.write_bytes(b"\n".join(lines) + b"\n")
        paths.append(str(p))
    opt = {"ranges": [(3, None), (0, 5)], "min_length": 4, "sample_counts": True}
    reference = list(strmine.mine(paths, threads=1, **opt))
    assert len(reference) > 1000
    assert list(strmine.mine(paths, threads=threads, **opt)) == reference


def test_batches_hold_the_same_results(random_databases):
    np = pytest.importorskip("numpy")
    for seed, size in itertools.product(range(6), [1, 3, 1000]):
        dbs, _ = random_databases(seed)
        for samples in (False, True):
            whole = list(strmine.mine(dbs, sample_counts=samples))
            got = []
            for batch in strmine.mine(dbs, sample_counts=samples).batches(size):
                strings, freqs = batch[0], batch[1]
                assert isinstance(freqs, np.ndarray) and freqs.dtype == np.int64
                assert freqs.shape == (len(strings), len(dbs))
                assert 1 <= len(strings) <= size
                rows = [tuple(int(x) for x in row) for row in freqs]
                if samples:
                    got += list(zip(strings, rows, batch[2]))
                else:
                    got += list(zip(strings, rows))
            assert got == whole, (seed, size, samples)


SEQUENCE_SETTINGS = [
    {"dna": True},
    {"ignore_case": True},
    {"both_strands": True},
    {"both_strands": True, "per_file": True, "sample_counts": True},
    {"dna": True, "both_strands": True, "maximal": True},
    {"ignore_case": True, "min_length": 2, "ranges": "some"},
    {"dna": True, "ignore_case": True},
]


@pytest.mark.parametrize("setting", SEQUENCE_SETTINGS, ids=lambda s: ",".join(sorted(s)))
def test_sequence_options_match_the_command_line(setting, tmp_path, cli):
    import random

    # Both strands take A, C, G and T alone, unless dna ends strings at other bytes.
    alphabet = b"ACGT" if setting.get("both_strands") and not setting.get("dna") else b"ACGTacgtN"
    for seed in range(10):
        rng = random.Random(seed)
        dbs = []
        for d in range(2):
            files = []
            for f in range(rng.randint(1, 2)):
                p = tmp_path / ("q%d_%d_%d.txt" % (seed, d, f))
                files.append(write_raw(p, random_strings(rng, rng.randint(1, 6), 12, alphabet)))
            dbs.append(files)
        opt = _options(setting, seed, len(dbs))
        expected = cli.results(dbs, tmp_path, **opt)
        assert list(strmine.mine(dbs, **opt)) == expected, (seed, opt)


BUNDLED = [
    (["db1.txt", "db2.txt"], {"ranges": [(2, None), (0, 1)]}),
    (["db1.fa", "db2.fa"], {"ranges": [(3, None), (0, 1)], "format": "fasta"}),
    (["db1.fa", "db2.fa", "db1.txt"], {"maximal": True, "sample_counts": True}),
    (["db1.fa", ["db2.fa", "db1.txt"]], {"per_file": True, "support": 0.5}),
]


@pytest.mark.parametrize("dbs,opt", BUNDLED)
def test_bundled_examples(dbs, opt, examples, cli, tmp_path):
    paths = [[str(examples / p) for p in db] if isinstance(db, list) else str(examples / db) for db in dbs]
    expected = cli.results(paths, tmp_path, **opt)
    assert expected
    assert list(strmine.mine(paths, **opt)) == expected


def test_samples_given_by_name(examples, cli, tmp_path):
    # The bundled samples, named as their list files name them.
    d = examples / "samples"

    def mapping(list_file):
        out = {}
        for line in (d / list_file).read_text().splitlines():
            if line.strip() and not line.startswith("#"):
                name, path = line.split(None, 1)
                out[name] = str(d / path.strip())
        return out

    dbs = [mapping("cases.txt"), mapping("controls.txt")]
    opt = {
        "per_file": True,
        "ranges": [(3, None), (0, 0)],
        "maximal": True,
        "min_length": 8,
        "sample_counts": True,
    }
    got = list(strmine.mine(dbs, **opt))
    assert got == [(b"GATTACAGATTACA", (3, 0), (("case1", 1), ("case2", 1), ("case3", 1)))]
    status, out, err = cli.run(["--per-file", "-f", "3", "inf", "-f", "0", "0", "--maximal",
                                "--min-length", "8", "--sample-counts", "-c", "@cases.txt",
                                "@controls.txt"], cwd=d)
    assert status == 0, err
    assert out == b"GATTACAGATTACA\t3\t0 | case1:1 case2:1 case3:1\n"
    assert cli.results(dbs, tmp_path, **opt) == got


def test_database_forms(random_databases, tmp_path):
    # A path (str, bytes, PathLike), a list of paths and a mapping name the same files.
    import pathlib

    dbs, _ = random_databases(3, databases=2, files=2)
    reference = list(strmine.mine(dbs, per_file=True, sample_counts=True))
    a, b = dbs
    forms = [
        [[pathlib.Path(p) for p in a], tuple(os_fs(p) for p in b)],
        [{p: p for p in a}, {p: pathlib.Path(p) for p in b}],
    ]
    for form in forms:
        assert list(strmine.mine(form, per_file=True, sample_counts=True)) == reference
        assert list(strmine.mine(iter(form), per_file=True, sample_counts=True)) == reference
    one = list(strmine.mine([a[0], pathlib.Path(b[0])], sample_counts=True))
    assert one == list(strmine.mine([[a[0]], [b[0]]], sample_counts=True))


def os_fs(p):
    import os

    return os.fsencode(p)
