"""Mine strings from databases of strings, in process.

``strmine.mine()`` runs what the ``strmine`` command runs and returns its results as they are
produced: every string whose frequency in each database (the number of the database's strings,
or files with ``per_file``, that contain it) lies in the range given, with those frequencies
and, on request, its occurrences in each sample::

    import strmine
    with strmine.mine(["cases.fa", "controls.fa"], ranges=[(3, None), (0, 0)]) as results:
        for string, freqs in results:
            ...

The run works in a thread of its own, with the interpreter free meanwhile; results pass
through a queue of bounded size, so an answer of any size is read in constant memory.
"""

import math
import numbers
import os
import re
from collections.abc import Mapping, Set

from ._strmine import Results

__all__ = ["mine", "Results"]

# Bytes the results' queue holds at most (plus one chunk), and the size of its chunks.
_QUEUE_BYTES = 4 << 20
_CHUNK_BYTES = 256 << 10

_FORMATS = ("auto", "raw", "fasta", "fastq")
_LARGEST = (1 << 63) - 1
_SIZE = re.compile(r"([0-9]+)(?:([KMGTkmgt])(?:iB)?)?")


def _usage(option, why):
    return ValueError("--%s: %s" % (option, why))


def _whole(option, value, none_ok=False, label="", what="a whole number of 0 or more"):
    """A whole number of 0 or more (or None where allowed), as the command line reads one."""
    if value is None and none_ok:
        return -1
    if isinstance(value, float) and value == math.inf and none_ok:
        return -1
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s must be an integer, not %s" % (option, type(value).__name__))
    if value < 0:
        raise _usage(option, "%s'%d' is not %s" % (label, value, what))
    if value > _LARGEST:
        raise _usage(option, "%s'%d' is too large (at most %d)" % (label, value, _LARGEST))
    return int(value)


def _flag(option, value):
    """An on/off keyword: True or False (or 1 or 0); any other value is more likely a mistake
    (``"no"`` would be true) than a request."""
    if isinstance(value, numbers.Integral) and value in (0, 1):
        return bool(value)
    raise TypeError("%s must be True or False, not %r" % (option, value))


def _real(option, value, upper):
    """A finite number of 0 or more (and at most 1 where upper), or None: not given."""
    if value is None:
        return -1.0
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a number, not %s" % (option, type(value).__name__))
    x = float(value)
    if not math.isfinite(x):
        raise _usage(option, "'%s' is not a number" % (value,))
    if upper and not 0 <= x <= 1:
        raise _usage(option, "%s is not in [0, 1]" % (value,))
    if x < 0:
        raise _usage(option, "%s is negative" % (value,))
    return x


def _memory(value):
    """A size in bytes, as --memory reads one (an int, or a str such as "8G"); None: 0."""
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, (numbers.Integral, str)):
        raise TypeError(
            "memory must be an int or a str such as '8G', not %s" % type(value).__name__
        )
    text = value if isinstance(value, str) else "%d" % value
    m = _SIZE.fullmatch(text)
    if not m:
        why = "is not a size: bytes, or a number with K, M, G or T (such as 8G)"
        raise _usage("memory", "'%s' %s" % (text, why))
    size = int(m.group(1)) << (10 * (" KMGT".index(m.group(2).upper()) if m.group(2) else 0))
    if size > _LARGEST:
        raise _usage("memory", "'%s' is too large (at most %d bytes)" % (text, _LARGEST))
    if size < 1:
        raise _usage("memory", "'%s' is not a size of 1 byte or more" % text)
    return size


def _path(p):
    if isinstance(p, (str, bytes, os.PathLike)):
        return os.fsencode(p), os.fsdecode(p)
    raise TypeError("a database file must be a path, not %s" % type(p).__name__)


def _database(db):
    """The files of one database as (path bytes, sample name) pairs."""
    if isinstance(db, Mapping):
        files = []
        for name, p in db.items():
            if not isinstance(name, str):
                raise TypeError("a sample name must be a string, not %s" % type(name).__name__)
            files.append((_path(p)[0], name))
        return files
    if isinstance(db, (str, bytes, os.PathLike)):
        return [_path(db)]
    if isinstance(db, Set):
        raise TypeError("a database's files must be in order (a list or a mapping), not a set")
    try:
        return [_path(p) for p in db]
    except TypeError as e:
        if isinstance(db, (list, tuple)):
            raise
        raise TypeError(
            "a database must be a path, a list of paths or a mapping of sample names to paths, "
            "not %s" % type(db).__name__
        ) from e


def _check_names(databases, dbs):
    """Names that a mapping gives must be unique in the run (files given by path may repeat)."""
    seen = {}
    for files in dbs:
        for _, name in files:
            seen[name] = seen.get(name, 0) + 1
    for db in databases:
        if isinstance(db, Mapping):
            for name in db:
                if seen[name] > 1:
                    raise ValueError("sample name '%s' is already used" % name)


def _ranges(ranges):
    if ranges is None:
        return []
    out = []
    for r in ranges:
        try:
            lo, hi = r
        except (TypeError, ValueError):
            raise TypeError("a frequency range must be a pair (min, max), not %r" % (r,)) from None
        lo = _whole("minmax", lo, label="MIN ")
        hi = _whole("minmax", hi, none_ok=True, label="MAX ", what="a whole number of 0 or more, nor inf")
        out.append((lo, hi))
    return out


def mine(
    databases,
    *,
    ranges=None,
    support=None,
    growth=None,
    entropy=None,
    maximal=False,
    min_length=1,
    max_length=None,
    per_file=False,
    min_count=1,
    dna=False,
    both_strands=False,
    ignore_case=False,
    sample_counts=False,
    format="auto",
    threads=None,
    memory=None,
):
    """Runs strmine over ``databases`` and returns its results as they are produced.

    ``databases`` is a sequence with one item per database, each a path (str, bytes or
    os.PathLike), a list of paths (the database's files, in order), or a mapping of sample
    names to paths. A file given by its path is named by that path in the sample counts.

    The options are those of the command line:

    - ``ranges``: one ``(min, max)`` pair per database, ``max`` None (or ``math.inf``) for no
      upper bound; None: 0 to inf for every database (``-f/--minmax``).
    - ``support``, ``growth``, ``entropy``: the predicates of ``-s``, ``-g`` and ``-e``; None:
      not given.
    - ``maximal``: only maximal strings (``-m``).
    - ``min_length``, ``max_length``: length bounds in bytes; ``max_length`` None: none.
    - ``per_file``: frequencies count the files of each database (``--per-file``).
    - ``min_count``: a string (or file) counts toward a frequency only where it holds the
      string at least this often (``--min-count``).
    - ``dna``: upper case, and bytes other than A, C, G and T end the pieces of a string
      (``--dna``).
    - ``both_strands``: each string counts with its reverse complement, and the two are given
      once, the smaller in byte order (``--both-strands``).
    - ``ignore_case``: ASCII letters fold to lower case (``--ignore-case``).
    - ``sample_counts``: also give each string's occurrences in every sample holding it.
    - ``format``: ``"auto"``, ``"raw"``, ``"fasta"`` or ``"fastq"`` (``--format``).
    - ``threads``: number of threads; None: all hardware threads.
    - ``memory``: the memory the run may take, in bytes (an int) or as a str with K, M, G or T
      (powers of 1024, such as ``"8G"``); None: three quarters of the available memory
      (``--memory``). A run that would need more is made in suffix partitions, with the same
      results.

    Returns a ``Results`` iterator of ``(string, frequencies)`` tuples, ``string`` as bytes and
    ``frequencies`` a tuple of ints, one per database; with ``sample_counts`` of
    ``(string, frequencies, samples)``, ``samples`` a tuple of ``(name, occurrences)`` pairs
    for the samples that hold the string, in the order of the samples. Results come in the
    command line's order. ``Results.batches(n)`` gives them instead in lists of up to ``n``,
    with the frequencies as a numpy array of shape (k, databases).

    The on/off options take True or False. Bad options raise ValueError (or TypeError for a
    value of the wrong type) at once; the run's own failures are raised by the iterator:
    OSError for a file that cannot be read or is malformed, MemoryError when memory runs out.
    Messages are those of the command line.
    Closing the results (``close()``, or leaving a ``with`` block) stops the run.
    """
    if isinstance(databases, (str, bytes, os.PathLike, Mapping, Set)):
        raise TypeError("databases must be a sequence of databases, one item per database")
    databases = list(databases)
    dbs = [_database(db) for db in databases]
    _check_names(databases, dbs)
    if format not in _FORMATS:
        raise _usage("format", "'%s' is not one of auto, raw, fasta, fastq" % (format,))
    if threads is None:
        nthreads = 0
    else:
        if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
            raise TypeError("threads must be an integer, not %s" % type(threads).__name__)
        if not 1 <= threads <= 4096:
            raise _usage("threads", "'%d' is not a number of threads from 1 to 4096" % threads)
        nthreads = int(threads)
    return Results(
        databases=[[p for p, _ in files] for files in dbs],
        sample_names=[name for files in dbs for _, name in files],
        format=format,
        ranges=_ranges(ranges),
        support=_real("support", support, True),
        growth=_real("growth", growth, False),
        entropy=_real("entropy", entropy, True),
        maximal=_flag("maximal", maximal),
        min_length=_whole("min-length", min_length),
        max_length=_whole("max-length", max_length, none_ok=True),
        per_file=_flag("per_file", per_file),
        min_count=_whole("min-count", min_count),
        dna=_flag("dna", dna),
        both_strands=_flag("both_strands", both_strands),
        ignore_case=_flag("ignore_case", ignore_case),
        sample_counts=_flag("sample_counts", sample_counts),
        threads=nthreads,
        memory=_memory(memory),
        queue_bytes=_QUEUE_BYTES,
        chunk_bytes=_CHUNK_BYTES,
    )


def _batches(self, size=65536):
    """Yields the results in batches of up to ``size``: ``(strings, frequencies)`` with
    ``strings`` a list of bytes and ``frequencies`` a numpy int64 array of shape
    (len(strings), databases); with sample counts ``(strings, frequencies, samples)``."""
    if isinstance(size, bool) or not isinstance(size, numbers.Integral):
        raise TypeError("a batch size must be an integer, not %s" % type(size).__name__)
    if size < 1:
        raise ValueError("a batch size must be at least 1, not %d" % size)
    return _batch_iterator(self, min(int(size), _LARGEST))


def _batch_iterator(results, size):
    while True:
        batch = results._next_batch(size)
        if batch is None:
            return
        yield batch


def _enter(self):
    return self


def _exit(self, *exc):
    self.close()
    return False


Results.batches = _batches
Results.__enter__ = _enter
Results.__exit__ = _exit
