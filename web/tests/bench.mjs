// Figures of the web build in headless Chromium: the first frame after navigation (median of
// fresh tabs), the bytes downloaded before the first picture is playable, the gzipped sizes of
// the files, and the engine's frame cost while a picture is traced.
//   node --experimental-websocket web/tests/bench.mjs --site build-web/site [--runs 7]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { Browser, sleep } from './browser.mjs';
import { startServer } from '../serve.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
const site = path.resolve(option('--site', 'build-web/site'));
const runs = Number(option('--runs', 7));
const median = (values) => { const v = [...values].sort((a, b) => a - b); return v[Math.floor(v.length / 2)]; };
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;

for (const file of ['dotgame.wasm', 'dotgame.js', 'dotgame.data']) {
  const raw = fs.readFileSync(path.join(site, file));
  console.log(`${file}: ${kb(raw.length)}, gzip -9 ${kb(zlib.gzipSync(raw, { level: 9 }).length)}`);
}

const server = await startServer({ root: site });
const browser = await Browser.launch();
try {
  const firstFrames = [];
  const beforePlay = [];
  const requestsBeforePlay = [];
  for (let i = 0; i < runs; ++i) {
    const page = await browser.newPage();
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    await page.navigate(server.url + '?nosw');
    firstFrames.push(await page.waitFor('window.dotgameFirstFrameMs', { timeout: 120000 }));
    // Playable: the play scene is up and dot 1 pulses, waiting for the finger.
    await page.waitFor(`(() => { const s = JSON.parse(Module.UTF8ToString(Module._dotgame_state()));
      const flat = []; const walk = (n) => { flat.push(n); (n.children || []).forEach(walk); }; walk(s.scene);
      return flat.some((n) => n.class === 'GameLayer') && flat.some((n) => n.class === 'TrazelPoint' && n.flashing); })()`, { timeout: 120000 });
    beforePlay.push(page.requests.reduce((sum, r) => sum + r.bytes, 0));
    requestsBeforePlay.push(page.requests.length);
    await page.close();
  }
  console.log(`first frame after navigation: median ${median(firstFrames).toFixed(0)} ms of ${runs} (${firstFrames.map((v) => v.toFixed(0)).join(', ')})`);
  console.log(`downloaded before the first picture is playable (on the wire, gzip): median ${kb(median(beforePlay))} in ${median(requestsBeforePlay)} requests`);
  const assets = fs.readdirSync(path.join(site, 'assets'), { recursive: true }).filter((f) => fs.statSync(path.join(site, 'assets', f)).isFile());
  const onDemand = assets.reduce((sum, f) => sum + fs.statSync(path.join(site, 'assets', f)).size, 0);
  console.log(`fetched on demand or ahead: ${assets.length} files, ${kb(onDemand)}`);

  // Frame cost while tracing: a finger moving across the screen for two seconds.
  const page = await browser.newPage();
  await page.navigate(server.url + '?nosw');
  await page.waitFor('window.dotgameFirstFrameMs', { timeout: 120000 });
  await sleep(4500);
  await page.evaluate('Module.UTF8ToString(Module._dotgame_frame_costs())');
  const idle = await (async () => { await sleep(2000); return page.evaluate('Module.UTF8ToString(Module._dotgame_frame_costs())'); })();
  await page.touch('touchStart', 300, 400);
  const started = Date.now();
  for (let i = 0; Date.now() - started < 2000; ++i) {
    await page.touch('touchMove', 300 + (i * 7) % 800, 400 + Math.sin(i / 10) * 200);
    await sleep(16);
  }
  const tracing = await page.evaluate('Module.UTF8ToString(Module._dotgame_frame_costs())');
  await page.touch('touchEnd', 300, 400);
  const show = (text) => { const [mean, max, count] = text.split(',').map(Number); return `mean ${mean.toFixed(2)} ms, max ${max.toFixed(2)} ms over ${count} frames`; };
  console.log(`engine frame cost, idle play scene: ${show(idle)}`);
  console.log(`engine frame cost, tracing: ${show(tracing)}`);
  await page.close();
} finally {
  await browser.close();
  server.server.close();
}
