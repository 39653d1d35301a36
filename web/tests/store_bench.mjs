// What an acknowledged write of the store costs in headless Chromium: each write timed from the
// call until it returns acknowledged (and so kept by the browser, which a killed tab then
// shows), the share of that spent saving the file to the browser's storage, the writes a deal
// makes and what they cost, and whether the last acknowledged write survives a tab killed at
// once after it.
//   node --experimental-websocket web/tests/store_bench.mjs --site build-web/site [--writes 200] [--deals 12] [--kills 8]
import path from 'node:path';
import { Browser, sleep } from './browser.mjs';
import { startServer } from '../serve.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
const site = path.resolve(option('--site', 'build-web/site'));
const writes = Number(option('--writes', 200));
const deals = Number(option('--deals', 12));
const kills = Number(option('--kills', 8));
const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const quantile = (values, q) => sorted(values)[Math.min(values.length - 1, Math.floor(values.length * q))];
const ms = (v) => `${v.toFixed(3)} ms`;
const costs = async (page) => {
  const [count, total, longest, bytes] = (await page.evaluate('Module.UTF8ToString(Module._dotgame_store_costs())')).split(',').map(Number);
  return { count, total, longest, bytes };
};

function nodesOf(root, className, found = []) {
  if (!root) return found;
  if (root.class === className) found.push(root);
  for (const child of root.children || []) nodesOf(child, className, found);
  return found;
}
const atRest = (s) => s && s.scene && nodesOf(s.scene, 'GameScreen').length === 2 &&
  nodesOf(s.scene, 'GameScreen').every((g) => g.runningActions === 0) &&
  nodesOf(s.scene, 'TrazelPoint').some((d) => d.flashing);
async function waitForRest(page) {
  for (let i = 0; i < 400; ++i) {
    const state = await page.state();
    if (atRest(state)) return state;
    await sleep(50);
  }
  throw new Error('the play scene did not come to rest');
}
async function openGame(page, url) {
  await page.navigate(url);
  await page.waitFor('window.dotgameFirstFrameMs', { timeout: 120000 });
  return waitForRest(page);
}

const server = await startServer({ root: site });
const browser = await Browser.launch();
try {
  const page = await browser.newPage();
  let state = await openGame(page, server.url + '?nosw');
  console.log(`${new Date().toISOString()}, load average ${(await import('node:os')).loadavg().map((v) => v.toFixed(1)).join(' ')}`);

  const startup = await costs(page);
  console.log(`start-up to the play scene at rest: ${startup.count} saves, ${ms(startup.total)} in all, longest ${ms(startup.longest)}`);

  // Single writes, one at a time as the game makes them, a frame apart; beside each, the same
  // write to a store in the module's memory only, which the browser does not keep.
  const times = { saved: [], memory: [] };
  let saved = { count: 0, total: 0, longest: 0, bytes: 0 };
  for (let n = 0; n < writes; ++n) {
    for (const kind of n % 2 ? ['saved', 'memory'] : ['memory', 'saved']) {
      times[kind].push(Number(await page.evaluate(`Module.UTF8ToString(Module._dotgame_store_bench(${kind === 'saved' ? 1 : 0}, ${n}, 1))`)));
      if (kind === 'saved') {
        const c = await costs(page);
        saved = { count: saved.count + c.count, total: saved.total + c.total, longest: Math.max(saved.longest, c.longest), bytes: c.bytes };
      }
    }
    await page.evaluate('new Promise((r) => requestAnimationFrame(() => r(0)))');
  }
  for (const kind of ['saved', 'memory']) {
    const t = times[kind];
    console.log(`one acknowledged write, ${kind === 'saved' ? 'kept by the browser' : 'in memory only'} (${writes}): median ${ms(median(t))}, 90 % ${ms(quantile(t, 0.9))}, worst ${ms(Math.max(...t))}`);
  }
  console.log(`  ratio of the medians ${(median(times.saved) / median(times.memory)).toFixed(2)}; the median write is ${(100 * median(times.saved) / 16.667).toFixed(1)} % of a 60 Hz frame, the worst ${(100 * Math.max(...times.saved) / 16.667).toFixed(1)} %`);
  console.log(`  saving to the browser: ${saved.count} saves, mean ${ms(saved.total / saved.count)}, longest ${ms(saved.longest)}, file ${saved.bytes} bytes`);

  // The game's own writes while it deals through the arrow: each deal stores the deck, one
  // shorter.
  const perDeal = [];
  await costs(page);
  await page.evaluate('Module.UTF8ToString(Module._dotgame_frame_costs())');
  for (let i = 0; i < deals; ++i) {
    const arrow = nodesOf(nodesOf(state.scene, 'Menu').find((m) => m.tag === 1001), 'ImageButton')[0];
    const scale = state.metrics.frameSize[1] / state.metrics.visibleSize[1];
    const [x, y] = [arrow.worldPosition[0] * scale, state.metrics.frameSize[1] - arrow.worldPosition[1] * scale];
    const deck = state.store.key_shuffle_array;
    const before = await page.evaluate('Module._dotgame_frame_count()');
    await page.touch('touchStart', x, y);
    await page.waitFor(`Module._dotgame_frame_count() >= ${before + 2}`);
    await page.touch('touchEnd', x, y);
    for (let wait = 0; wait < 100 && (state.store.key_shuffle_array === deck || !atRest(state)); ++wait) {
      await sleep(50);
      state = await page.state();
    }
    if (state.store.key_shuffle_array !== deck) perDeal.push(await costs(page));
  }
  const [meanFrame, maxFrame, frameCount] = (await page.evaluate('Module.UTF8ToString(Module._dotgame_frame_costs())')).split(',').map(Number);
  const savesPerDeal = perDeal.map((c) => c.count);
  const msPerDeal = perDeal.map((c) => c.total);
  console.log(`a deal (${perDeal.length} of ${deals} taps dealt): saves ${Math.min(...savesPerDeal)}–${Math.max(...savesPerDeal)}, saving ${ms(median(msPerDeal))} median, ${ms(Math.max(...msPerDeal))} worst; file ${perDeal.at(-1).bytes} bytes`);
  console.log(`  the engine's frames meanwhile: mean ${ms(meanFrame)}, longest ${ms(maxFrame)} over ${frameCount} frames`);
  await page.close();

  // Durability: writes as fast as the page can make them, the tab killed at a random moment;
  // the write last reported acknowledged must be in the browser's storage afterwards.
  let kept = 0;
  for (let round = 0; round < kills; ++round) {
    const writer = await browser.newPage();
    await openGame(writer, server.url + '?nosw');
    const acknowledged = [];
    const listener = (m) => {
      if (m.sessionId === writer.sessionId && m.method === 'Runtime.consoleAPICalled') {
        const text = String(m.params.args[0]?.value ?? '');
        if (text.startsWith('ack ')) acknowledged.push(Number(text.slice(4)));
      }
    };
    browser.listeners.push(listener);
    const base = 100000 * (round + 1);
    await writer.evaluate(`(() => { let n = ${base}; const go = () => { Module._dotgame_store_bench(1, n, 1); console.log('ack ' + n); ++n; setTimeout(go, 0); }; go(); return 0; })()`);
    await sleep(300 + Math.floor(Math.random() * 700));
    writer.send('Page.crash').catch(() => {});
    await sleep(500);
    browser.listeners.splice(browser.listeners.indexOf(listener), 1);
    const reader = await browser.newPage(server.url + '?nosw');
    await reader.waitFor('document.readyState === "complete"');
    const stored = await reader.evaluate(`(() => { const t = atob(localStorage.getItem('dotgame:/data/bench.sqlite3') || '');
      const m = t.match(/n=([0-9]+);/g) || []; return Math.max(0, ...m.map((s) => Number(s.slice(2, -1)))); })()`);
    const last = acknowledged.length ? acknowledged.at(-1) : base - 1;
    const ok = stored >= last;
    kept += ok;
    console.log(`  kill ${round + 1}: ${acknowledged.length} writes acknowledged, the last ${last}; the browser kept ${stored}: ${ok ? 'kept' : 'LOST'}`);
    await reader.close().catch(() => {});
  }
  console.log(`a tab killed while writing: the last acknowledged write kept in ${kept} of ${kills}`);
} finally {
  await browser.close();
  server.server.close();
}
