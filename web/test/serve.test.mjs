// The static server (serve.mjs) on a small site of its own: nothing outside
// the site is served, by any spelling of a path or through a symlink; any
// spelling of the site's folder serves it; GET and HEAD only; the security
// headers on every answer; 127.0.0.1 only.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:http";
import { mkdtempSync, mkdirSync, writeFileSync, symlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serve } from "../serve.mjs";

const PAGE = "<!DOCTYPE html><title>the page</title>\n";
const SECRET = "SECRET: beside the site, never served\n";

// tmp/site: the page, sub/b.txt, a symlink to sub/b.txt and two out of the
// site (to tmp/secret.txt and to tmp itself); beside it the secret, and a
// page of its own; tmp/alias: the site by a symlink.
let tmp, site, server;
before(async () => {
  tmp = mkdtempSync(join(tmpdir(), "numopt-serve-"));
  site = join(tmp, "site");
  mkdirSync(join(site, "sub"), { recursive: true });
  writeFileSync(join(site, "index.html"), PAGE);
  writeFileSync(join(site, "sub", "b.txt"), "in the site\n");
  writeFileSync(join(tmp, "secret.txt"), SECRET);
  writeFileSync(join(tmp, "index.html"), SECRET);
  symlinkSync("sub/b.txt", join(site, "inside.txt"));
  symlinkSync("../secret.txt", join(site, "out.txt"));
  symlinkSync(tmp, join(site, "up"));
  symlinkSync("site", join(tmp, "alias"));
  server = await serve(site);
});

after(() => {
  server?.close();
  rmSync(tmp, { recursive: true, force: true });
});

// One request, the path sent as it is written (no normalising by a client).
function ask(srv, path, method = "GET") {
  return new Promise((done, fail) => {
    const req = request({ host: "127.0.0.1", port: srv.address().port, path, method }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => done({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString() }));
    });
    req.on("error", fail);
    req.end();
  });
}

test("a path out of the site is never served: dot segments, escapes, encoded slashes, NUL, symlinks", async () => {
  const cases = [
    ["/", 200, PAGE],
    ["/sub/b.txt", 200, "in the site\n"],
    ["/inside.txt", 200, "in the site\n"],                 // a symlink within the site
    ["/sub/../index.html", 200, PAGE],
    // Dot segments, plain or escaped, end at the site's top.
    ["/../secret.txt", 404],
    ["/sub/../../secret.txt", 404],
    ["/%2e%2e/secret.txt", 404],
    ["/%2E%2e/%2e%2E/secret.txt", 404],
    ["/..\\secret.txt", 404],
    // An encoded slash makes a dot segment only once decoded: refused.
    ["/..%2fsecret.txt", 403],
    ["/%2e%2e%2fsecret.txt", 403],
    ["/sub%2f..%2f..%2fsecret.txt", 403],
    ["/sub/..%2F..%2Fsecret.txt", 403],
    // The secret's absolute path names a file in the site, which has none.
    [`/${tmp}/secret.txt`, 404],
    [`/${encodeURIComponent(join(tmp, "secret.txt"))}`, 404],
    // Symlinks out of the site, to a file and to a folder.
    ["/out.txt", 403],
    ["/up/secret.txt", 403],
    ["/up/", 403],
    // NUL, malformed escapes, no path at all.
    ["/sub/b.txt%00.html", 400],
    ["/%00", 400],
    ["/%E0%A4%A", 400],
    ["/%", 400],
    ["*", 400],
    // A folder is not a file; a folder without index.html has no page.
    ["/sub", 404],
    ["/sub/", 404],
    ["/nothing.txt", 404],
  ];
  for (const [path, status, body] of cases) {
    const r = await ask(server, path);
    assert.equal(r.status, status, path);
    assert.ok(!r.body.includes("SECRET"), `${path}: the secret served`);
    if (body !== undefined) assert.equal(r.body, body, path);
  }
});

test("GET and HEAD only: every other method is answered 405 with Allow, without the file", async () => {
  for (const method of ["POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "PROPFIND"]) {
    for (const path of ["/", "/sub/b.txt"]) {
      const r = await ask(server, path, method);
      assert.equal(r.status, 405, `${method} ${path}`);
      assert.equal(r.headers.allow, "GET, HEAD", `${method} ${path}`);
      assert.ok(!r.body.includes("the page") && !r.body.includes("in the site"), `${method} ${path}: ${r.body}`);
    }
  }
  const head = await ask(server, "/", "HEAD");
  assert.equal(head.status, 200);
  assert.equal(head.body, "");
  assert.equal(head.headers["content-length"], String(Buffer.byteLength(PAGE)));
  assert.equal(head.headers["content-type"], "text/html; charset=utf-8");
  assert.equal((await ask(server, "/out.txt", "HEAD")).status, 403);
});

test("any spelling of the site's folder serves the site, and only it", async () => {
  const home = process.cwd();
  const spellings = [
    [site, "."], [site, "./"], [join(site, "sub"), ".."], [join(site, "sub"), "../"],
    [tmp, "site"], [tmp, "./site/"], [tmp, "site//"], [tmp, "alias"], [tmp, "alias/"],
    [home, site], [home, `${site}/`], [home, join(tmp, "alias")],
  ];
  for (const [cwd, root] of spellings) {
    process.chdir(cwd);
    let srv;
    try {
      srv = await serve(root);
    } finally {
      process.chdir(home);
    }
    try {
      const where = `${root} from ${cwd}`;
      assert.deepEqual([(await ask(srv, "/")).status, (await ask(srv, "/")).body], [200, PAGE], where);
      assert.equal((await ask(srv, "/inside.txt")).status, 200, where);
      assert.equal((await ask(srv, "/out.txt")).status, 403, where);
      assert.equal((await ask(srv, "/..%2fsecret.txt")).status, 403, where);
    } finally {
      srv.close();
    }
  }
});

// The policy's directives, each with its sources.
function directives(policy) {
  return Object.fromEntries((policy || "").split(";").map((d) => d.trim().split(/\s+/)).filter((d) => d[0])
    .map(([name, ...sources]) => [name, sources]));
}

test("the security headers on every answer: the policy with worker-src and frame-ancestors, nosniff", async () => {
  for (const [path, method] of [["/", "GET"], ["/sub/b.txt", "GET"], ["/", "HEAD"], ["/nothing.txt", "GET"],
                                ["/out.txt", "GET"], ["/%", "GET"], ["/", "POST"]]) {
    const r = await ask(server, path, method);
    const where = `${method} ${path}`;
    const d = directives(r.headers["content-security-policy"]);
    assert.deepEqual(d["default-src"], ["'self'"], where);
    assert.deepEqual(d["worker-src"], ["'self'"], where);
    assert.deepEqual(d["frame-ancestors"], ["'none'"], where);
    assert.deepEqual(d["script-src"], ["'self'", "'wasm-unsafe-eval'"], where);
    assert.deepEqual(d["object-src"], ["'none'"], where);
    // Nothing from elsewhere, no inline script or style, no eval of text.
    const loose = Object.values(d).flat().filter((s) => ["'unsafe-inline'", "'unsafe-eval'"].includes(s) || /[*:]/.test(s));
    assert.deepEqual(loose, [], where);
    assert.equal(r.headers["x-content-type-options"], "nosniff", where);
  }
});

test("the server listens on 127.0.0.1 only", () => {
  assert.equal(server.address().address, "127.0.0.1");
  assert.equal(server.address().family, "IPv4");
});
