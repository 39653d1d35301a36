// Headless Chromium driven over the DevTools protocol with node's own WebSocket client: no
// packages. The browser resolves no host name but 127.0.0.1 and keeps its background
// services (updates, sync, component downloads) off, so a test contacts nothing else.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function chromiumFlags(userDataDir) {
  const flags = [
    '--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required',
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--no-default-browser-check', '--disable-default-apps', '--disable-extensions', '--mute-audio',
    '--remote-debugging-port=0', `--user-data-dir=${userDataDir}`, '--window-size=1366,768',
  ];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  return flags;
}

// A running browser. `launch` waits for its DevTools endpoint.
export class Browser {
  static async launch({ userDataDir = null, executable = process.env.CHROMIUM || 'chromium' } = {}) {
    const dir = userDataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'dotgame-chromium-'));
    const child = spawn(executable, [...chromiumFlags(dir), 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; if (stderr.length > 20000) stderr = stderr.slice(-10000); });
    const portFile = path.join(dir, 'DevToolsActivePort');
    const deadline = Date.now() + 30000;
    while (!fs.existsSync(portFile) || fs.readFileSync(portFile, 'utf8').split('\n').length < 2) {
      if (child.exitCode !== null) throw new Error(`chromium exited: ${stderr.slice(-2000)}`);
      if (Date.now() > deadline) throw new Error('chromium gave no DevTools port within 30 s');
      await sleep(50);
    }
    const [port, wsPath] = fs.readFileSync(portFile, 'utf8').split('\n');
    const browser = new Browser(child, dir, !userDataDir);
    await browser.connect(`ws://127.0.0.1:${port}${wsPath}`);
    return browser;
  }

  constructor(child, dir, ownsDir) {
    this.child = child;
    this.dir = dir;
    this.ownsDir = ownsDir;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
  }

  connect(url) {
    return new Promise((resolve, reject) => {
      this.ws = new WebSocket(url);
      this.ws.onopen = () => resolve();
      this.ws.onerror = (e) => reject(new Error(`DevTools connection failed: ${e.message || e}`));
      this.ws.onmessage = (event) => {
        const message = JSON.parse(event.data);
        if (message.id && this.pending.has(message.id)) {
          const { resolve: ok, reject: fail, method } = this.pending.get(message.id);
          this.pending.delete(message.id);
          if (message.error) fail(new Error(`${method}: ${message.error.message}`));
          else ok(message.result);
        } else if (message.method) {
          for (const listener of this.listeners) listener(message);
        }
      };
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.ws.send(JSON.stringify(message));
    });
  }

  // A new tab at `url`, attached, with its console and exceptions collected.
  async newPage(url = 'about:blank') {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    await page.init();
    if (url !== 'about:blank') await page.navigate(url);
    return page;
  }

  async close() {
    try { await this.send('Browser.close'); } catch { /* already gone */ }
    await new Promise((resolve) => {
      if (this.child.exitCode !== null) return resolve();
      const timer = setTimeout(() => { this.child.kill('SIGKILL'); resolve(); }, 5000);
      this.child.once('exit', () => { clearTimeout(timer); resolve(); });
    });
    if (this.ownsDir) fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

export class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.console = [];
    this.exceptions = [];
    this.requests = [];
    browser.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Runtime.consoleAPICalled') {
        this.console.push(m.params.args.map((a) => a.value ?? a.description ?? '').join(' '));
      } else if (m.method === 'Runtime.exceptionThrown') {
        this.exceptions.push(m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text);
      } else if (m.method === 'Network.loadingFinished') {
        this.requests.push({ id: m.params.requestId, bytes: m.params.encodedDataLength, time: m.params.timestamp });
      } else if (m.method === 'Network.requestWillBeSent') {
        this.urls = this.urls || new Map();
        this.urls.set(m.params.requestId, m.params.request.url);
      }
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  async init() {
    await this.send('Runtime.enable');
    await this.send('Page.enable');
    await this.send('Network.enable');
    await this.send('Emulation.setDeviceMetricsOverride', { width: 1366, height: 768, deviceScaleFactor: 1, mobile: false });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  }

  async navigate(url) { await this.send('Page.navigate', { url }); }
  async reload() { await this.send('Page.reload', { ignoreCache: false }); }

  // The value of a JavaScript expression (awaited when it is a promise).
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
    return result.value;
  }

  // Polls `expression` until it is truthy; returns its value.
  async waitFor(expression, { timeout = 30000, what = expression } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      let value;
      try { value = await this.evaluate(expression); } catch { value = undefined; }
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(50);
    }
  }

  // The game's state (the engine's state writer, exported to the page).
  async state() {
    const text = await this.evaluate("window.dotgameFirstFrameMs && Module._dotgame_state ? Module.UTF8ToString(Module._dotgame_state()) : 'null'");
    return JSON.parse(text);
  }

  async touch(type, x, y) {
    await this.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 0 }] });
  }

  // A real mouse moves to where it presses; the page's pointer position comes from the moves.
  async mouse(type, x, y) {
    if (type === 'mousePressed') await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y, button: 'none', buttons: 0 });
    await this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1 });
  }

  async screenshot(file) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }

  async close() { await this.browser.send('Target.closeTarget', { targetId: this.targetId }); }
}

export function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

// The options the benchmarks share: the site, a baseline build measured beside it, runs.
export function benchOptions(defaultRuns) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
  const site = path.resolve(option('--site', 'build-web/site'));
  const baseline = option('--baseline', '') ? path.resolve(option('--baseline', '')) : null;
  return {
    option, site, baseline,
    sites: baseline ? [site, baseline] : [site],
    label: (dir) => (baseline ? (dir === site ? '[site] ' : '[baseline] ') : ''),
    runs: Number(option('--runs', defaultRuns)),
  };
}
export function median(values) { const v = [...values].sort((a, b) => a - b); return v[Math.floor(v.length / 2)]; }

// The CPU time (seconds) of the browser's processes so far, summed by kind (renderer, GPU, browser, ...).
export async function cpuByKind(browser) {
  const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
  const sums = {};
  for (const p of processInfo) sums[p.type] = (sums[p.type] || 0) + p.cpuTime;
  return sums;
}
// CPU of a core by kind over `seconds`, from two readings of cpuByKind, and all of it.
export function cpuShares(before, after, seconds) {
  const share = (kind) => `${kind} ${(((after[kind] || 0) - (before[kind] || 0)) / seconds * 100).toFixed(1)} %`;
  const all = Object.keys(after).reduce((sum, k) => sum + after[k] - (before[k] || 0), 0) / seconds * 100;
  return { all, text: `${share('renderer')}, ${share('GPU')}, ${share('browser')}, all ${all.toFixed(1)} %` };
}
