"""The runs of docs/python.md: a fit of a user's own points with numopt,
its trace drawn with matplotlib into docs/python-trace.svg, and the same
problem by SciPy's Powell search.

    PYTHONPATH=build/default/python /usr/bin/python3 docs/python_tour.py [OUTPUT_DIR]

with Debian's python3-matplotlib and python3-scipy (scripts/deps figures).
"""

import math
import os
import sys

import matplotlib
matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy.optimize import minimize  # noqa: E402

import numopt  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
matplotlib.rcParams["svg.hashsalt"] = "numopt"  # the same file from the same run

# A cooling curve: minutes and degrees above the room, as read off a meter.
t = ["0", "1", "2", "3", "4", "6", "8", "10"]
T = ["61.2", "50.9", "42.6", "35.1", "29.4", "20.8", "14.3", "10.1"]
model = "a*exp(-b*x)"

r = numopt.fit(t, T, model=model, start=[50, 0.1], step=1, tolerance=1e-5, trace=True)
print("numopt.fit:")
print("  x       =", r.x)
print("  fun     =", r.fun)
print("  fun_hex =", r.fun_hex)
print("  nfev = %d, passes = %d, steps = %d, halvings = %d" % (r.nfev, r.passes, r.steps, r.halvings))
print("  status = %d, success = %s, message = %r" % (r.status, r.success, r.message))

# The same W in doubles for SciPy: the residuals' squares summed.
x = np.array([float(v) for v in t])
y = np.array([float(v) for v in T])


def W(p):
    return float(np.sum((y - p[0] * np.exp(-p[1] * x)) ** 2))


s = minimize(W, [50, 0.1], method="Powell")
print("scipy.optimize.minimize(method='Powell'):")
print("  x    =", list(s.x))
print("  fun  =", s.fun)
print("  nfev = %d, nit = %d, success = %s, message = %r" % (s.nfev, s.nit, s.success, s.message))
print("W in doubles at numopt's point:", W(r.x))

steps = [e for e in r.trace if e["event"] == "step"]
probes = [e for e in r.trace if e["event"] == "probe"]
fig, (left, right) = plt.subplots(1, 2, figsize=(10, 4))
left.semilogy([e["evaluations"] for e in steps], [e["W"] for e in steps], ".-", ms=2, label="W after each step")
for h in (e for e in r.trace if e["event"] == "halving"):
    left.axvline(h["evaluations"], color="0.85", lw=0.8)
left.set_xlabel("evaluations of W")
left.set_ylabel("W")
left.set_title("numopt.fit: W at every step (grey: d halved)")
left.legend()
right.plot([e["a"] for e in probes], [e["b"] for e in probes], ".", color="0.7", ms=3, label="probes")
right.plot([e["a"] for e in steps], [e["b"] for e in steps], "o-", ms=3, label="steps")
right.plot(s.x[0], s.x[1], "x", color="C3", ms=10, label="Powell's end")
right.set_xlabel("a")
right.set_ylabel("b")
right.set_title("the path of (a, b)")
right.legend()
fig.tight_layout()
fig.savefig(os.path.join(out, "python-trace.svg"), metadata={"Date": None})
print("wrote", os.path.join(out, "python-trace.svg"))
