#!/usr/bin/env python3
"""numopt-plot takes the csv it draws as data and nothing else.

numopt's own csv of a fit and of a chord run, each with one field changed
to a text that would be a command if it reached gnuplot or the shell
(quotes, semicolons, system, backticks, $(...), blanks, line ends): no
command runs (a file the command would make is never made) and the file is
refused, status 1, with one line naming the line and the column, nothing on
standard output and no picture.  The same for fields that are merely not
numbers.  numopt's genuine output still draws, its values in the titles.

    check_plot_input.py NUMOPT NUMOPT_PLOT
"""
import os
import subprocess
import sys
import tempfile

numopt, plot = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []

# A command each payload would run: it makes the sentinel file.
TOUCH = "touch {s}"
PAYLOADS = {
    "quote": '14"; system "' + TOUCH + '"; set title "x',
    "backticks": "14`" + TOUCH + "`",
    "shell": "$(" + TOUCH + ")",
    "blanks": '2.1 -0.4"; system "' + TOUCH + '"; print "',
    "range": '0:6]; system "' + TOUCH + '"; set xrange [0',
    "call": '1) + system("' + TOUCH + '") + (1',
    "line end": '14\n"; system "' + TOUCH + '"; print "',
    "escape": "\x1b]0;title\x07" + TOUCH,
}

# (run, event, column, payload): the first record of the event gets the
# payload in that column.  Every column the pictures use is here at least
# once.
CASES = [
    ("fit", "summary", "steps", "quote"),
    ("fit", "summary", "steps", "backticks"),
    ("fit", "summary", "steps", "line end"),
    ("fit", "summary", "a", "quote"),
    ("fit", "summary", "b", "call"),
    ("fit", "summary", "W", "blanks"),
    ("fit", "start", "a", "blanks"),
    ("fit", "start", "b", "quote"),
    ("fit", "start", "b", "line end"),
    ("fit", "data", "x", "call"),
    ("fit", "data", "y", "shell"),
    ("fit", "step", "a", "backticks"),
    ("fit", "step", "b", "escape"),
    ("fit", "grid", "a", "quote"),
    ("fit", "grid", "b", "blanks"),
    ("fit", "grid", "W", "call"),
    ("fit", "grid", "i", "shell"),
    ("chord", "start", "L10", "range"),
    ("chord", "start", "L11", "range"),
    ("chord", "start", "C1", "backticks"),
    ("chord", "start", "P2", "call"),
    ("chord", "start", "P1", "blanks"),
    ("chord", "chord", "L10", "call"),
    ("chord", "chord", "Pr_V_L10", "shell"),
    ("chord", "chord", "L11", "quote"),
    ("chord", "chord", "L12", "backticks"),
    ("chord", "chord", "Pr_V_L11", "line end"),
    ("chord", "summary", "chords", "quote"),
    ("chord", "summary", "chords", "shell"),
    ("chord", "summary", "L12", "backticks"),
    ("chord", "summary", "L12", "blanks"),
    ("chord", "summary", "V", "quote"),
    ("fit_curve", "curve", "x", "call"),
    ("fit_curve", "curve", "f0", "quote"),
    ("fit_curve", "curve", "f", "line end"),
    ("fit_curve", "curve", "f", "backticks"),
    ("fit_own", "start", "amp", "shell"),
    ("fit_own", "grid", "rate", "quote"),
    ("chord_curve", "curve", "L", "backticks"),
    ("chord_curve", "curve", "Pr_V", "shell"),
    ("chord_curve", "curve", "V", "blanks"),
]

# A parameter's name goes into the titles: the header's must be names.
HEADERS = [
    ("fit_own", "amp", 'amp"; system "' + TOUCH + '"; print "'),
    ("fit_own", "rate", "r`" + TOUCH + "`"),
]

# Values that hold no command but are no number of the kind the column
# needs: refused the same way.
NOT_NUMBERS = [
    ("fit", "summary", "steps", "14.0", "is not a whole number"),
    ("fit", "summary", "steps", "-1", "is not a whole number"),
    ("fit", "summary", "steps", "", "no value"),
    ("fit", "start", "a", "0x1p1", "is not a number"),
    ("fit", "start", "a", " 2.1", "is not a number"),
    ("fit", "data", "y", "1e", "is not a number"),
    ("fit", "grid", "a", "", "no value"),
    ("chord", "start", "P1", "--1", "is not a number"),
    ("chord", "summary", "chords", "9 ", "is not a whole number"),
    ("fit_curve", "curve", "f0", "0x1p1", "is not a number"),
    ("fit_curve", "curve", "f", "", "one value without the other"),
    ("chord_curve", "curve", "Pr_V", "", "no value"),
]

RUNS = {
    "fit": ["fit", "--format=csv", "--grid=5"],
    "chord": ["chord", "--format=csv"],
    "fit_curve": ["fit", "--format=csv", "--curve=20"],
    "fit_own": ["fit", "--format=csv", "--params=amp,rate,c", "--model=amp*exp(-rate*x)+c", "--start=1,1,0",
                "--grid=4", "--curve=10"],
    "chord_curve": ["chord", "--format=csv", "--curve=20"],
}


def csv_of(args, status=0):
    r = subprocess.run([numopt, *args], capture_output=True, timeout=60)
    assert r.returncode == status, (args, r.returncode, r.stderr)
    return r.stdout.decode().split("\n")[:-1]


def tampered(lines, event, column, value):
    """The records with the first `event` record's `column` set to value,
    and that record's line number."""
    header = lines[0].split(",")
    c = header.index(column)
    for n, line in enumerate(lines):
        fields = line.split(",")
        if n > 0 and fields[0] == event:
            fields[c] = value
            out = lines[:n] + [",".join(fields)] + lines[n + 1:]
            return "\n".join(out) + "\n", n + 1
    raise AssertionError(f"no {event} record")


def draw(work, text):
    """numopt-plot on the file, the picture asked for in work/out.svg."""
    path = os.path.join(work, "run.csv")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    svg = os.path.join(work, "out.svg")
    if os.path.exists(svg):
        os.remove(svg)
    r = subprocess.run([plot, "-o", svg, path], capture_output=True, cwd=work, timeout=120)
    return r, svg


def check_refused(where, work, text, line, column, reason):
    sentinel = os.path.join(work, "ran")
    r, svg = draw(work, text)
    err = r.stderr.decode("utf-8", "replace")
    if os.path.exists(sentinel):
        fail(where, "the payload ran a command")
        os.remove(sentinel)
    if r.returncode != 1:
        fail(where, f"status {r.returncode}, not 1")
    if r.stdout:
        fail(where, f"wrote to standard output: {r.stdout[:80]!r}")
    if os.path.exists(svg):
        fail(where, "made a picture")
    if err.count("\n") != 1 or not err.startswith(f"numopt-plot: line {line}") or column not in err:
        fail(where, f"not one line naming line {line} and {column}: {err!r}")
    elif reason not in err:
        fail(where, f"no '{reason}': {err!r}")
    elif any(not (" " <= ch <= "~") for ch in err[:-1]):
        fail(where, f"the message holds control characters: {err!r}")


def fail(where, text):
    failures.append(f"{where}: {text}")


def main():
    genuine = {run: csv_of(args) for run, args in RUNS.items()}
    with tempfile.TemporaryDirectory() as work:
        sentinel = os.path.join(work, "ran")
        for run, event, column, kind in CASES:
            value = PAYLOADS[kind].replace("{s}", sentinel)
            text, line = tampered(genuine[run], event, column, value)
            # A line end in a field cuts the record there: the short line
            # is refused, the column where it ends named.
            reason = "the line ends in column " + column if "\n" in value else ""
            check_refused(f"{run} {event} {column} ({kind})", work, text, line, column, reason)

        for run, column, name in HEADERS:
            lines = list(genuine[run])
            header = lines[0].split(",")
            header[header.index(column)] = name.replace("{s}", sentinel)
            text = "\n".join([",".join(header)] + lines[1:]) + "\n"
            check_refused(f"{run} header {column}", work, text, 1, "parameter", "is not a name")

        for run, event, column, value, reason in NOT_NUMBERS:
            text, line = tampered(genuine[run], event, column, value)
            check_refused(f"{run} {event} {column} {value!r}", work, text, line, column, reason)

        # numopt's own records draw, without a word on standard error, the
        # titles holding the values as the records wrote them.
        drawn = [
            (["fit", "--format=csv", "--grid=5"], 0, ["14 accepted steps over contour lines of W", "start: a = 2.1, b = -0.4",
                                                   "end: a = 3.1468742, b = -0.23125005, W = 0.3374238"]),
            (["fit", "--format=csv", "--trace", "--start=3,-0.2"], 0, ["accepted steps<", "start: a = 3, b = -0.2"]),
            (["chord", "--format=csv"], 0, ["numopt chord: 9 chords on Pr_V(L) = 0.09375 L^2 - 0.825 L + 1.36125",
                                         "L1 = 2.2014153, V(L1) = 1.331"]),
            (["chord", "--format=csv", "--cubic=1,1,1"], 6, ["Pr_V does not change sign over the interval"]),
            (["chord", "--format=csv", "--fixed=right"], 7, ["numopt chord: 2 chords on",
                                                          "the chord point 6.9556885 left the interval"]),
            # The model from the curve records, the built-in one or another.
            (["fit", "--format=csv", "--grid=5", "--curve=40"], 0, ["numopt fit: the model through the data",
                                                                 "the model at the end, W = 0.3374238",
                                                                 "the path of (a, b): 14 accepted steps"]),
            (RUNS["fit_own"], 0, ["numopt fit: the model through the data", "the path of (amp, rate): "]),
            # Without them, another model than the built-in one is not drawn.
            (["fit", "--format=csv", "--params=k", "--model=sin(k*x)", "--start=1"], 0,
             ["numopt fit: the data (numopt fit --curve=N draws the model)", "the path of k: "]),
            (["chord", "--format=csv", "--function=exp(L) - 3", "--value=exp(L) - 3*L", "--interval=0,2",
              "--curve=30"], 0, ["numopt chord: ", " chords<", ">V<", ">Pr_V<"]),
            (["chord", "--format=csv", "--function=exp(L) - 3", "--interval=0,2"], 0,
             ["chords (numopt chord --curve=N draws Pr_V)"]),
        ]
        for args, status, texts in drawn:
            where = " ".join(args)
            r, svg = draw(work, "\n".join(csv_of(args, status)) + "\n")
            if r.returncode != 0 or r.stderr:
                fail(where, f"status {r.returncode}: {r.stderr.decode(errors='replace')}")
                continue
            with open(svg, encoding="utf-8") as f:
                picture = f.read()
            if not picture.startswith("<?xml") or not picture.rstrip().endswith("</svg>"):
                fail(where, "not an SVG picture")
            for t in texts:
                if t not in picture:
                    fail(where, f"no '{t}' in the picture")

        # A file that cannot be read, its name made of controls: one line,
        # the name shown without them.
        name = os.path.join(work, "missing-\x1b]0;owned\x07\n\x1b[2J.csv")
        r = subprocess.run([plot, name], capture_output=True, timeout=60)
        err = r.stderr.decode(errors="replace")
        if r.returncode != 1 or r.stdout:
            fail("a missing file", f"status {r.returncode}, standard output {r.stdout[:80]!r}")
        if err.count("\n") != 1 or any(c < 0x20 and c != 0x0a for c in r.stderr) or "cannot be read" not in err:
            fail("a missing file", f"not one line without control characters: {err!r}")

    for f in failures:
        print(f)
    print(f"{len(CASES) + len(HEADERS) + len(NOT_NUMBERS)} altered files, {len(drawn)} genuine runs: "
          f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
