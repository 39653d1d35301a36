// Serves the built site on 127.0.0.1 only, compressed with gzip for browsers that take it, so
// the bytes on the wire are what a publisher's server would send.
//   node web/serve.mjs [--root build-web/site] [--port 8080]
// Also used by the tests, which import startServer().
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.mp3': 'audio/mpeg', '.txt': 'text/plain; charset=utf-8',
};

// Resolves with { server, port, url, bytesSent(), setRoot(dir) }; `log` receives one line per
// request. `intercept(req, res, pathname)`, for the tests, may answer a request itself (a
// failure, a dropped connection) and returns true when it did. setRoot serves another build
// from then on, as a publisher replacing the site.
export function startServer({ root, port = 0, log = null, intercept = null }) {
  let rootDir = path.resolve(root);
  const gzipped = new Map();  // path -> { mtimeMs, body }
  let sent = 0;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (intercept && intercept(req, res, decodeURIComponent(url.pathname))) return;
    let file = path.normalize(path.join(rootDir, decodeURIComponent(url.pathname)));
    if (!file.startsWith(rootDir)) { res.writeHead(403).end(); return; }
    try { if (fs.statSync(file).isDirectory()) file = path.join(file, 'index.html'); } catch { /* 404 below */ }
    let stat;
    try { stat = fs.statSync(file); } catch { res.writeHead(404).end('not found'); return; }
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' };
    let body;
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      let cached = gzipped.get(file);
      if (!cached || cached.mtimeMs !== stat.mtimeMs) {
        cached = { mtimeMs: stat.mtimeMs, body: zlib.gzipSync(fs.readFileSync(file), { level: 9 }) };
        gzipped.set(file, cached);
      }
      body = cached.body;
      headers['Content-Encoding'] = 'gzip';
    } else {
      body = fs.readFileSync(file);
    }
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
    sent += body.length;
    if (log) log(`${req.method} ${url.pathname} ${body.length}`);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const actual = server.address().port;
      resolve({ server, port: actual, url: `http://127.0.0.1:${actual}/`, bytesSent: () => sent,
                setRoot: (dir) => { rootDir = path.resolve(dir); gzipped.clear(); } });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
  const here = path.dirname(fileURLToPath(import.meta.url));
  const root = option('--root', path.join(here, '..', 'build-web', 'site'));
  const { url } = await startServer({ root, port: Number(option('--port', 8080)) });
  console.log(`serving ${root} at ${url} (Ctrl+C stops)`);
}
