// A static server for the built site on 127.0.0.1 only, for a local look
// (scripts/serve) and for the browser tests.  It answers GET and HEAD with
// the files of the site and nothing else: a path is the site's when its
// real path, every symlink resolved, lies in the site's real folder.
import { createServer } from "node:http";
import { realpathSync, statSync } from "node:fs";
import { readFile, realpath, stat } from "node:fs/promises";
import { extname, join, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8", ".json": "application/json", ".wasm": "application/wasm",
  ".png": "image/png", ".svg": "image/svg+xml", ".txt": "text/plain; charset=utf-8",
};

// The page's own policy as a header, where it also covers the worker and
// can refuse framing (the page's meta tag can do neither): scripts, the
// worker, styles, images and fetches from the site only, WebAssembly
// compiled from bytes, no plugin, no form sent elsewhere, no framing.
export const POLICY = [
  "default-src 'self'", "script-src 'self' 'wasm-unsafe-eval'", "worker-src 'self'", "style-src 'self'",
  "img-src 'self'", "connect-src 'self'", "object-src 'none'", "base-uri 'none'", "form-action 'self'",
  "frame-ancestors 'none'",
].join("; ");

const HEADERS = {
  "Content-Security-Policy": POLICY,
  "X-Content-Type-Options": "nosniff",
  "X-Frame-Options": "DENY",
  "Referrer-Policy": "no-referrer",
  "Cache-Control": "no-cache",
};

// A short answer of text; HEAD gets its headers only.
function answer(req, res, status, headers, text) {
  const body = Buffer.from(text);
  res.writeHead(status, { ...HEADERS, "Content-Type": "text/plain; charset=utf-8", "Content-Length": body.length, ...headers });
  res.end(req.method === "HEAD" ? undefined : body);
}

// The file of the site a request names, or the status that refuses it.
async function fileOf(top, target) {
  if (!target.startsWith("/")) return { status: 400 };  // not a path: "*" or an absolute URL
  let path;
  try {
    path = decodeURIComponent(new URL(`http://localhost${target}`).pathname);
  } catch {
    return { status: 400 };  // a malformed escape
  }
  if (path.includes("\0")) return { status: 400 };
  const file = join(top, path.endsWith("/") ? `${path}index.html` : path);
  const inside = (p) => p === top || p.startsWith(top.endsWith(sep) ? top : top + sep);
  if (!inside(file)) return { status: 403 };
  let real;
  try {
    real = await realpath(file);
  } catch {
    return { status: 404 };
  }
  if (!inside(real)) return { status: 403 };  // a symlink out of the site
  const s = await stat(real).catch(() => null);
  if (!s || !s.isFile()) return { status: 404 };
  return { file: real };
}

const REASONS = { 400: "bad request\n", 403: "forbidden\n", 404: "not found\n" };

// Serves the folder `root` (any spelling: relative, absolute, ".", a
// trailing slash, a symlink to it) on 127.0.0.1 and `port` (0: any free
// one); resolves to the listening server.
export function serve(root, port = 0) {
  let top;
  try {
    top = realpathSync(resolve(root));
  } catch (e) {
    throw new Error(`${root}: ${e.code === "ENOENT" ? "no such folder" : e.message}`);
  }
  if (!statSync(top).isDirectory()) throw new Error(`${root}: not a folder`);
  const server = createServer(async (req, res) => {
    if (req.method !== "GET" && req.method !== "HEAD") {
      answer(req, res, 405, { Allow: "GET, HEAD" }, "method not allowed\n");
      return;
    }
    const found = await fileOf(top, req.url);
    if (found.status) {
      answer(req, res, found.status, {}, REASONS[found.status]);
      return;
    }
    let body;
    try {
      body = await readFile(found.file);
    } catch {
      answer(req, res, 404, {}, REASONS[404]);
      return;
    }
    res.writeHead(200, { ...HEADERS, "Content-Type": TYPES[extname(found.file)] || "application/octet-stream",
                         "Content-Length": body.length });
    res.end(req.method === "HEAD" ? undefined : body);
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, "127.0.0.1", () => done(server));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [root, port = "8000"] = process.argv.slice(2);
  if (!root || !/^[0-9]{1,5}$/.test(port) || Number(port) > 65535) {
    console.error("usage: node web/serve.mjs SITE_FOLDER [PORT]");
    process.exit(2);
  }
  let server;
  try {
    server = await serve(root, Number(port));
  } catch (e) {
    console.error(`serve: ${e.message}`);
    process.exit(1);
  }
  console.log(`serving ${root} on http://127.0.0.1:${server.address().port}/ (Ctrl-C ends)`);
}
