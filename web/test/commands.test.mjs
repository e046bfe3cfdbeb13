// The WebAssembly commands under node: the same bytes and exit status as
// the native programs, under node's WASI host and under the site's own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { hosts, golden, commands } from "./hosts.mjs";

const builtIn = [
  { name: "fitab", args: [], golden: "fitab.out" },
  { name: "chordroot", args: [], golden: "chordroot.out" },
];

for (const [host, run] of Object.entries(hosts)) {
  for (const c of builtIn) {
    test(`${c.name} under ${host} prints the reference run, status 0`, () => {
      const r = run(c.name, c.args);
      assert.equal(r.stderr.toString(), "");
      assert.equal(r.status, 0);
      assert.ok(r.stdout.equals(readFileSync(join(golden, c.golden))), `stdout differs:\n${r.stdout}`);
    });
  }
}

test("the site lists the commands it holds", () => {
  const listed = commands();
  for (const c of ["fitab", "chordroot"]) assert.ok(listed.includes(c));
});

// The software real's faults end the command at once through proc_exit(3),
// after its two lines on standard error, keeping the line written before.
const faultKinds = { domain: "Domain", divide: "Divide by 0", overflow: "Overflow" };
for (const [host, run] of Object.entries(hosts)) {
  test(`a fault under ${host} ends the command with status 3 and its two lines`, () => {
    for (const [arg, kind] of Object.entries(faultKinds)) {
      const r = run("faults", [arg]);
      assert.equal(r.status, 3, arg);
      assert.equal(r.stderr.toString(), `Floating point error: ${kind}.\nAbnormal program termination\n`, arg);
      assert.equal(r.stdout.toString(), " before = 1.000000e+00\n", arg);
    }
    const fine = run("faults", ["none"]);
    assert.equal(fine.status, 0);
    assert.equal(fine.stdout.toString(), " before = 1.000000e+00\n after = 0.000000e+00\n");
  });
}
