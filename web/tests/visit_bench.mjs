// A parent's first visit as the server sees it: each run a browser with an empty profile opens
// the page with its service worker, as a family meets it. Counted at the server (gzip, on the
// wire): the bytes before the child can play (the play scene up, dot 1 pulsing), and how often
// each program file was sent in the visit's first 20 s after that, the worker's install included.
//   node --experimental-websocket web/tests/visit_bench.mjs --site build-web/site [--baseline DIR] [--runs 3]
import { Browser, benchOptions, median, sleep } from './browser.mjs';
import { startServer } from '../serve.mjs';

const { sites, label, runs } = benchOptions(3);
const program = ['/dotgame.js', '/dotgame.wasm', '/dotgame.data'];

const results = new Map(sites.map((dir) => [dir, { beforePlay: [], sends: [] }]));
for (let i = 0; i < runs * sites.length; ++i) {
  const dir = sites[i % sites.length];
  const sent = new Map();
  let bytes = 0;
  // A new origin each run as well: nothing of the run before is kept for it.
  const server = await startServer({
    root: dir,
    log: (line) => {
      const [, pathname, length] = line.split(' ');
      bytes += Number(length);
      sent.set(pathname, (sent.get(pathname) || 0) + 1);
    },
  });
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    await page.navigate(server.url);
    await page.waitFor(`window.dotgameFirstFrameMs && (() => { const s = JSON.parse(Module.UTF8ToString(Module._dotgame_state()));
      const flat = []; const walk = (n) => { flat.push(n); (n.children || []).forEach(walk); }; walk(s.scene);
      return flat.some((n) => n.class === 'GameLayer') && flat.some((n) => n.class === 'TrazelPoint' && n.flashing); })()`, { timeout: 120000 });
    results.get(dir).beforePlay.push(bytes);
    await sleep(20000);
    results.get(dir).sends.push(program.map((p) => sent.get(p) || 0));
  } finally {
    await browser.close();
    server.server.close();
  }
}
for (const dir of sites) {
  const { beforePlay, sends } = results.get(dir);
  console.log(`${label(dir)}first visit, fresh profile, at the server: before play median ${(median(beforePlay) / 1e6).toFixed(2)} MB ` +
    `(${beforePlay.map((b) => (b / 1e6).toFixed(2)).join(', ')}); each program file sent ${sends.map((s) => s.join('/')).join(', ')} times (js/wasm/data)`);
}
