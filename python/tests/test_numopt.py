"""The module against the console: the same problems give the same bits,
the same messages and the same events."""

import decimal
import doctest
import fractions
import json
import math
import os
import random
import subprocess
import sys
import threading

import numpy as np
import pytest

import numopt

NUMOPT = os.environ["NUMOPT"]
FITAB = os.environ["FITAB"]
CHORDROOT = os.environ["CHORDROOT"]
GOLDEN = os.environ["NUMOPT_GOLDEN"]

# What a run is, not an event of it.
NOT_EVENTS = {"start", "data", "summary"}


def console(*args, stdin=""):
    return subprocess.run([NUMOPT, *args], input=stdin, capture_output=True, text=True)


def records(text):
    """The json records, every number kept as its text."""
    return [json.loads(line, parse_float=str, parse_int=str) for line in text.splitlines()]


def exact_of_hex(h):
    """An extended value's exact value from the console's 'ssss:mmmmmmmmmmmmmmmm'."""
    top, m = int(h[:4], 16), int(h[5:], 16)
    e = max(top & 0x7FFF, 1) - 16383 - 63
    v = fractions.Fraction(m) * fractions.Fraction(2) ** e
    return -v if top & 0x8000 else v


def nearest(v):
    """The double nearest v, an infinity beyond the doubles."""
    try:
        return float(v)
    except OverflowError:
        return math.inf if v > 0 else -math.inf


def decimal21(v):
    """v to 21 significant digits as the console's records write it."""
    if v == 0:
        return "0.00000000000000000000e+00"
    ctx = decimal.Context(prec=30000, rounding=decimal.ROUND_HALF_EVEN)
    d = ctx.divide(decimal.Decimal(v.numerator), decimal.Decimal(v.denominator))
    text = format(d, ".20e")
    mantissa, exponent = text.split("e")
    return "%se%s%02d" % (mantissa, "-" if int(exponent) < 0 else "+", abs(int(exponent)))


def same_value(key, mine, theirs, where):
    """One member of a record: the console's text against the module's value."""
    if key.endswith("_hex") or isinstance(theirs, (bool, type(None))) or key in ("event", "parameter"):
        assert mine == theirs, where
    elif key + "_hex" in where[1]:
        # An extended value: its float is the nearest double, its text the
        # exact value to 21 digits.
        exact = exact_of_hex(where[1][key + "_hex"])
        assert mine == nearest(exact), where
        assert decimal21(exact) == theirs, where
    elif isinstance(mine, int) and not isinstance(mine, bool):
        assert mine == int(theirs), where
    else:
        # A single: the module's float is exactly it, the console's text its
        # shortest decimal.
        assert float(np.float32(mine)) == mine, where
        assert np.float32(theirs) == np.float32(mine), where


def same_trace(mine, theirs):
    theirs = [r for r in theirs if r["event"] not in NOT_EVENTS]
    assert [r["event"] for r in mine] == [r["event"] for r in theirs]
    for m, t in zip(mine, theirs):
        assert sorted(m) == sorted(t), (m, t)
        for key in t:
            same_value(key, m[key], t[key], (key, t))


def fault_kind(stderr):
    line = [s for s in stderr.splitlines() if s.startswith("Floating point error: ")]
    assert len(line) == 1, stderr
    return line[0][len("Floating point error: "):-1]


def same_run(call, args, stdin="", names=None):
    """The module's call and the console's run with these arguments, both
    traced: the same ending, values, counts and events."""
    run = console(*args, "--format=json", "--trace", stdin=stdin)
    theirs = records(run.stdout)
    try:
        r = call(trace=True)
    except FloatingPointError as e:
        assert run.returncode == 3, run.stderr
        assert e.status == 3
        assert str(e) == "Floating point error: %s." % e.kind
        assert e.kind == fault_kind(run.stderr)
        same_trace(e.trace, theirs)
        return "fault"
    assert run.returncode == r.status, run.stderr
    same_trace(r.trace, theirs)
    summary = theirs[-1]
    assert summary["event"] == "summary"
    assert (r.stop, r.success, r.message) == (summary["stop"], summary["success"], summary["message"])
    assert r.nfev == int(summary["evaluations"])
    for key in ("passes", "steps", "halvings", "chords"):
        if key in summary:
            assert r[key] == int(summary[key]), key
    point = r.x if isinstance(r.x, list) else [r.x]
    names = names or ["L12"]
    if all(n in summary for n in names):
        assert [np.float32(summary[n]) for n in names] == [np.float32(v) for v in point]
        assert all(float(np.float32(v)) == v for v in point)
    if r.fun_hex is not None:
        key = "W" if "W_hex" in summary else "V"
        assert r.fun_hex == summary[key + "_hex"]
        assert r.fun_exact == exact_of_hex(r.fun_hex)
        assert r.fun == nearest(r.fun_exact)
    return r


def golden_lines(name):
    with open(os.path.join(GOLDEN, name)) as f:
        return f.read().splitlines()


# ---------------------------------------------------------------- defaults

def test_defaults_print_fitab_and_chordroot_runs():
    r = numopt.fit()
    lines = [" W = %e" % s["W"] for s in r.trace if s["event"] == "step"]
    lines += [" a = %e" % r.x[0], " b = %e" % r.x[1], " W = %e" % r.fun]
    assert lines == golden_lines("fitab.out")
    assert (r.passes, r.steps, r.halvings, r.status, r.success) == (15, 14, 7, 0, True)

    c = numopt.chord()
    lines = [" L11 = %e" % s["L12"] for s in c.trace if s["event"] == "chord"]
    lines += [" L1 = %e" % c.x, " V(L1) = %e" % c.fun]
    assert lines == golden_lines("chordroot.out")
    assert (c.chords, c.status, c.success) == (9, 0, True)


@pytest.mark.parametrize("call, golden", [
    (lambda: numopt.fit(trace=True), "numopt_fit_trace.jsonl"),
    (lambda: numopt.fit(), "numopt_fit.jsonl"),
    (lambda: numopt.chord(trace=True), "numopt_chord_trace.jsonl"),
])
def test_defaults_trace_equals_golden_records(call, golden):
    same_trace(call().trace, records("\n".join(golden_lines(golden))))


def test_the_docstrings_examples_hold():
    failed, attempted = doctest.testmod(numopt, extraglobs={"numopt": numopt}, report=False)
    assert (failed, attempted > 3) == (0, True)


# ---------------------------------------------------------------- random problems

MODELS = [
    ("sin(a*x^2)/(1+b*x)", ["a", "b"]),
    ("a*exp(-b*x)+c", ["a", "b", "c"]),
    ("a*x^2+b*x+c", ["a", "b", "c"]),
    ("a/(1+(x-b)^2)", ["a", "b"]),
    ("a*log(1+x)+b*sqrt(x)", ["a", "b"]),
    ("a*atan(b*x)", ["a", "b"]),
]

FUNCTIONS = ["L^3-2*L-5", "exp(L)-3", "cos(L)-L", "1/(L-1)", "log(L)-1", "L*L-2", "sqrt(L)-1.5", "tan(L)"]


def decimal_text(rng):
    """A decimal of up to 25 digits: rarely a double, so read exactly or not."""
    digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 25)))
    point = rng.randint(0, len(digits))
    return ("-" if rng.random() < 0.2 else "") + (digits[:point] or "0") + "." + (digits[point:] or "0")


@pytest.mark.parametrize("seed", range(40))
def test_random_fits_match_the_console(seed, tmp_path):
    rng = random.Random(seed)
    model, params = rng.choice(MODELS)
    n = rng.randint(3, 9)
    xs = sorted(rng.uniform(0.05, 3) for _ in range(n))
    ys = [rng.uniform(-1, 2) for _ in range(n)]
    # Half the problems as decimal strings of many digits, read exactly.
    if seed % 2:
        xs = [decimal_text(rng).lstrip("-") for _ in range(n)]
        ys = [decimal_text(rng) for _ in range(n)]
    start = [round(rng.uniform(-2, 3), rng.randint(0, 6)) for _ in params]
    step = rng.choice(["0.1", "0.05", "0.3", "1"])
    tolerance = rng.choice(["0.001", "0.0001", "1e-6"])
    limit = rng.choice([50, 300, 2000])
    data = tmp_path / "points.txt"
    data.write_text("".join("%s %s\n" % (repr(x) if isinstance(x, float) else x, repr(y) if isinstance(y, float) else y)
                            for x, y in zip(xs, ys)))
    args = ["fit", "--model=" + model, "--params=" + ",".join(params), "--start=" + ",".join(map(repr, start)),
            "--step=" + step, "--tolerance=" + tolerance, "--data=" + str(data)]
    args.append("--max-evaluations=%d" % limit)
    r = same_run(lambda trace: numopt.fit(xs, ys, model=model, params=params, start=start, step=step,
                                          tolerance=tolerance, max_evaluations=limit, trace=trace), args,
                 names=params)
    if r != "fault":
        assert len(r.x) == len(params)


@pytest.mark.parametrize("seed", range(40))
def test_random_chords_match_the_console(seed):
    rng = random.Random(1000 + seed)
    L0 = round(rng.uniform(-1, 1.5), 3)
    L1 = round(L0 + rng.uniform(0.1, 5), 3)
    fixed = rng.choice(["left", "right"])
    tolerance = rng.choice(["0.001", "1e-5"])
    args = ["chord", "--interval=%r,%r" % (L0, L1), "--fixed=" + fixed, "--tolerance=" + tolerance]
    kw = dict(interval=(L0, L1), fixed=fixed, tolerance=tolerance)
    if seed % 2:
        f = rng.choice(FUNCTIONS)
        args += ["--function=" + f, "--value=L^2"]
        kw.update(function=f, value="L^2")
    else:
        cubic = [round(rng.uniform(-1, 1), 4) for _ in range(3)]
        args.append("--cubic=%r,%r,%r" % tuple(cubic))
        kw.update(cubic=cubic)
    if seed % 5 == 0:
        args.append("--max-chords=3")
        kw.update(max_chords=3)
    same_run(lambda trace: numopt.chord(**kw, trace=trace), args)


def test_points_as_lists_arrays_strings_and_decimals_are_the_same():
    x, y = [0.2, 0.4, 0.7, 0.9], [0.4, 1.0, 1.0, 0.8]
    want = numopt.fit(x, y, model="sin(a*x^2)/(1+b*x)")
    for xs, ys in [(np.array(x), np.array(y)), ([str(v) for v in x], [str(v) for v in y]),
                   ([decimal.Decimal(str(v)) for v in x], y), (tuple(x), (v for v in y))]:
        got = numopt.fit(xs, ys, model="sin(a*x^2)/(1+b*x)")
        assert (got.x, got.fun_hex, got.nfev, got.trace) == (want.x, want.fun_hex, want.nfev, want.trace)
    # A decimal that is no double is read exactly, as a data file's is.
    digits = ["0.2000000000000000000001", "0.4", "0.7", "0.9"]
    run = console("fit", "--model=sin(a*x^2)/(1+b*x)", "--data=-", "--format=json",
                  stdin="".join("%s %r\n" % p for p in zip(digits, y)))
    assert numopt.fit(digits, y, model="sin(a*x^2)/(1+b*x)").fun_hex == records(run.stdout)[-1]["W_hex"]


# ---------------------------------------------------------------- bad input

@pytest.mark.parametrize("call, args", [
    (lambda: numopt.fit(step=-1), ["fit", "--step=-1"]),
    (lambda: numopt.fit(step="1e300"), ["fit", "--step=1e300"]),
    (lambda: numopt.fit(start=[1e300, 0]), ["fit", "--start=1e+300,0"]),
    (lambda: numopt.fit(start=["nan", 0]), ["fit", "--start=nan,0"]),
    (lambda: numopt.fit(start=[2.1]), ["fit", "--start=2.1"]),
    (lambda: numopt.fit(tolerance=0), ["fit", "--tolerance=0"]),
    (lambda: numopt.fit(params=["a", "b", "c"], start=[1, 2, 3]), ["fit", "--params=a,b,c", "--start=1,2,3"]),
    (lambda: numopt.fit(model="sin(a*x", params=["a"], start=[1]),
     ["fit", "--model=sin(a*x", "--params=a", "--start=1"]),
    (lambda: numopt.fit(model="a*x+q", params=["a"], start=[1]),
     ["fit", "--model=a*x+q", "--params=a", "--start=1"]),
    (lambda: numopt.fit(max_evaluations=0), ["fit", "--max-evaluations=0"]),
    (lambda: numopt.fit(max_evaluations=2 ** 70), ["fit", "--max-evaluations=%d" % 2 ** 70]),
    (lambda: numopt.chord(interval=(1, 0)), ["chord", "--interval=1,0"]),
    (lambda: numopt.chord(interval=(0, 1, 2)), ["chord", "--interval=0,1,2"]),
    (lambda: numopt.chord(interval=("1e39", 2)), ["chord", "--interval=1e39,2"]),
    (lambda: numopt.chord(fixed="up"), ["chord", "--fixed=up"]),
    (lambda: numopt.chord(function="L+"), ["chord", "--function=L+"]),
    (lambda: numopt.chord(value="L"), ["chord", "--value=L"]),
    (lambda: numopt.chord(max_chords=-1), ["chord", "--max-chords=-1"]),
])
def test_bad_input_raises_the_console_message(call, args):
    run = console(*args)
    assert run.returncode == 2 and run.stdout == ""
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == run.stderr.rstrip("\n")


def test_bad_points_raise_naming_the_value():
    for xs, ys, words in [(["0.1", "zz", "0.3"], [1, 2, 3], "'zz'"), ([1, 2], [1], "2 x values and 1 y values"),
                          ([], [], "no data points")]:
        with pytest.raises(ValueError) as e:
            numopt.fit(xs, ys, model="a*x", params=["a"], start=[1])
        assert str(e.value).startswith("numopt fit: ") and words in str(e.value), str(e.value)


# ---------------------------------------------------------------- faults

@pytest.mark.parametrize("kw, args, kind", [
    (dict(function="1/(L-1)", interval=(0, 3)), ["--function=1/(L-1)", "--interval=0,3"], "Divide by 0"),
    (dict(function="sqrt(L)-1", interval=(-1, 4)), ["--function=sqrt(L)-1", "--interval=-1,4"], "Domain"),
    (dict(function="exp(L)-1", interval=(-1, 100000)), ["--function=exp(L)-1", "--interval=-1,100000"],
     "Overflow"),
])
def test_chord_faults_raise_with_the_events_before_them(kw, args, kind):
    with pytest.raises(FloatingPointError) as e:
        numopt.chord(**kw)
    assert e.value.kind == kind
    assert same_run(lambda trace: numopt.chord(**kw, trace=trace), ["chord", *args]) == "fault"


def test_fit_fault_after_a_step_raises_with_the_events_before_it():
    # The first step's W is beyond the doubles its report line narrows it to.
    kw = dict(model="exp(a*x)", params=["a"], start=[700], step=8)
    args = ["fit", "--model=exp(a*x)", "--params=a", "--start=700", "--step=8", "--data=-"]
    with pytest.raises(FloatingPointError) as e:
        numopt.fit([1], ["1e308"], **kw, trace=True)
    assert e.value.kind == "Overflow"
    assert [r["event"] for r in e.value.trace] == ["probe", "probe", "directions", "trial"]
    assert same_run(lambda trace: numopt.fit([1], ["1e308"], **kw, trace=trace), args, stdin="1 1e308\n") == "fault"


# ---------------------------------------------------------------- the interpreter survives

HOSTILE = r'''
import math, numopt, sys
class Bad:
    def __float__(self): raise RuntimeError("no")
    def __iter__(self): raise RuntimeError("no")
cases = [
    lambda: numopt.fit("0.1 0.2", "1 2"),
    lambda: numopt.fit([object()], [1]),
    lambda: numopt.fit([Bad()], [1]),
    lambda: numopt.fit(Bad(), [1]),
    lambda: numopt.fit([b"1"], [1]),
    lambda: numopt.fit([1, 2]),
    lambda: numopt.fit([math.nan, 1, 2], [1, 2, 3], model="a*x", params=["a"], start=[1]),
    lambda: numopt.fit([math.inf, 1, 2], [1, 2, 3], model="a*x", params=["a"], start=[1]),
    lambda: numopt.fit([1e308, 1, 2], [1e308, 2, 3], model="a*x^2", params=["a"], start=[1]),
    lambda: numopt.fit(["9" * 100000], [1], model="a*x", params=["a"], start=[1]),
    lambda: numopt.fit(model="(" * 100000 + "a", params=["a"], start=[1]),
    lambda: numopt.fit(model="a" * 100000, params=["a"], start=[1]),
    lambda: numopt.fit(model="x^99999999999", params=["a"], start=[1]),
    lambda: numopt.fit(model="a\0b", params=["a", "b"]),
    lambda: numopt.fit(model="+".join("p%d" % k for k in range(65)), params=["p%d" % k for k in range(65)],
                       start=[0] * 65),
    lambda: numopt.fit(params=[], start=[]),
    lambda: numopt.fit(params=["a,b"]),
    lambda: numopt.fit(params="ab"),
    lambda: numopt.fit(start=[None, 1]),
    lambda: numopt.fit(start=[10 ** 400, 0]),
    lambda: numopt.fit(step=True),
    lambda: numopt.fit(max_evaluations=1.5),
    lambda: numopt.fit(max_evaluations=-(2 ** 100)),
    lambda: numopt.fit(step=1e-45, tolerance=1e-45),
    lambda: numopt.chord(interval=(0,)),
    lambda: numopt.chord(interval=5),
    lambda: numopt.chord(cubic=[1, 2]),
    lambda: numopt.chord(cubic=["x", 1, 2]),
    lambda: numopt.chord(cubic=[1e308, 1e308, 1e308]),
    lambda: numopt.chord(function="L/0", interval=(-1, 1)),
    lambda: numopt.chord(function="\xff\xfe", interval=(-1, 1)),
    lambda: numopt.chord(function="\ud800", interval=(-1, 1)),
    lambda: numopt.fit(["\ud800"], [1], model="a*x", params=["a"], start=[1]),
    lambda: numopt.chord(function="L", value="1/(L-L)", interval=(-1, 1)),
    lambda: numopt.chord(function="L", interval=(-1e38, 3e38)),
    lambda: numopt.chord(fixed=3),
]
for k, case in enumerate(cases):
    try:
        case()
        print(k, "ok")
    except (ValueError, TypeError, FloatingPointError, OverflowError, RuntimeError) as e:
        print(k, type(e).__name__)
print("survived")
'''


def test_hostile_input_raises_and_the_interpreter_survives():
    run = subprocess.run([sys.executable, "-c", HOSTILE], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[-1] == "survived", run.stdout
    assert run.stderr == ""


# ---------------------------------------------------------------- threads

def test_runs_from_threads_do_not_mix():
    want = [numopt.fit(), numopt.chord(), numopt.fit(model="a*exp(-b*x)", start=[1, 1])]
    got = [[] for _ in want]

    def work():
        for _ in range(20):
            got[0].append(numopt.fit())
            got[1].append(numopt.chord())
            got[2].append(numopt.fit(model="a*exp(-b*x)", start=[1, 1]))

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for w, g in zip(want, got):
        assert len(g) == 80
        assert all(r == w for r in g)
