// Where a parent's first visit spends its time before the first frame: one browser with a
// fresh profile, open --settle ms before the visit (2000 unless given; 0: the visit starts it), traced over the DevTools protocol (Tracing.start) from navigation to the
// engine's first frame. Prints, for the page's main thread and the GPU process's main thread,
// the time of the longest top-level events, and the longest events that contain the others.
//   node --experimental-websocket web/tests/trace_visit.mjs --site build-web/site [--runs 3] [--settle MS] [--out trace.json]
import fs from 'node:fs';
import { Browser, benchOptions, median, sleep } from './browser.mjs';
import { startServer } from '../serve.mjs';

const { option, site, runs } = benchOptions(3);
const out = option('--out', '');
const settle = Number(option('--settle', 2000));
const categories = ['devtools.timeline', 'v8', 'v8.wasm', 'disabled-by-default-v8.wasm.detailed', 'gpu', 'blink', 'loading', 'toplevel', 'navigation'];
const server = await startServer({ root: site });
const totals = new Map();  // "thread: event" -> [ms per run]
try {
  for (let run = 0; run < runs; ++run) {
    const browser = await Browser.launch();
    try {
      const events = [];
      let done;
      const complete = new Promise((resolve) => { done = resolve; });
      browser.listeners.push((m) => {
        if (m.method === 'Tracing.dataCollected') events.push(...m.params.value);
        if (m.method === 'Tracing.tracingComplete') done();
      });
      if (settle) await sleep(settle);
      const page = await browser.newPage();
      await browser.send('Tracing.start', { traceConfig: { includedCategories: categories, recordMode: 'recordAsMuchAsPossible' }, transferMode: 'ReportEvents' });
      const started = Date.now();
      await page.navigate(server.url + '?nosw');
      const firstFrame = await page.waitFor('window.dotgameFirstFrameMs', { timeout: 60000 });
      await browser.send('Tracing.end');
      await complete;
      if (out && run === 0) fs.writeFileSync(out, JSON.stringify({ traceEvents: events }));
      // Threads by name; the page's renderer is the process whose main thread ran the page's script.
      const names = new Map();
      for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
      const origin = events.filter((e) => e.name === 'TracingStartedInBrowser')[0]?.ts ?? Math.min(...events.filter((e) => e.ts).map((e) => e.ts));
      const within = (e) => e.ts >= origin && e.ts <= origin + (Date.now() - started) * 1000;
      const sums = new Map();
      for (const e of events) {
        if (e.ph !== 'X' || !within(e)) continue;
        const thread = names.get(`${e.pid}:${e.tid}`) || '?';
        if (!/^(CrRendererMain|CrGpuMain|VizCompositorThread)$/.test(thread)) continue;
        const key = `${thread}: ${e.name}`;
        sums.set(key, (sums.get(key) || 0) + (e.dur || 0) / 1000);
      }
      for (const [key, ms] of sums) totals.set(key, [...(totals.get(key) || []), ms]);
      console.log(`run ${run + 1}: first frame ${firstFrame.toFixed(0)} ms (traced, so later than untraced), ${events.length} trace events`);
    } finally {
      await browser.close();
    }
  }
  const rows = [...totals.entries()].map(([key, v]) => [key, median(v), v.length]).filter((r) => r[1] >= 4).sort((a, b) => b[1] - a[1]);
  console.log(`events of 4 ms or more (median over ${runs} runs, all occurrences summed; nested events count in each):`);
  for (const [key, ms, n] of rows.slice(0, 60)) console.log(`  ${ms.toFixed(1).padStart(7)} ms  ${key}${n < runs ? ` (in ${n} runs)` : ''}`);
} finally {
  server.server.close();
}
