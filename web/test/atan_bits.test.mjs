// atan_ext in WebAssembly, under each WASI host, gives the bits that every
// native build gives: tests/golden/atan_bits.txt.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { hosts, golden } from "./hosts.mjs";

for (const [host, run] of Object.entries(hosts)) {
  test(`atan_ext under ${host} gives the golden bits`, () => {
    const r = run("atan_bits", []);
    assert.equal(r.status, 0);
    assert.equal(r.stdout.toString(), readFileSync(join(golden, "atan_bits.txt"), "utf8"));
  });
}
