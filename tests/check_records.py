#!/usr/bin/env python3
"""numopt's csv and json as a user's tools read them: every record parses
(the csv module, the json module), csv and json hold the same records, and
every value reads back to its bits: a single or double is the shortest
decimal that reads back to it, an extended value's 21 digits round to the
80 bits written beside them.

    check_records.py [LAUNCHER...] NUMOPT
"""
import csv
import io
import json
import struct
import subprocess
import sys
from fractions import Fraction

SINGLE = {"fit": {"d", "e"}, "chord": {"L10", "L11", "L12", "e", "L"}}
DOUBLE = {"fit": {"x", "y"}, "chord": {"C3", "C2", "C1", "P2", "P1"}}
EXTENDED = {"fit": {"W", "W_current", "f0", "f"}, "chord": {"Pr_V_L10", "Pr_V_L11", "quotient", "V", "Pr_V"}}
CURVE = {"fit": ["i", "x", "f0", "f0_hex", "f", "f_hex"], "chord": ["i", "L", "Pr_V", "Pr_V_hex", "V", "V_hex"]}
INTEGER = {"passes", "steps", "halvings", "evaluations", "chords", "direction", "i", "j"}


def parameters(args):
    """The fit's parameters as --params names them (a and b by default)."""
    for a in args:
        if a.startswith("--params="):
            return a[len("--params="):].split(",")
    return ["a", "b"]

failures = []


def fail(where, text):
    failures.append(f"{where}: {text}")


def single_of(text):
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def shortest_single(value):
    for digits in range(1, 10):
        text = f"{value:.{digits}g}"
        if single_of(text) == value:
            return Fraction(text)
    return None


def ext_value(hex_bits):
    """The exact value of an 80-bit encoding "SSSS:MMMMMMMMMMMMMMMM"."""
    se, m = hex_bits.split(":")
    se, m = int(se, 16), int(m, 16)
    sign = -1 if se >> 15 else 1
    e = se & 0x7FFF
    if e == 0x7FFF:
        return None
    return sign * Fraction(m) * Fraction(2) ** ((e if e else 1) - 16383 - 63)


def round_ext(x):
    """x rounded to a 64-bit significand, nearest, ties to even (normal
    range, enough for these runs' values)."""
    if x == 0:
        return x
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while Fraction(2) ** e > x:
        e -= 1
    while Fraction(2) ** (e + 1) <= x:
        e += 1
    scale = Fraction(2) ** (e - 63)
    q = x / scale
    n = q.numerator // q.denominator
    rest = q - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2):
        n += 1
    return sign * n * scale


def check_value(where, command, name, value, row, params):
    if value in ("", None):
        return
    if name in SINGLE[command] or (command == "fit" and name in params):
        v = single_of(value)
        if Fraction(value) != shortest_single(v):
            fail(where, f"{name}={value} is not the shortest decimal of the single {v!r}")
    elif name in DOUBLE[command]:
        v = float(value)
        if Fraction(value) != Fraction(repr(v)):
            fail(where, f"{name}={value} is not the shortest decimal of the double {v!r}")
    elif name in EXTENDED[command]:
        digits = value.replace("e", "E").split("E")[0].lstrip("-").replace(".", "")
        if len(digits) != 21:
            fail(where, f"{name}={value} has not 21 significant digits")
        exact = ext_value(row[name + "_hex"])
        if exact is None or round_ext(Fraction(value)) != exact:
            fail(where, f"{name}={value} does not round to its bits {row[name + '_hex']}")
    elif name in INTEGER or (command == "fit" and name.startswith("napr_") and name[5:] in params):
        int(value)
    elif name == "parameter" and value not in params:
        fail(where, f"parameter={value}, not one of {params}")


def curve_points(args):
    for a in args:
        if a.startswith("--curve="):
            return int(a[len("--curve="):])
    return 0


def check_curve(name, command, args, header, rows, objects):
    """The curve's columns only with --curve; its N records last before the
    summary, numbered from 0, from the least to the greatest x of the data
    (or over the interval), their json members in the order i, x or L, the
    values."""
    n = curve_points(args)
    own = CURVE[command][:4] if command == "chord" else CURVE[command][2:]  # the columns --curve adds
    present = [c for c in own if c in header]
    if n == 0:
        if present:
            fail(name, f"curve columns {present} without --curve")
        return
    if present != own:
        fail(name, f"curve columns {present}, not {own}")
    curve = [k for k, r in enumerate(rows) if r["event"] == "curve"]
    if curve != list(range(len(rows) - 1 - n, len(rows) - 1)):
        fail(name, f"{len(curve)} curve records, not the {n} before the summary")
        return
    points = [rows[k] for k in curve]
    if [r["i"] for r in points] != [str(k) for k in range(n)]:
        fail(name, "the curve points are not numbered 0 to N-1")
    at = "x" if command == "fit" else "L"
    if command == "fit":
        xs = [float(r["x"]) for r in rows if r["event"] == "data"]
        ends = (min(xs), max(xs))
    else:
        start = rows[0]
        ends = (single_of(start["L10"]), single_of(start["L11"]))
    values = [float(r[at]) for r in points]
    if (values[0], values[-1]) != ends or values != sorted(values):
        fail(name, f"the curve runs from {values[0]} to {values[-1]}, not from {ends[0]} to {ends[1]} in order")
    for k in curve:
        members = [m for m in objects[k] if m != "event"]
        if members != [c for c in CURVE[command] if c in objects[k]]:
            fail(f"{name} curve {k}", f"json members in the order {members}")
        if any(rows[k][c] == "" for c in CURVE[command][:4]):
            fail(f"{name} curve {k}", "a value missing")


def run(launcher, numopt, args):
    p = subprocess.run(launcher + [numopt] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout, p.stderr


def main():
    launcher, numopt = sys.argv[1:-1], sys.argv[-1]
    runs = [
        ["fit", "--trace"],
        ["fit", "--grid=4"],
        ["fit", "--start=3,-0.2", "--step=0.3", "--tolerance=1e-5", "--trace"],
        ["fit", "--params=k", "--model=sin(k*x)", "--start=1", "--trace"],
        ["fit", "--params=amp,rate,c", "--model=amp*exp(-rate*x)+c", "--start=1,1,0", "--trace", "--grid=3"],
        ["fit", "--curve=7"],
        ["fit", "--params=amp,rate,c", "--model=amp*exp(-rate*x)+c", "--start=1,1,0", "--grid=3", "--curve=5"],
        ["chord", "--curve=9", "--trace"],
        ["chord", "--function=exp(L) - 3", "--interval=0,2", "--curve=4"],
        ["chord", "--trace"],
        ["chord", "--interval=0.5,3", "--cubic=1,-6,9", "--tolerance=1e-6", "--trace"],
        ["chord", "--interval=3,6", "--trace"],
        ["chord", "--function=L*L - 2", "--interval=0,2", "--fixed=right", "--trace"],
        ["chord", "--function=exp(L) - 3", "--value=exp(L) - 3*L", "--interval=0,2", "--trace"],
    ]
    for args in runs:
        command = args[0]
        name = " ".join(args)
        status_csv, out_csv, _ = run(launcher, numopt, args + ["--format=csv"])
        status_json, out_json, _ = run(launcher, numopt, args + ["--format=json"])
        if status_csv != status_json:
            fail(name, f"status {status_csv} in csv, {status_json} in json")
        for out in (out_csv, out_json):
            if b"\r" in out:
                fail(name, "a CR in the output")
        params = parameters(args) if command == "fit" else []
        reader = csv.DictReader(io.StringIO(out_csv.decode("ascii"), newline=""))
        rows = list(reader)
        header = reader.fieldnames or []
        if command == "fit":
            # One column per parameter in its place, and one direction each.
            at, napr = header.index("direction") + 1, header.index("accepted") + 1
            if header[at:at + len(params)] != params or header[at + len(params)] != "d":
                fail(name, f"the parameters' columns {header[at:at + len(params) + 1]}, not {params} and d")
            if header[napr:napr + len(params)] != ["napr_" + p for p in params]:
                fail(name, f"the directions' columns {header[napr:napr + len(params)]}")
        objects = []
        for k, line in enumerate(out_json.decode("ascii").split("\n")[:-1]):
            try:
                json.loads(line)
                # The numbers as written, to compare with the csv's text.
                objects.append(json.loads(line, parse_float=str, parse_int=str))
            except ValueError as e:
                fail(f"{name} json line {k + 1}", str(e))
        if len(rows) != len(objects) or not rows:
            fail(name, f"{len(rows)} csv records, {len(objects)} json records")
            continue
        check_curve(name, command, args, header, rows, objects)
        if rows[-1]["event"] != "summary" or objects[-1]["event"] != "summary":
            fail(name, "the last record is not the summary")
        else:
            # Success is the tolerance reached, and every summary says why it stopped.
            summary = objects[-1]
            missing = [p for p in params if p not in summary]
            if missing:
                fail(name, f"the summary has no final {missing}")
            if summary.get("success") is not (summary.get("stop") == "tolerance"):
                fail(name, f"success {summary.get('success')!r} with stop {summary.get('stop')!r}")
            if not summary.get("message"):
                fail(name, "the summary has no message")
        for k, (row, obj) in enumerate(zip(rows, objects)):
            where = f"{name} record {k + 1} ({row['event']})"
            if None in row:
                fail(where, "more fields than the header")
            given = {key: value for key, value in row.items() if value != ""}
            if set(given) != set(obj):
                fail(where, f"csv columns {sorted(given)}, json members {sorted(obj)}")
            for key, value in given.items():
                check_value(where, command, key, value, row, params)
                j = obj.get(key)
                # The same text in json, a word quoted, true and false bare.
                if (str(j).lower() if isinstance(j, bool) else j) != value:
                    fail(where, f"{key}: csv {value}, json {j!r}")
    for f in failures[:30]:
        print(f)
    print(f"{len(runs)} runs, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
