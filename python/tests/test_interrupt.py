"""Ctrl-C during a long run: the call ends with KeyboardInterrupt soon after
the signal, and the interpreter's next runs give the bits a fresh one does."""

import signal
import subprocess
import sys
import time

import pytest

# The child: a run that would go on for minutes, the signal, then small runs
# whose results are printed.  "started" goes out just before the long call;
# "interrupted T" gives the monotonic clock (shared with the parent) when
# the KeyboardInterrupt arrived.
CHILD = r"""
import random, sys, time
import numopt

case = sys.argv[1]
random.seed(7)
if case == "fit":
    # A line from far off, one small step at a time: the search crawls
    # through some hundred thousand evaluations of W on ten thousand points.
    x = [random.uniform(0, 10) for _ in range(10000)]
    y = [0.5 * v + 1 for v in x]
    long_run = lambda: numopt.fit(x, y, model="a*x+b", start=[1000, -1000], step=1e-3,
                                  tolerance=1e-30, max_evaluations=10**6)
elif case == "reading":
    # Two million points as decimal text of some 40 digits, more than the
    # quick conversion takes: seconds of reading before the first event,
    # and then one evaluation.  (With 17 digits the whole run took 1.7 s
    # here and could end before the signal.)
    tail = "0000000000000000000001"
    x = [repr(random.random()) + tail for _ in range(2 * 10**6)]
    y = [repr(random.random()) + tail for _ in range(2 * 10**6)]
    long_run = lambda: numopt.fit(x, y, model="a*x+b", max_evaluations=1)
elif case == "chord":
    # exp(20 L) - 2 with the right end fixed creeps up from 0 by ~2e-9 a
    # chord; the added terms are exact zeros that make each evaluation cost.
    f = "exp(20*L)-2" + "+(exp(L)-exp(L))" * 250
    long_run = lambda: numopt.chord(function=f, interval=(0, 1), fixed="right",
                                    tolerance=1e-37, max_chords=3 * 10**5)

if case != "fresh":
    print("started", flush=True)
    try:
        long_run()
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", time.monotonic(), flush=True)

r = numopt.fit([0, 1, 2, 3], [1.0, 0.5, 0.26, 0.12], model="a*exp(-b*x)", start=[1, 1], trace=True)
print(r.x, r.fun_hex, r.nfev, len(r.trace))
r = numopt.fit()
print(r.x, r.fun_hex, r.nfev)
r = numopt.chord(function="L^2-2", interval=(0, 2), fixed="right", trace=True)
print(r.x, r.Pr_V_hex, r.nfev, len(r.trace))
"""

# From the signal to the KeyboardInterrupt, at most; generous beside the
# run's checks (every 20 ms of it), not a measure of speed.  Uninterrupted,
# the long runs take from ten seconds to minutes, the reading some 3 s of
# which the first 1.5 s go before the signal.
BOUND = 5.0
READING_BOUND = 1.0


def child(case):
    return subprocess.Popen([sys.executable, "-c", CHILD, case], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


@pytest.fixture(scope="module")
def fresh():
    run = subprocess.run([sys.executable, "-c", CHILD, "fresh"], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    return run.stdout


@pytest.mark.parametrize("case, delay, bound", [
    ("fit", 0.5, BOUND),
    ("chord", 0.5, BOUND),
    # Late enough to land in the library's reading of the text, after the
    # module has taken the strings.
    ("reading", 1.5, READING_BOUND),
])
def test_ctrl_c_ends_a_long_run_and_later_runs_are_unchanged(case, delay, bound, fresh):
    proc = child(case)
    try:
        assert proc.stdout.readline() == "started\n", proc.stderr.read()
        time.sleep(delay)
        sent = time.monotonic()
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=bound + 60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.communicate()
    assert proc.returncode == 0, err
    first, rest = out.split("\n", 1)
    word, _, when = first.partition(" ")
    assert word == "interrupted", out
    assert float(when) - sent < bound
    assert rest == fresh
