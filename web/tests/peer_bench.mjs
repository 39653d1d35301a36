// The game's site beside the lightest page of its kind made with a general game framework
// (web/tests/peer/index.html: one of the game's backgrounds, 20 numbered dots, dot 1 pulsing,
// the pink line after the finger), in one run, the two taking turns, in headless Chromium:
//   - the first frame after navigation on a first visit (a fresh browser profile, the browser
//     open 2 s before the navigation): for the game its engine's first frame (the splash), for
//     the peer its first frame with the background and the dots drawn; the bytes on the wire
//     that had arrived by then;
//   - the CPU of the browser's processes over 6 s of the idle screen (dot 1 pulsing) and over
//     2 s of a finger tracing the dots from dot 1, in fresh tabs of one browser.
//   node --experimental-websocket web/tests/peer_bench.mjs [--site build-web/site] [--runs 7] [--idle-runs 3]
//        [--background medium/item_jungle/item_background_jungle.png] [--phaser FILE] [--shots DIR]
// The framework's script comes from web/tests/peer/fetch.sh (a cache outside the tree) unless
// --phaser names it. Both pages are served on 127.0.0.1 by web/serve.mjs, gzipped.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { Browser, cpuByKind, cpuShares, median, sleep } from './browser.mjs';
import { startServer } from '../serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
const site = path.resolve(option('--site', 'build-web/site'));
const runs = Number(option('--runs', 7)), idleRuns = Number(option('--idle-runs', 3));
const background = option('--background', 'medium/item_jungle/item_background_jungle.png');
const shots = option('--shots', '');
const phaser = option('--phaser', '') || execFileSync(path.join(here, 'peer', 'fetch.sh'), { encoding: 'utf8' }).trim();
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KB`;
const load = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');
const list = (values, digits = 0) => values.map((v) => v.toFixed(digits)).join(', ');

// The peer's site: its page, the framework's script and the game's own images.
const peerRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'dotgame-peer-'));
fs.copyFileSync(path.join(here, 'peer', 'index.html'), path.join(peerRoot, 'index.html'));
fs.copyFileSync(phaser, path.join(peerRoot, 'phaser.min.js'));
fs.copyFileSync(path.join(site, 'assets', background), path.join(peerRoot, 'background.png'));
for (const dot of ['dot_blue.png', 'dot_purple.png']) fs.copyFileSync(path.join(site, 'assets', 'medium', dot), path.join(peerRoot, dot));
for (const file of fs.readdirSync(peerRoot)) {
  const raw = fs.readFileSync(path.join(peerRoot, file));
  console.log(`[peer] ${file}: ${kb(raw.length)}, gzip -9 ${kb(zlib.gzipSync(raw, { level: 9 }).length)}`);
}
const phaserVersion = (() => {
  try { return JSON.parse(fs.readFileSync(path.join(path.dirname(phaser), '..', 'package.json'), 'utf8')).version; } catch { return '?'; }
})();

// What each page is: its address, the expression that is its first frame's time on the page's
// clock, and where its dots are on the page (CSS pixels, in number order).
const game = {
  name: 'dotgame', query: '?nosw', firstFrame: 'window.dotgameFirstFrameMs',
  // Play: the play scene up and dot 1 pulsing, waiting for the finger.
  playing: `(() => { const s = JSON.parse(Module.UTF8ToString(Module._dotgame_state()));
    const flat = []; const walk = (n) => { flat.push(n); (n.children || []).forEach(walk); }; walk(s.scene);
    return flat.some((n) => n.class === 'GameLayer') && flat.some((n) => n.class === 'TrazelPoint' && n.flashing) && performance.now(); })()`,
  frames: 'Module._dotgame_frame_count()',
  // The active page's dots, from scene points (origin bottom left) to the page's pixels.
  dots: `(() => { const s = JSON.parse(Module.UTF8ToString(Module._dotgame_state()));
    const flat = []; const walk = (n) => { flat.push(n); (n.children || []).forEach(walk); }; walk(s.scene);
    const screen = flat.find((n) => n.class === 'GameScreen' && n.active && n.position[0] === 0);
    const dots = []; const inner = (n) => { if (n.class === 'TrazelPoint') dots.push(n); (n.children || []).forEach(inner); }; inner(screen);
    const r = Module.canvas.getBoundingClientRect(), scale = s.metrics.frameSize[1] / s.metrics.visibleSize[1];
    const k = r.width / Module.canvas.width;
    return dots.sort((a, b) => a.number - b.number).map((d) => [r.left + d.worldPosition[0] * scale * k, r.top + (s.metrics.frameSize[1] - d.worldPosition[1] * scale) * k]); })()`,
  reached: `(() => { const s = JSON.parse(Module.UTF8ToString(Module._dotgame_state()));
    let n = 0; const walk = (d) => { if (d.class === 'TrazelPoint' && d.marked) ++n; (d.children || []).forEach(walk); }; walk(s.scene); return n; })()`,
};
const peer = {
  name: 'peer', query: '', firstFrame: 'window.peerFirstFrameMs', playing: 'window.peerFirstFrameMs && performance.now()',
  frames: 'game.loop.frame',
  dots: `(() => { const c = game.canvas, r = c.getBoundingClientRect(), k = r.width / c.width;
    return peerDots.map((d) => [r.left + d.x * k, r.top + d.y * k]); })()`,
  reached: 'reached',
};
const kinds = [game, peer];

const servers = new Map([[game, await startServer({ root: site })], [peer, await startServer({ root: peerRoot })]]);

// The page's clock at a network event: from the document request's wall time and timestamp.
function network(page) {
  const seen = { doc: null };
  page.browser.listeners.push((m) => {
    if (m.sessionId === page.sessionId && m.method === 'Network.requestWillBeSent' && m.params.type === 'Document' && !seen.doc) seen.doc = m.params;
  });
  return seen;
}
async function bytesBy(page, seen, ms) {
  const origin = await page.evaluate('performance.timeOrigin');
  const at = (t) => (t - seen.doc.timestamp) * 1000 + (seen.doc.wallTime * 1000 - origin);
  const before = page.requests.filter((r) => at(r.time) <= ms);
  return { bytes: before.reduce((sum, r) => sum + r.bytes, 0), requests: before.length };
}

// A first visit: a browser with a fresh profile, open 2 s (its processes up and settled) before
// the page is navigated to.
async function firstVisit(kind) {
  const fresh = await Browser.launch();
  try {
    const page = await fresh.newPage();
    const seen = network(page);
    await sleep(2000);
    await page.navigate(servers.get(kind).url + kind.query);
    const firstFrame = await page.waitFor(kind.firstFrame, { timeout: 120000 });
    const play = await page.waitFor(kind.playing, { timeout: 120000 });
    await sleep(300);  // the events of the requests finished by then
    return { firstFrame, play, atFrame: await bytesBy(page, seen, firstFrame), atPlay: await bytesBy(page, seen, play) };
  } finally {
    await fresh.close();
  }
}

const browser = await Browser.launch();
const cpuNow = () => cpuByKind(browser);
// A finger on dot 1 that traces through the dots in number order, a move every 16 ms or so
// (as bench.mjs's finger), for two seconds. Each move waits for the page to take it, so a page
// that is slower to take them gets fewer.
async function trace(page, kind, shot) {
  const dots = await page.evaluate(kind.dots);
  const cpuStart = await cpuNow(), framesStart = await page.evaluate(kind.frames);
  const [x0, y0] = dots[0];
  await page.touch('touchStart', x0, y0);
  const started = Date.now();
  let leg = 0, along = 0, x = x0, y = y0, moves = 0;
  while (Date.now() - started < 2000) {
    await sleep(16);
    // 8 pixels a move along the path from dot to dot.
    along += 8;
    for (;;) {
      const [ax, ay] = dots[leg % dots.length], [bx, by] = dots[(leg + 1) % dots.length];
      const length = Math.hypot(bx - ax, by - ay);
      if (along <= length) { x = ax + (bx - ax) * along / length; y = ay + (by - ay) * along / length; break; }
      along -= length;
      ++leg;
    }
    await page.touch('touchMove', x, y);
    ++moves;
  }
  const seconds = (Date.now() - started) / 1000;
  const cpu = cpuShares(cpuStart, await cpuNow(), seconds);
  const frames = (await page.evaluate(kind.frames)) - framesStart;
  if (shot) await page.screenshot(shot);
  const reached = await page.evaluate(kind.reached);
  await page.touch('touchEnd', x, y);
  return { cpu, frames, seconds, reached, moves };
}

try {
  console.log(`peer: ${phaserVersion} of the framework, WebGL; dotgame: ${site}`);
  const visits = new Map(kinds.map((k) => [k, []]));
  console.log(`first visits: ${runs} runs each, taking turns; load average ${load()}`);
  for (let i = 0; i < runs * kinds.length; ++i) {
    const kind = kinds[i % kinds.length];
    visits.get(kind).push(await firstVisit(kind));
  }
  console.log(`load average ${load()}`);
  for (const kind of kinds) {
    const v = visits.get(kind), frames = v.map((r) => r.firstFrame);
    console.log(`[${kind.name}] first frame after navigation, first visit: median ${median(frames).toFixed(0)} ms of ${runs} (${list(frames)})`);
    console.log(`[${kind.name}]   on the wire by then: median ${kb(median(v.map((r) => r.atFrame.bytes)))} in ${median(v.map((r) => r.atFrame.requests))} requests (${v.map((r) => kb(r.atFrame.bytes)).join(', ')})`);
    console.log(`[${kind.name}]   playable (dot 1 pulsing) median ${median(v.map((r) => r.play)).toFixed(0)} ms, on the wire by then ${kb(median(v.map((r) => r.atPlay.bytes)))}`);
  }

  const cpuOf = new Map(kinds.map((k) => [k, { idle: [], tracing: [] }]));
  const idleSeconds = 6;
  console.log(`idle screen ${idleSeconds} s and tracing 2 s: ${idleRuns} fresh tabs each, taking turns; load average ${load()}`);
  for (let i = 0; i < idleRuns * kinds.length; ++i) {
    const kind = kinds[i % kinds.length];
    const page = await browser.newPage();
    await page.navigate(servers.get(kind).url + kind.query);
    await page.waitFor(kind.firstFrame, { timeout: 120000 });
    await page.waitFor(kind.playing, { timeout: 120000 });
    if (i < kinds.length) {
      const canvas = kind === game ? 'Module.canvas' : 'game.canvas';
      const renderer = kind === game ? '"WebGL " + (Module.preinitializedWebGLContext instanceof WebGLRenderingContext ? 1 : 2)'
        : '(game.renderer.type === Phaser.WEBGL ? "WebGL" : "canvas") + " " + (game.renderer.gl instanceof WebGL2RenderingContext ? 2 : 1)';
      console.log(`[${kind.name}] canvas ${await page.evaluate(`${canvas}.width + " x " + ${canvas}.height`)} pixels, shown ${await page.evaluate(`${canvas}.getBoundingClientRect().width + " x " + ${canvas}.getBoundingClientRect().height`)}; ${await page.evaluate(renderer)}`);
      if (shots) { fs.mkdirSync(shots, { recursive: true }); await page.screenshot(path.join(shots, `${kind.name}-idle.png`)); }
    }
    await sleep(1500);
    const framesBefore = await page.evaluate(kind.frames), cpuBefore = await cpuNow();
    await sleep(idleSeconds * 1000);
    const idle = cpuShares(cpuBefore, await cpuNow(), idleSeconds);
    const idleFrames = (await page.evaluate(kind.frames)) - framesBefore;
    console.log(`[${kind.name}] idle screen over ${idleSeconds} s: ${idleFrames} frames; CPU of a core: ${idle.text}`);
    const traced = await trace(page, kind, shots && i < kinds.length ? path.join(shots, `${kind.name}-tracing.png`) : '');
    console.log(`[${kind.name}] tracing over ${traced.seconds.toFixed(1)} s: ${traced.moves} moves, ${traced.frames} frames, ${traced.reached} dots reached; CPU of a core: ${traced.cpu.text}`);
    cpuOf.get(kind).idle.push(idle.all);
    cpuOf.get(kind).tracing.push(traced.cpu.all);
    await page.close();
  }
  console.log(`load average ${load()}`);
  for (const kind of kinds) {
    const { idle, tracing } = cpuOf.get(kind);
    console.log(`[${kind.name}] the browser's CPU, median of ${idleRuns}: idle screen ${median(idle).toFixed(1)} % (${list(idle, 1)}), tracing ${median(tracing).toFixed(1)} % (${list(tracing, 1)})`);
  }
  const ratio = (a, b) => (a / b).toFixed(2);
  const frameOf = (kind) => median(visits.get(kind).map((r) => r.firstFrame));
  const bytesOf = (kind) => median(visits.get(kind).map((r) => r.atFrame.bytes));
  const cpu = (kind, what) => median(cpuOf.get(kind)[what]);
  console.log(`peer / dotgame (medians): first frame ${ratio(frameOf(peer), frameOf(game))}, bytes before it ${ratio(bytesOf(peer), bytesOf(game))}, ` +
              `idle CPU ${ratio(cpu(peer, 'idle'), cpu(game, 'idle'))}, tracing CPU ${ratio(cpu(peer, 'tracing'), cpu(game, 'tracing'))}`);
} finally {
  await browser.close();
  for (const { server } of servers.values()) server.close();
  fs.rmSync(peerRoot, { recursive: true, force: true });
}
