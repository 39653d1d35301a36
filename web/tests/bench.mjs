// Figures of the web build in headless Chromium: the first frame after navigation (median of
// fresh tabs, with where the time went), the bytes downloaded before the first picture is
// playable, the gzipped sizes of the files, the frames and CPU of the idle play screen, and the
// engine's frame cost, the CPU and the WebGL calls while a finger traces.
//   node --experimental-websocket web/tests/bench.mjs --site build-web/site [--runs 7] [--idle-runs 3] [--baseline DIR] [--ratio 2]
// With --baseline (another build of the site, such as the commit before a change) every figure
// is measured for both in the same browser, the first frames taking turns run by run. --ratio is
// the device pixels a CSS pixel of the 1366 x 768 window (1 unless given).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { Browser, sleep } from './browser.mjs';
import { startServer } from '../serve.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
const site = path.resolve(option('--site', 'build-web/site'));
const baseline = option('--baseline', '') ? path.resolve(option('--baseline', '')) : null;
const sites = baseline ? [site, baseline] : [site];
const label = (dir) => (baseline ? (dir === site ? '[site] ' : '[baseline] ') : '');
const runs = Number(option('--runs', 7));
const ratio = Number(option('--ratio', 1));
const median = (values) => { const v = [...values].sort((a, b) => a - b); return v[Math.floor(v.length / 2)]; };
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;

for (const dir of sites) {
  for (const file of ['dotgame.wasm', 'dotgame.js', 'dotgame.data']) {
    const raw = fs.readFileSync(path.join(dir, file));
    console.log(`${label(dir)}${file}: ${kb(raw.length)}, gzip -9 ${kb(zlib.gzipSync(raw, { level: 9 }).length)}`);
  }
}

const servers = new Map();
for (const dir of sites) servers.set(dir, await startServer({ root: dir }));
const browser = await Browser.launch();
const newPage = async () => {
  const page = await browser.newPage();
  if (ratio !== 1) await page.send('Emulation.setDeviceMetricsOverride', { width: 1366, height: 768, deviceScaleFactor: ratio, mobile: false });
  return page;
};
try {
  const runsOf = new Map(sites.map((dir) => [dir, { firstFrames: [], beforePlay: [], requestsBeforePlay: [], stages: new Map() }]));
  for (let i = 0; i < runs * sites.length; ++i) {
    const dir = sites[i % sites.length], server = servers.get(dir);
    const { firstFrames, beforePlay, requestsBeforePlay, stages } = runsOf.get(dir);  // stages: stage -> ms after navigation, one per run
    const page = await newPage();
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    await page.navigate(server.url + '?nosw');
    firstFrames.push(await page.waitFor('window.dotgameFirstFrameMs', { timeout: 120000 }));
    // The page's own marks, and when each of its first files had arrived.
    const timeline = await page.evaluate(`(() => {
      const at = { 'page': performance.getEntriesByType('navigation')[0].responseEnd };
      for (const r of performance.getEntriesByType('resource')) {
        const name = r.name.split('/').pop().split('?')[0];
        if (/^dotgame\\.(js|wasm|data)$/.test(name)) at[name + ' arrived'] = r.responseEnd;
      }
      for (const m of performance.getEntriesByType('mark')) if (m.name.startsWith('dotgame-')) at[m.name.slice(8)] = m.startTime;
      return at; })()`);
    for (const [stage, ms] of Object.entries(timeline)) stages.set(stage, [...(stages.get(stage) || []), ms]);
    // Playable: the play scene is up and dot 1 pulses, waiting for the finger.
    await page.waitFor(`(() => { const s = JSON.parse(Module.UTF8ToString(Module._dotgame_state()));
      const flat = []; const walk = (n) => { flat.push(n); (n.children || []).forEach(walk); }; walk(s.scene);
      return flat.some((n) => n.class === 'GameLayer') && flat.some((n) => n.class === 'TrazelPoint' && n.flashing); })()`, { timeout: 120000 });
    beforePlay.push(page.requests.reduce((sum, r) => sum + r.bytes, 0));
    requestsBeforePlay.push(page.requests.length);
    await page.close();
  }
  for (const dir of sites) {
    const { firstFrames, beforePlay, requestsBeforePlay, stages } = runsOf.get(dir);
    console.log(`${label(dir)}first frame after navigation: median ${median(firstFrames).toFixed(0)} ms of ${runs} (${firstFrames.map((v) => v.toFixed(0)).join(', ')})`);
    const order = [...stages.entries()].sort((a, b) => median(a[1]) - median(b[1]));
    console.log(`${label(dir)}where the time to the first frame goes (median ms after navigation, each stage on its own):`);
    for (const [stage, times] of order) console.log(`  ${stage.padEnd(20)} ${median(times).toFixed(0).padStart(5)}`);
    console.log(`${label(dir)}downloaded before the first picture is playable (on the wire, gzip): median ${kb(median(beforePlay))} in ${median(requestsBeforePlay)} requests`);
    const assets = fs.readdirSync(path.join(dir, 'assets'), { recursive: true }).filter((f) => fs.statSync(path.join(dir, 'assets', f)).isFile());
    const onDemand = assets.reduce((sum, f) => sum + fs.statSync(path.join(dir, 'assets', f)).size, 0);
    console.log(`${label(dir)}fetched on demand or ahead: ${assets.length} files, ${kb(onDemand)}`);
  }

  // The play screen left alone for six seconds (two of dot 1's pulses): the frames the engine
  // ran, and the CPU time of the browser's processes (summed by kind: the tab's renderer, the
  // GPU process that draws with SwiftShader, the browser). Then a finger traces for two seconds.
  // --idle-runs fresh tabs each (3 unless given), the builds taking turns: one six seconds of
  // SwiftShader varies by half from the next.
  const cpuByKind = async () => {
    const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
    const sums = {};
    for (const p of processInfo) sums[p.type] = (sums[p.type] || 0) + p.cpuTime;
    return sums;
  };
  // CPU of a core by kind over `seconds`, from two readings of cpuByKind, and all of it.
  const shares = (before, after, seconds) => {
    const share = (kind) => `${kind} ${(((after[kind] || 0) - (before[kind] || 0)) / seconds * 100).toFixed(1)} %`;
    const all = Object.keys(after).reduce((sum, k) => sum + after[k] - (before[k] || 0), 0) / seconds * 100;
    return { all, text: `${share('renderer')}, ${share('GPU')}, ${share('browser')}, all ${all.toFixed(1)} %` };
  };
  // Why the frames ran, from the loop's log (a build without one: nothing).
  const reasons = async (target, fromFrame) => {
    const log = JSON.parse(await target.evaluate('Module._dotgame_frame_log ? Module.UTF8ToString(Module._dotgame_frame_log()) : "[]"'));
    const counts = {};
    for (const e of log.filter((f) => f.frame > fromFrame)) for (const why of e.why) counts[why] = (counts[why] || 0) + 1;
    const text = Object.entries(counts).map(([why, n]) => `${why} ${n}`).join(', ');
    return text ? ` (frames for: ${text})` : '';
  };
  // Frame cost and CPU while tracing: a finger moving across the screen for two seconds.
  const trace = async (target) => {
    await target.evaluate('Module.UTF8ToString(Module._dotgame_frame_costs())');
    const fromFrame = await target.evaluate('Module._dotgame_frame_count()');
    const cpuStart = await cpuByKind();
    await target.touch('touchStart', 300, 400);
    const started = Date.now();
    for (let i = 0; Date.now() - started < 2000; ++i) {
      await target.touch('touchMove', 300 + (i * 7) % 800, 400 + Math.sin(i / 10) * 200);
      await sleep(16);
    }
    const costs = await target.evaluate('Module.UTF8ToString(Module._dotgame_frame_costs())');
    const cpu = shares(cpuStart, await cpuByKind(), (Date.now() - started) / 1000);
    await target.touch('touchEnd', 300, 400);
    return { costs, cpu, why: await reasons(target, fromFrame) };
  };
  const show = (text) => { const [mean, max, count] = text.split(',').map(Number); return `mean ${mean.toFixed(2)} ms, max ${max.toFixed(2)} ms over ${count} frames`; };
  const idleSeconds = 6, idleRuns = Number(option('--idle-runs', 3));
  const cpuOf = new Map(sites.map((dir) => [dir, { idle: [], tracing: [] }]));
  let page;
  for (let i = 0; i < idleRuns * sites.length; ++i) {
    const dir = sites[i % sites.length];
    page = await newPage();
    await page.navigate(servers.get(dir).url + '?nosw');
    await page.waitFor('window.dotgameFirstFrameMs', { timeout: 120000 });
    if (i < sites.length) console.log(`${label(dir)}canvas at ratio ${ratio}: ${await page.evaluate('Module.canvas.width + " x " + Module.canvas.height')} pixels`);
    await sleep(4500);
    const framesBefore = await page.evaluate('Module._dotgame_frame_count()');
    const cpuBefore = await cpuByKind();
    await sleep(idleSeconds * 1000);
    const idle = shares(cpuBefore, await cpuByKind(), idleSeconds);
    const idleFrames = (await page.evaluate('Module._dotgame_frame_count()')) - framesBefore;
    console.log(`${label(dir)}idle play screen over ${idleSeconds} s: ${idleFrames} engine frames${await reasons(page, framesBefore)}; CPU of a core: ${idle.text}`);
    const traced = await trace(page);
    console.log(`${label(dir)}engine frame cost, tracing: ${show(traced.costs)}${traced.why}; CPU of a core: ${traced.cpu.text}`);
    cpuOf.get(dir).idle.push(idle.all);
    cpuOf.get(dir).tracing.push(traced.cpu.all);
    await page.close();
  }
  const list = (values) => values.map((v) => v.toFixed(0)).join(', ');
  for (const dir of sites) {
    const { idle, tracing } = cpuOf.get(dir);
    console.log(`${label(dir)}the browser's CPU, median of ${idleRuns}: idle play screen ${median(idle).toFixed(1)} % (${list(idle)}), tracing ${median(tracing).toFixed(1)} % (${list(tracing)})`);
  }
  if (baseline) {
    const relative = (kind) => (median(cpuOf.get(site)[kind]) / median(cpuOf.get(baseline)[kind])).toFixed(2);
    console.log(`the browser's CPU, site / baseline (medians): idle play screen ${relative('idle')}, tracing ${relative('tracing')}`);
  }

  for (const dir of sites) {
    // The WebGL calls a traced frame makes, counted on a page of its own (counting slows them).
    page = await newPage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `(() => {
      window.dotgameGlCalls = {};
      for (const P of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
        for (const name of Object.getOwnPropertyNames(P)) {
          const d = Object.getOwnPropertyDescriptor(P, name);
          if (name === 'constructor' || typeof d.value !== 'function') continue;
          const call = d.value;
          P[name] = function (...a) { dotgameGlCalls[name] = (dotgameGlCalls[name] || 0) + 1; return call.apply(this, a); };
        }
      } })()` });
    await page.navigate(servers.get(dir).url + '?nosw');
    await page.waitFor('window.dotgameFirstFrameMs', { timeout: 120000 });
    await sleep(4500);
    await page.evaluate('window.dotgameGlCalls = {}');
    const counted = Number((await trace(page)).costs.split(',')[2]);
    const calls = await page.evaluate('window.dotgameGlCalls');
    const perFrame = Object.entries(calls).sort((a, b) => b[1] - a[1]).map(([name, n]) => `${name} ${(n / counted).toFixed(1)}`);
    const all = Object.values(calls).reduce((a, b) => a + b, 0) / counted;
    console.log(`${label(dir)}WebGL calls per traced frame: ${all.toFixed(0)} (${perFrame.join(', ')})`);
    await page.close();
  }
} finally {
  await browser.close();
  for (const server of servers.values()) server.server.close();
}
