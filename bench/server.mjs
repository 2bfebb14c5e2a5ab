// The loopback server every benchmark loads from: the tabs' pages, the built chrome document for
// a bare view to show, and a large file to download. It notes when each page is asked for, so
// that a driver typing into a browser can tell whether the typing reached it.
import { createReadStream, existsSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join } from "node:path";

const SHELL_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".jpg": "image/jpeg",
};

const CHUNK_BYTES = 1 << 20;

// A page that fills its view with one colour, so that the screen shows when it is drawn, and
// costs the engine little else. Its script marks the document ready, as the shell's start-up does.
function colourPage(colour) {
  return `<!doctype html>
<html lang="en" style="height:100%"><head><meta charset="utf-8"><title>Bench page</title></head>
<body style="margin:0;height:100%;background:#${colour};font:12px sans-serif">
<p style="margin:0;padding:2px">Bench page</p>
<script>document.documentElement.dataset.ready = "true";</script></body></html>
`;
}

// Streams `bytes` bytes of a fixed pattern, as fast as the client takes them.
function sendFile(response, name, bytes) {
  response.writeHead(200, {
    "Content-Type": "application/octet-stream",
    "Content-Length": String(bytes),
    "Content-Disposition": `attachment; filename="${name}"`,
    "Cache-Control": "no-store",
  });
  const chunk = Buffer.alloc(CHUNK_BYTES);
  for (let i = 0; i < chunk.length; i++) {
    chunk[i] = (i * 131 + 7) & 0xff;
  }
  let left = bytes;
  const pump = () => {
    while (left > 0) {
      const size = Math.min(left, chunk.length);
      left -= size;
      if (!response.write(size === chunk.length ? chunk : chunk.subarray(0, size))) {
        response.once("drain", pump);
        return;
      }
    }
    response.end();
  };
  pump();
}

export class BenchServer {
  constructor(shellDir) {
    this.shellDir = shellDir;
    // Colour of each page asked for → when it was first asked for (process.hrtime, ns).
    this.requested = new Map();
    this.server = createServer((request, response) => this.#serve(request, response));
  }

  start() {
    return new Promise((done, failed) => {
      this.server.once("error", failed);
      this.server.listen(0, "127.0.0.1", () => done(this));
    });
  }

  close() {
    this.server.closeAllConnections?.();
    this.server.close();
  }

  get origin() {
    return `http://127.0.0.1:${this.server.address().port}`;
  }

  // The page every tab loads; the programs add "?tab=N&color=RRGGBB".
  get page() {
    return `${this.origin}/page`;
  }

  // The page in one colour, under its short address.
  pageIn(colour) {
    return `${this.origin}/c/${colour}`;
  }

  fileUrl(name, bytes) {
    return `${this.origin}/download/${name}?bytes=${bytes}`;
  }

  #serve(request, response) {
    const url = new URL(request.url, this.origin);
    const notFound = () => response.writeHead(404, { "Content-Type": "text/plain" }).end("Not found.");
    if (request.method !== "GET") {
      notFound();
      return;
    }
    // /c/RRGGBB is the same page under an address short enough to type quickly.
    const short = /^\/c\/([0-9a-f]{6})$/.exec(url.pathname);
    if (url.pathname === "/page" || short) {
      const asked = short?.[1] ?? url.searchParams.get("color") ?? "";
      const colour = /^[0-9a-f]{6}$/.test(asked) ? asked : "ffffff";
      if (!this.requested.has(colour)) {
        this.requested.set(colour, process.hrtime.bigint());
      }
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
      response.end(colourPage(colour));
      return;
    }
    const download = /^\/download\/([\w.-]+)$/.exec(url.pathname);
    const bytes = Number(url.searchParams.get("bytes"));
    if (download && Number.isSafeInteger(bytes) && bytes >= 0) {
      sendFile(response, download[1], bytes);
      return;
    }
    const asset = /^\/assets\/([\w-]+(\.[\w]+))$/.exec(url.pathname);
    const file =
      url.pathname === "/chrome"
        ? join(this.shellDir, "index.html")
        : asset
          ? join(this.shellDir, "assets", asset[1])
          : null;
    if (file === null || !existsSync(file)) {
      notFound();
      return;
    }
    response.writeHead(200, { "Content-Type": SHELL_TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  }
}
