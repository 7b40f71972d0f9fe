"""Results are streamed: a huge answer read lazily takes bounded memory, and a run that is
closed, left or interrupted stops, with its thread joined and the interpreter usable."""

import os
import random
import signal
import threading

import pytest

import strmine


@pytest.fixture(scope="module")
def huge(tmp_path_factory):
    """Two databases whose answer is terabytes: every substring of a random 30 kB string."""
    d = tmp_path_factory.mktemp("huge")
    rng = random.Random(1)
    (d / "a.txt").write_bytes(bytes(rng.choice(b"acgt") for _ in range(30000)) + b"\n")
    (d / "b.txt").write_bytes(b"x\n")
    return [str(d / "a.txt"), str(d / "b.txt")]


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def small_run_works(tmp_path):
    (tmp_path / "x.txt").write_bytes(b"ab\nb\n")
    (tmp_path / "y.txt").write_bytes(b"ba\n")
    got = list(strmine.mine([str(tmp_path / "x.txt"), str(tmp_path / "y.txt")]))
    return got == [(b"ab", (1, 0)), (b"a", (1, 1)), (b"ba", (0, 1)), (b"b", (2, 1))]


def test_a_huge_answer_is_read_in_bounded_memory(huge):
    results = strmine.mine(huge, threads=2)
    first = next(results)
    base = rss_bytes()
    read = len(first[0])
    for s, _ in results:
        read += len(s)
        if read > 512 << 20:
            break
    grown = rss_bytes() - base
    # Half a gigabyte passed through; the queue and the run's output buffers hold a few MB.
    assert grown < 96 << 20, grown
    assert results._peak_queued_bytes <= strmine._QUEUE_BYTES + strmine._CHUNK_BYTES
    assert results._running
    results.close()
    assert not results._running


def test_batches_of_a_huge_answer_stream_too(huge):
    pytest.importorskip("numpy")
    with strmine.mine(huge) as results:
        base = None
        read = 0
        for strings, freqs in results.batches(1000):
            if base is None:
                base = rss_bytes()
            read += sum(map(len, strings))
            if read > 256 << 20:
                break
        assert rss_bytes() - base < 96 << 20
    assert not results._running


def test_closing_ends_the_results(huge, tmp_path):
    results = strmine.mine(huge)
    for _ in range(10):
        next(results)
    results.close()
    assert not results._running
    with pytest.raises(StopIteration):
        next(results)
    results.close()  # again: nothing to do
    assert small_run_works(tmp_path)


def test_leaving_the_loop_or_the_block_stops_the_run(huge, tmp_path):
    with strmine.mine(huge) as results:
        for i, _ in enumerate(results):
            if i == 100:
                break
    assert not results._running
    # Dropped without close(): its thread is joined as it goes.
    for i, _ in enumerate(strmine.mine(huge)):
        if i == 100:
            break
    assert small_run_works(tmp_path)


def test_interrupt_in_the_consumer(huge, tmp_path):
    results = strmine.mine(huge)
    with pytest.raises(KeyboardInterrupt):
        with results:
            for i, _ in enumerate(results):
                if i == 1000:
                    os.kill(os.getpid(), signal.SIGINT)
    assert not results._running
    assert small_run_works(tmp_path)


def test_interrupt_while_waiting_for_results(tmp_path):
    # A run that takes a while before its first result (4 MB to sort on one thread), interrupted
    # from another thread as Ctrl-C would: the wait raises KeyboardInterrupt.
    rng = random.Random(2)
    a = tmp_path / "a.txt"
    a.write_bytes(b"\n".join(bytes(rng.choice(b"acgt") for _ in range(4000)) for _ in range(1000)))
    (tmp_path / "b.txt").write_bytes(b"acgt\n")
    results = strmine.mine([str(a), str(tmp_path / "b.txt")], ranges=[(2, None), (0, 0)], threads=1)
    timer = threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            for _ in results:
                pass
    finally:
        timer.join()
    results.close()
    assert not results._running
    assert small_run_works(tmp_path)


def test_close_from_another_thread_ends_a_waiting_reader(huge, tmp_path):
    results = strmine.mine(huge)
    closer = threading.Timer(0.05, results.close)
    closer.start()
    try:
        for _ in results:
            pass
    finally:
        closer.join()
    results.close()
    assert not results._running
    assert small_run_works(tmp_path)
