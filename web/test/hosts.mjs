// One run of a WebAssembly command under each of the two hosts the tests
// use: node's own node:wasi, and the site's wasi.js.  Both give
// { stdout, stderr, status } with the outputs as Buffers.
import { WASI } from "node:wasi";
import { mkdtempSync, openSync, closeSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runCommand } from "../wasi.js";

export const site = process.env.NUMOPT_SITE;
export const golden = process.env.NUMOPT_GOLDEN;
if (!site || !golden) throw new Error("NUMOPT_SITE and NUMOPT_GOLDEN must name the built site and tests/golden (ctest sets both)");

// The site's commands, and the test commands built beside them.
function wasmPath(name) {
  if (name === "faults") return process.env.NUMOPT_FAULTS;
  if (name === "echo") return process.env.NUMOPT_ECHO;
  if (name === "readv") return process.env.NUMOPT_READV;
  if (name === "pow_bits") return process.env.NUMOPT_POW_BITS;
  if (name === "trig_sample") return process.env.NUMOPT_TRIG_SAMPLE;
  if (name === "atan_bits") return process.env.NUMOPT_ATAN_BITS;
  return join(site, `${name}.wasm`);
}

const modules = new Map();
export function command(name) {
  if (!modules.has(name)) modules.set(name, new WebAssembly.Module(readFileSync(wasmPath(name))));
  return modules.get(name);
}

export function commands() {
  return JSON.parse(readFileSync(join(site, "commands.json"), "utf8")).commands;
}

// node:wasi reads and writes real descriptors: temporary files stand in
// for the pipes.
export function runNode(name, args, stdin = "") {
  const dir = mkdtempSync(join(tmpdir(), "numopt-web-"));
  try {
    writeFileSync(join(dir, "in"), stdin);
    const fds = [openSync(join(dir, "in"), "r"), openSync(join(dir, "out"), "w"), openSync(join(dir, "err"), "w")];
    let status;
    try {
      const wasi = new WASI({ version: "preview1", args: [name, ...args], env: {}, returnOnExit: true,
                              stdin: fds[0], stdout: fds[1], stderr: fds[2] });
      const instance = new WebAssembly.Instance(command(name), wasi.getImportObject());
      status = wasi.start(instance);
    } finally {
      fds.forEach((fd) => closeSync(fd));
    }
    return { stdout: readFileSync(join(dir, "out")), stderr: readFileSync(join(dir, "err")), status };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export function runSite(name, args, stdin = "") {
  const r = runCommand(command(name), [name, ...args], new TextEncoder().encode(stdin));
  return { stdout: Buffer.from(r.stdout), stderr: Buffer.from(r.stderr), status: r.status };
}

export const hosts = { "node:wasi": runNode, "wasi.js": runSite };
