// Figures of the web build in headless Chromium: the first frame after navigation on a
// parent's first visit (a fresh browser profile each run: no HTTP cache, no compiled code kept,
// the browser open a moment before) with where the time went, beside it the same in a browser
// the visit starts (and a page that only clears a WebGL canvas the same way), and in one
// browser's fresh tabs with the cache off; the first visit again
// on a slow connection (the first frame, the time until the child can play, the longest the
// loading bar stood still); the bytes downloaded before the first picture is playable, the
// gzipped sizes of the files, the frames and CPU of the idle play screen, and the engine's
// frame cost, the CPU and the WebGL calls while a finger traces.
//   node --experimental-websocket web/tests/bench.mjs --site build-web/site [--runs 7] [--slow-runs N] [--idle-runs 3] [--baseline DIR] [--ratio 2]
// With --baseline (another build of the site, such as the commit before a change) every figure
// is measured for both in the same run, the visits taking turns run by run. --ratio is the
// device pixels a CSS pixel of the 1366 x 768 window (1 unless given); --slow-runs the visits
// on the slow connection (as many as --runs unless given, 0 for none).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { Browser, benchOptions, cpuByKind, cpuShares, median, sleep } from './browser.mjs';
import { startServer } from '../serve.mjs';

const { option, site, baseline, sites, label, runs } = benchOptions(7);
const slowRuns = Number(option('--slow-runs', runs));
const ratio = Number(option('--ratio', 1));
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;
// A slow mobile connection: 1.5 Mbit/s down, 150 ms latency.
const slowNetwork = { offline: false, latency: 150, downloadThroughput: 187500, uploadThroughput: 96000 };
const load = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');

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
// Watches the loading bar from the document's start: each change of its width, and when the
// cover with it was hidden (the first frame).
const barWatch = `(() => {
  const bar = window.dotgameBar = { changes: [], hidden: 0 };
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.target.id === 'fill') {
        const width = r.target.style.width, last = bar.changes[bar.changes.length - 1];
        if (!last || last[1] !== width) bar.changes.push([performance.now(), width]);
      } else if (r.target.id === 'cover' && !bar.hidden && r.target.classList.contains('hidden')) {
        bar.hidden = performance.now();
      }
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['style', 'class'] });
})()`;
// The page's own marks, and when each of its first files had arrived.
const timelineOf = `(() => {
  const at = { 'page': performance.getEntriesByType('navigation')[0].responseEnd };
  for (const r of performance.getEntriesByType('resource')) {
    const name = r.name.split('/').pop().split('?')[0];
    if (/^dotgame\\.(js|wasm|data)$/.test(name)) at[name + ' arrived'] = r.responseEnd;
  }
  for (const m of performance.getEntriesByType('mark')) if (m.name.startsWith('dotgame-')) at[m.name.slice(8)] = m.startTime;
  return at; })()`;
// Playable: the play scene is up and dot 1 pulses, waiting for the finger (the page's clock then).
const playableAt = `(() => { const s = JSON.parse(Module.UTF8ToString(Module._dotgame_state()));
  const flat = []; const walk = (n) => { flat.push(n); (n.children || []).forEach(walk); }; walk(s.scene);
  return flat.some((n) => n.class === 'GameLayer') && flat.some((n) => n.class === 'TrazelPoint' && n.flashing) && performance.now(); })()`;
// The longest the bar stood still while it was on screen: from the first paint (the cover
// with an empty bar) through each change of its width to the cover's hiding.
const barStillOf = `(() => {
  const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-paint');
  const bar = window.dotgameBar, start = paint ? paint.startTime : 0;
  const times = [start, ...bar.changes.map((c) => c[0]).filter((t) => t > start), bar.hidden || performance.now()];
  let still = 0;
  for (let i = 1; i < times.length; ++i) still = Math.max(still, times[i] - times[i - 1]);
  return still; })()`;

async function pageIn(target) {
  const page = await target.newPage();
  if (ratio !== 1) await page.send('Emulation.setDeviceMetricsOverride', { width: 1366, height: 768, deviceScaleFactor: ratio, mobile: false });
  return page;
}
// One visit, until the child can play.
async function visit(page, url, network = null) {
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: barWatch });
  if (network) await page.send('Network.emulateNetworkConditions', network);
  await page.navigate(url + '?nosw');
  const firstFrame = await page.waitFor('window.dotgameFirstFrameMs', { timeout: 120000 });
  const timeline = await page.evaluate(timelineOf);
  const play = await page.waitFor(playableAt, { timeout: 120000 });
  return {
    firstFrame, timeline, play, barStill: await page.evaluate(barStillOf),
    bytes: page.requests.reduce((sum, r) => sum + r.bytes, 0), requests: page.requests.length,
  };
}
// A parent's first visit: a browser of its own with a fresh profile, open for `settle` ms
// before the address is given, as a parent's browser is before they type it or follow a link.
// The first second of a browser's life is its own start-up: in SwiftShader its GPU process sets
// up for most of it, and a page's first WebGL context waits for that, whatever the page.
// `settle` 0 is a visit that starts the browser (a link followed with the browser closed).
const settleMs = 2000;
async function firstVisit(url, network = null, { settle = settleMs } = {}) {
  const fresh = await Browser.launch();
  try {
    if (settle) await sleep(settle);
    return await visit(await pageIn(fresh), url, network);
  } finally {
    await fresh.close();
  }
}
// The least any page drawing with WebGL waits for in a browser it starts: one that clears a
// canvas and gives its first frame, served the same way.
const floorDir = fs.mkdtempSync(path.join(os.tmpdir(), 'dotgame-floor-'));
fs.writeFileSync(path.join(floorDir, 'index.html'), `<!doctype html><canvas id="c" width="1366" height="1024"></canvas><script>
  const g = document.getElementById('c').getContext('webgl', { alpha: false, preserveDrawingBuffer: true });
  requestAnimationFrame(() => { g.clearColor(1, 1, 1, 1); g.clear(g.COLOR_BUFFER_BIT); window.dotgameFirstFrameMs = performance.now(); });
</script>`);
async function floorVisit(url) {
  const fresh = await Browser.launch();
  try {
    const page = await pageIn(fresh);
    await page.navigate(url);
    return await page.waitFor('window.dotgameFirstFrameMs', { timeout: 120000 });
  } finally {
    await fresh.close();
  }
}
const list = (values) => values.map((v) => v.toFixed(0)).join(', ');
function showStages(dir, visits) {
  const stages = new Map();  // stage -> ms after navigation, one per run
  for (const v of visits) for (const [stage, ms] of Object.entries(v.timeline)) stages.set(stage, [...(stages.get(stage) || []), ms]);
  const order = [...stages.entries()].sort((a, b) => median(a[1]) - median(b[1]));
  console.log(`${label(dir)}  where the time to the first frame goes (median ms after navigation, each stage on its own):`);
  for (const [stage, times] of order) console.log(`    ${stage.padEnd(20)} ${median(times).toFixed(0).padStart(5)}`);
}

try {
  const visitsOf = new Map(sites.map((dir) => [dir, { fresh: [], launched: [], tab: [], slow: [] }]));
  const floorServer = await startServer({ root: floorDir });
  const floor = [];
  console.log(`first frames: ${runs} runs a build, taking turns; load average ${load()}`);
  for (let i = 0; i < runs * sites.length; ++i) {
    const dir = sites[i % sites.length], url = servers.get(dir).url;
    visitsOf.get(dir).fresh.push(await firstVisit(url));
    visitsOf.get(dir).launched.push(await firstVisit(url, null, { settle: 0 }));
    if (i % sites.length === 0) floor.push(await floorVisit(floorServer.url));
    // A fresh tab of the one browser with its cache off: the code compiled before may be kept.
    const page = await newPage();
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    visitsOf.get(dir).tab.push(await visit(page, url));
    await page.close();
  }
  floorServer.server.close();
  fs.rmSync(floorDir, { recursive: true, force: true });
  console.log(`load average ${load()}`);
  console.log(`first frame of a page that only clears a WebGL canvas, in a browser the visit starts: median ${median(floor).toFixed(0)} ms of ${floor.length} (${list(floor)})`);
  for (const dir of sites) {
    const { fresh, launched, tab } = visitsOf.get(dir);
    const frames = (visits) => visits.map((v) => v.firstFrame);
    const figure = (visits) => `median ${median(frames(visits)).toFixed(0)} ms of ${visits.length} (${list(frames(visits))})`;
    console.log(`${label(dir)}first frame after navigation, a parent's first visit (a fresh browser profile, the browser open ${settleMs / 1000} s): ${figure(fresh)}`);
    showStages(dir, fresh);
    console.log(`${label(dir)}first frame after navigation, a first visit that starts the browser (a fresh profile): ${figure(launched)}`);
    showStages(dir, launched);
    console.log(`${label(dir)}first frame after navigation, a fresh tab of one browser, cache off: ${figure(tab)}`);
    showStages(dir, tab);
    console.log(`${label(dir)}downloaded before the first picture is playable (on the wire, gzip): median ${kb(median(fresh.map((v) => v.bytes)))} in ${median(fresh.map((v) => v.requests))} requests`);
    const assets = fs.readdirSync(path.join(dir, 'assets'), { recursive: true }).filter((f) => fs.statSync(path.join(dir, 'assets', f)).isFile());
    const onDemand = assets.reduce((sum, f) => sum + fs.statSync(path.join(dir, 'assets', f)).size, 0);
    console.log(`${label(dir)}fetched on demand or ahead: ${assets.length} files, ${kb(onDemand)}`);
  }

  if (slowRuns > 0) {
    console.log(`slow connection (${slowNetwork.downloadThroughput * 8 / 1e6} Mbit/s, ${slowNetwork.latency} ms), first visits: ${slowRuns} runs a build, taking turns; load average ${load()}`);
    for (let i = 0; i < slowRuns * sites.length; ++i) {
      const dir = sites[i % sites.length];
      visitsOf.get(dir).slow.push(await firstVisit(servers.get(dir).url, slowNetwork));
    }
    console.log(`load average ${load()}`);
    for (const dir of sites) {
      const { slow } = visitsOf.get(dir);
      const figure = (name, values) => `${name} median ${median(values).toFixed(0)} ms (${list(values)})`;
      console.log(`${label(dir)}slow connection: ${figure('first frame', slow.map((v) => v.firstFrame))}; ${figure('playable', slow.map((v) => v.play))}; ` +
                  `${figure('the bar stood still at most', slow.map((v) => v.barStill))}; before play median ${kb(median(slow.map((v) => v.bytes)))} in ${median(slow.map((v) => v.requests))} requests`);
      showStages(dir, slow);
    }
  }

  // The play screen left alone for six seconds (two of dot 1's pulses): the frames the engine
  // ran, and the CPU time of the browser's processes (summed by kind: the tab's renderer, the
  // GPU process that draws with SwiftShader, the browser). Then a finger traces for two seconds.
  // --idle-runs fresh tabs each (3 unless given), the builds taking turns: one six seconds of
  // SwiftShader varies by half from the next.
  const cpuNow = () => cpuByKind(browser);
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
    const cpuStart = await cpuNow();
    await target.touch('touchStart', 300, 400);
    const started = Date.now();
    for (let i = 0; Date.now() - started < 2000; ++i) {
      await target.touch('touchMove', 300 + (i * 7) % 800, 400 + Math.sin(i / 10) * 200);
      await sleep(16);
    }
    const costs = await target.evaluate('Module.UTF8ToString(Module._dotgame_frame_costs())');
    const cpu = cpuShares(cpuStart, await cpuNow(), (Date.now() - started) / 1000);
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
    const cpuBefore = await cpuNow();
    await sleep(idleSeconds * 1000);
    const idle = cpuShares(cpuBefore, await cpuNow(), idleSeconds);
    const idleFrames = (await page.evaluate('Module._dotgame_frame_count()')) - framesBefore;
    console.log(`${label(dir)}idle play screen over ${idleSeconds} s: ${idleFrames} engine frames${await reasons(page, framesBefore)}; CPU of a core: ${idle.text}`);
    const traced = await trace(page);
    console.log(`${label(dir)}engine frame cost, tracing: ${show(traced.costs)}${traced.why}; CPU of a core: ${traced.cpu.text}`);
    // The module's memory only grows, so its size now is the most the visit needed (64 MB at the start).
    console.log(`${label(dir)}the module's memory after the idle screen and tracing: ${kb(await page.evaluate('HEAPU8.length'))}`);
    cpuOf.get(dir).idle.push(idle.all);
    cpuOf.get(dir).tracing.push(traced.cpu.all);
    await page.close();
  }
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
