// A small WASI host (preview 1) for one run of a command: its arguments,
// standard input from bytes, standard output and error collected as bytes,
// and the exit status.  No files, no environment, no clock of the page's
// own: the commands compute from their arguments and their input only.
// Works in a browser and under node.

const ESUCCESS = 0;
const EBADF = 8;
const EINVAL = 28;
const ENOSYS = 52;
const ESPIPE = 70;

const FILETYPE_UNKNOWN = 0;
const RIGHTS_READ_WRITE = 0x2n | 0x40n;  // fd_read, fd_write

class Exit {
  constructor(status) {
    this.status = status;
  }
}

function concat(chunks) {
  let n = 0;
  for (const c of chunks) n += c.length;
  const out = new Uint8Array(n);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

// Runs the compiled command `module` (a WebAssembly.Module) once with
// `args` (argv[0] first) and `stdin` (a Uint8Array); returns
// { stdout, stderr, status } with the outputs as Uint8Arrays.  With
// `write`, the outputs go to write(fd, bytes) as they are written instead
// (the bytes a view of the command's memory, valid during the call only),
// and come back empty.
export function runCommand(module, args, stdin = new Uint8Array(0), { write = null } = {}) {
  const encoder = new TextEncoder();
  const argv = args.map((a) => encoder.encode(a + "\0"));
  const out = { 1: [], 2: [] };
  let inAt = 0;
  let memory = null;

  const view = () => new DataView(memory.buffer);
  const bytes = (ptr, len) => new Uint8Array(memory.buffer, ptr, len);

  const impl = {
    args_sizes_get(countPtr, sizePtr) {
      const v = view();
      v.setUint32(countPtr, argv.length, true);
      v.setUint32(sizePtr, argv.reduce((n, a) => n + a.length, 0), true);
      return ESUCCESS;
    },
    args_get(argvPtr, bufPtr) {
      const v = view();
      for (const a of argv) {
        v.setUint32(argvPtr, bufPtr, true);
        bytes(bufPtr, a.length).set(a);
        argvPtr += 4;
        bufPtr += a.length;
      }
      return ESUCCESS;
    },
    environ_sizes_get(countPtr, sizePtr) {
      const v = view();
      v.setUint32(countPtr, 0, true);
      v.setUint32(sizePtr, 0, true);
      return ESUCCESS;
    },
    environ_get() {
      return ESUCCESS;
    },
    fd_write(fd, iovs, iovsLen, nwrittenPtr) {
      if (!(fd in out)) return EBADF;
      const v = view();
      let n = 0;
      for (let i = 0; i < iovsLen; i++) {
        const ptr = v.getUint32(iovs + 8 * i, true);
        const len = v.getUint32(iovs + 8 * i + 4, true);
        if (write) write(fd, bytes(ptr, len));
        else out[fd].push(bytes(ptr, len).slice());
        n += len;
      }
      v.setUint32(nwrittenPtr, n, true);
      return ESUCCESS;
    },
    fd_read(fd, iovs, iovsLen, nreadPtr) {
      if (fd !== 0) return EBADF;
      const v = view();
      let n = 0;
      for (let i = 0; i < iovsLen && inAt < stdin.length; i++) {
        const ptr = v.getUint32(iovs + 8 * i, true);
        const len = v.getUint32(iovs + 8 * i + 4, true);
        const part = stdin.subarray(inAt, inAt + len);
        bytes(ptr, part.length).set(part);
        inAt += part.length;
        n += part.length;
      }
      v.setUint32(nreadPtr, n, true);
      return ESUCCESS;
    },
    fd_fdstat_get(fd, statPtr) {
      if (fd > 2) return EBADF;
      // Not a terminal (which wasi-libc's isatty() sees as a character
      // device that cannot seek): the page has none, so a command shows no
      // progress line.
      const v = view();
      v.setUint8(statPtr, FILETYPE_UNKNOWN);
      v.setUint16(statPtr + 2, 0, true);
      v.setBigUint64(statPtr + 8, RIGHTS_READ_WRITE, true);
      v.setBigUint64(statPtr + 16, 0n, true);
      return ESUCCESS;
    },
    fd_seek(fd) {
      return fd <= 2 ? ESPIPE : EBADF;
    },
    fd_close(fd) {
      return fd <= 2 ? ESUCCESS : EBADF;
    },
    fd_prestat_get() {
      return EBADF;  // no directories are given to the command
    },
    fd_prestat_dir_name() {
      return EBADF;
    },
    clock_time_get(id, precision, timePtr) {
      if (id !== 0 && id !== 1) return EINVAL;
      const ns = BigInt(Math.round(performance.now() * 1e6));
      view().setBigUint64(timePtr, ns, true);
      return ESUCCESS;
    },
    random_get(ptr, len) {
      crypto.getRandomValues(bytes(ptr, len));
      return ESUCCESS;
    },
    sched_yield() {
      return ESUCCESS;
    },
    proc_exit(status) {
      throw new Exit(status);
    },
  };

  // Whatever else the command imports answers "not supported".
  const wasi = {};
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.module === "wasi_snapshot_preview1" && imp.kind === "function")
      wasi[imp.name] = impl[imp.name] || (() => ENOSYS);
  }
  const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasi });
  memory = instance.exports.memory;
  let status = 0;
  try {
    instance.exports._start();
  } catch (e) {
    if (!(e instanceof Exit)) throw e;
    status = e.status;
  }
  return { stdout: concat(out[1]), stderr: concat(out[2]), status };
}
