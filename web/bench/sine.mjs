// Runs web/bench/sine.cpp's module under node with the site's WASI host:
//   node web/bench/sine.mjs build/web [ROUNDS]
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { runCommand } from "../wasi.js";

const build = resolve(process.argv[2] || "build/web");
const rounds = process.argv[3] || "15";
const module = new WebAssembly.Module(readFileSync(join(build, "web", "web_sine_bench")));
const r = runCommand(module, ["web_sine_bench", rounds]);
process.stdout.write(new TextDecoder().decode(r.stdout));
