// The web build played in headless Chromium, as a child on a tablet would: the page served on
// 127.0.0.1, touches and mouse sent through the DevTools protocol, and every check made on the
// game's own state (the engine's state writer, exported to the page).
//   node --experimental-websocket web/tests/run.mjs --site build-web/site --artifacts DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { Browser, sleep } from './browser.mjs';
import { startServer } from '../serve.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : fallback; };
const site = path.resolve(option('--site', 'build-web/site'));
const artifacts = path.resolve(option('--artifacts', 'build-web/test-artifacts'));
const only = option('--only', '');
fs.rmSync(artifacts, { recursive: true, force: true });
fs.mkdirSync(artifacts, { recursive: true });

// ---- Reading the game's state ----
function walk(node, visit) {
  if (!node) return;
  visit(node);
  for (const child of node.children || []) walk(child, visit);
}
function nodesOf(root, className) {
  const found = [];
  walk(root, (n) => { if (n.class === className) found.push(n); });
  return found;
}
function activeScreen(state) { return nodesOf(state.scene, 'GameScreen').find((s) => s.active && s.position[0] === 0); }
// Both pages still (the swap's slide over) and dot 1 of the active one pulsing.
function atRest(state) {
  const screens = nodesOf(state.scene, 'GameScreen');
  const active = activeScreen(state);
  return active && screens.every((s) => s.runningActions === 0) && dotsOf(active).length > 0 && dotsOf(active)[0].flashing;
}
function dotsOf(screen) { return nodesOf(screen, 'TrazelPoint').sort((a, b) => a.number - b.number); }
// Scene points (origin bottom left) to the page's CSS pixels: the tests run the page at the
// game's own 1366 x 768, so the frame fills the window one to one.
function toPage(state, [x, y]) {
  const scale = state.metrics.frameSize[1] / state.metrics.visibleSize[1];
  return [x * scale, state.metrics.frameSize[1] - y * scale];
}
function menuButtons(state) {
  const menuLayer = nodesOf(state.scene, 'MenuLayer')[0];
  const menu = nodesOf(menuLayer, 'Menu')[0];
  const [sound, music, language] = nodesOf(menu, 'ImageButton');
  return { menuLayer, sound, music, language };
}
function arrowButton(state) {
  const arrow = nodesOf(state.scene, 'Menu').find((m) => m.tag === 1001);
  return nodesOf(arrow, 'ImageButton')[0];
}
function effects(state) { return state.audio.journal.filter((e) => e.operation === 'playEffect').map((e) => e.file); }

// ---- Driving the page ----
async function tap(page, state, point, kind = 'touch') {
  const [x, y] = toPage(state, point);
  // A finger rests until a frame has seen it, however slowly the machine draws: a frame that
  // starts after the press was delivered. Nothing may move on screen, so the page is woken for it.
  const held = async () => {
    const from = await page.evaluate('Module._web_wake(), Module._dotgame_frame_count()');
    await sleep(40);
    await page.waitFor(`Module._dotgame_frame_count() >= ${from + 1}`, { what: 'a frame of a tap' });
  };
  if (kind === 'touch') {
    await page.touch('touchStart', x, y);
    await held();
    await page.touch('touchEnd', x, y);
  } else {
    await page.mouse('mousePressed', x, y);
    await held();
    await page.mouse('mouseReleased', x, y);
  }
}

async function openGame(page, url) {
  await page.navigate(url);
  await page.waitFor('window.dotgameFirstFrameMs', { timeout: 90000, what: 'the first frame' });
  return waitForPlay(page);
}

// The play scene with a dealt page at rest.
async function waitForPlay(page) {
  const deadline = Date.now() + 30000;
  for (;;) {
    const state = await page.state();
    // The splash's slide is over (input is off while a transition runs) and dot 1 pulses.
    const settled = state && state.scene && state.scene.class === 'Scene' && state.scene.children.some((c) => c.class === 'GameLayer');
    const screen = settled && activeScreen(state);
    if (screen && dotsOf(screen).length > 0 && screen.runningActions === 0 && dotsOf(screen)[0].flashing) return state;
    if (Date.now() > deadline) throw new Error('the play scene did not come up');
    await sleep(100);
  }
}

async function waitForState(page, predicate, what, timeout = 15000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const state = await page.state();
    if (state && predicate(state)) return state;
    if (Date.now() > deadline) {
      // What the page showed and held when it gave up, for whoever reads the failure.
      const name = `timed-out-${what.replace(/[^a-z0-9]+/gi, '-')}`;
      await page.screenshot(path.join(artifacts, `${name}.png`)).catch(() => {});
      fs.writeFileSync(path.join(artifacts, `${name}.json`), JSON.stringify({ console: page.console, state }, null, 1));
      throw new Error(`timed out waiting for ${what} (${name}.png)`);
    }
    await sleep(50);
  }
}

// Traces every dot in number order with one finger, in small steps, then closes the line back
// to dot 1 and moves on once more, which completes the picture.
async function tracePicture(page, state) {
  const dots = dotsOf(activeScreen(state)).map((d) => toPage(state, d.worldPosition));
  const path = [...dots, dots[0]];
  await page.touch('touchStart', ...path[0]);
  for (let i = 1; i < path.length; ++i) {
    const [x0, y0] = path[i - 1], [x1, y1] = path[i];
    const steps = Math.max(2, Math.ceil(Math.hypot(x1 - x0, y1 - y0) / 12));
    for (let s = 1; s <= steps; ++s) {
      await page.touch('touchMove', x0 + ((x1 - x0) * s) / steps, y0 + ((y1 - y0) * s) / steps);
      await sleep(8);
    }
  }
  await page.touch('touchMove', path[0][0] + 15, path[0][1] + 15);
  await page.touch('touchEnd', path[0][0] + 15, path[0][1] + 15);
}

// A loopback server for the more-games picture, with or without the CORS header a browser needs.
function startIconServer(withCors) {
  const png = fs.readFileSync(path.join(site, 'icon-192.png'));
  const server = http.createServer((req, res) => {
    const headers = { 'Content-Type': 'image/png', 'Content-Length': png.length };
    if (withCors) headers['Access-Control-Allow-Origin'] = '*';
    res.writeHead(200, headers);
    res.end(png);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/icon.png` })));
}

// The shipped string tables hold no more-games addresses: before the game starts, the page's
// copies are given the loopback server's (the module's file system is ready, main has not run).
async function useShelfAddresses(page, iconUrl, siteUrl) {
  const setup = `(() => {
    let module;
    Object.defineProperty(window, 'Module', { configurable: true, get: () => module, set: (m) => {
      module = m;
      const before = m.onRuntimeInitialized;
      m.onRuntimeInitialized = () => {
        for (const file of ['/assets/json/en.json', '/assets/json/ru.json']) {
          const table = JSON.parse(FS.readFile(file, { encoding: 'utf8' }));
          table.APPS_SHELF_ICON_URL_ANDROID = ${JSON.stringify(iconUrl)};
          table.APPS_SHELF_SITE_URL_ANDROID = ${JSON.stringify(siteUrl)};
          FS.writeFile(file, JSON.stringify(table));
        }
        if (before) before();
      };
    } });
  })()`;
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: setup });
}

// ---- The tests ----
const tests = [];
const test = (name, body) => tests.push({ name, body });

let server, browser;

test('the page loads, the splash gives way to the play scene and the picture is traced with touches', async () => {
  const page = await browser.newPage();
  let state = await openGame(page, server.url + '?nosw');
  await page.screenshot(path.join(artifacts, '1-play-scene.png'));
  const screen = activeScreen(state);
  assert.ok(dotsOf(screen).length >= 3, 'a picture with dots is dealt');
  assert.equal(state.audio.backend, 'sdl-mixer', 'the browser gave the page its audio');
  // What a phone downloads before the child can play: the page, the program, the interface and
  // the dealt pictures (the music and the other pictures come later).
  const downloaded = page.requests.reduce((sum, r) => sum + r.bytes, 0);
  assert.ok(downloaded <= 2 * 1024 * 1024, `at most 2 MB before play, not ${(downloaded / 1048576).toFixed(2)} MB`);
  const assets = await page.evaluate('({ waited: Module.dotgameAssets.waited, fetched: Module.dotgameAssets.fetched, listed: Object.keys(Module.dotgameAssets.files).length })');
  assert.ok([...assets.waited, ...assets.fetched].some((f) => f.startsWith('medium/item')),
    `the dealt picture came from the site, on demand or ahead (${assets.waited}; ${assets.fetched})`);
  assert.ok(assets.waited.length < assets.listed / 4, `only what the first pictures need was waited for (${assets.waited.length})`);

  await tracePicture(page, state);
  state = await waitForState(page, (s) => {
    const a = activeScreen(s);
    return a && a.gameFinished && dotsOf(a).length === 0;
  }, 'the finished picture', 20000);
  const finished = activeScreen(state);
  const picture = nodesOf(finished, 'MainImage')[0];
  assert.equal(picture.opacity, 255, 'the finished picture has faded in');
  assert.ok(picture.tappable, 'the finished picture answers taps');
  const spoken = effects(state);
  // Three of the pictures have no spoken name (the ladle, the lake, the pipe): they say nothing.
  if (picture.soundName) {
    assert.ok(spoken.some((f) => f.endsWith(`/${picture.soundName}.mp3`)), `the name ${picture.soundName} was spoken (${spoken.slice(-3)})`);
  }
  assert.ok(spoken.some((f) => f.endsWith('click_01.mp3')), 'the dots clicked');
  await page.screenshot(path.join(artifacts, '2-revealed.png'));
  assert.deepEqual(page.exceptions, []);
  await page.close();
});

test('no frame runs while nothing moves; the next pulse, a touch and tracing wake the loop', async () => {
  const page = await browser.newPage();
  let state = await openGame(page, server.url + '?nosw');
  // The loop's own record of each frame: why it ran, and how the loop went on after it (at once,
  // at the slow pace, asleep until a timer, or waiting for a wake-up). The checks read it rather
  // than count frames in a window of real time, which a loaded machine can stretch.
  const frameLog = async () => JSON.parse(await page.evaluate('Module.UTF8ToString(Module._dotgame_frame_log())'));
  const describe = (entries) => JSON.stringify(entries.map((e) => `${e.frame}:${e.why.join('+')}->${e.next}`));
  // What may wake a sleeping loop without anything on screen moving: a file fetched ahead, a download.
  const fromOutside = (e) => e.why.length > 0 && e.why.every((w) => w === 'file' || w === 'download');
  // Waits until the loop's last frame ended with `next` (and `test` holds for it); returns it.
  const asleep = (next, test, what) => page.waitFor(`(() => {
    const log = JSON.parse(Module.UTF8ToString(Module._dotgame_frame_log()));
    const last = log[log.length - 1];
    return last && last.next === ${JSON.stringify(next)} && (${test})(last) && last; })()`, { what });
  // Fewer files fetched ahead arrive while the checks watch (each such frame is allowed, but the
  // checks then prove less).
  const quiet = () => page.waitFor(`(() => { const a = Module.dotgameAssets;
    return a.fetched.includes('sounds/background_music.mp3') && a.running === 0 && a.queue.length === 0 && a.later.length === 0; })()`,
    { what: 'the files fetched ahead', timeout: 30000 });
  await quiet();

  // Between two bursts of dot 1's pulse nothing moves: the loop sleeps until the next one.
  const slept = await asleep('sleep', '(e) => e.wait > 0.5', 'a pause between two pulses');
  // The next burst comes by itself, on time, and runs its whole length (three swells of 0.7 s on
  // the game's clock): the time slept passed before it began, not inside its first frame.
  // Watched on every animation frame of the page, from a moment it stands still (a burst already
  // under way when the watch begins is not measured, the one after it is).
  const burst = await page.evaluate(`new Promise((resolve) => {
    let began = null, still = false;
    const look = () => {
      const s = JSON.parse(Module.UTF8ToString(Module._dotgame_state()));
      const found = [];
      const walk = (n) => { if (n.class === 'TrazelPoint' && n.number === 1) found.push(n); (n.children || []).forEach(walk); };
      walk(s.scene);
      const running = found.some((d) => d.runningActions > 0);
      if (!running) still = true;
      if (running && still && began === null) began = s.time;
      if (!running && began !== null) return resolve({ began, ended: s.time });
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
    setTimeout(() => resolve(null), 15000);
  })`);
  assert.ok(burst, 'the next pulse came without input');
  assert.ok(burst.ended - burst.began > 1.9, `the whole pulse ran (${(burst.ended - burst.began).toFixed(2)} s of 2.1)`);
  const afterSleep = (await frameLog()).filter((e) => e.frame > slept.frame);
  const woke = afterSleep.findIndex((e) => !fromOutside(e));
  assert.ok(woke >= 0, `a frame ran after the pause (${describe(afterSleep)})`);
  // Until the timer: only frames for what came from outside, each of which slept again.
  for (const e of afterSleep.slice(0, woke)) assert.equal(e.next, 'sleep', `frame ${e.frame} for ${e.why} went back to sleep`);
  const timer = afterSleep[woke];
  assert.deepEqual(timer.why, ['timer'], `the loop slept until its timer, and nothing else woke it (${describe(afterSleep.slice(0, woke + 1))})`);
  const before = woke > 0 ? afterSleep[woke - 1] : slept;
  // (Within 2 ms: a timer's delay is whole milliseconds, the page's clock coarsened.)
  assert.ok(timer.at >= before.at + before.wait * 1000 - 2, `the timer's frame came no earlier than the pulse was due (${timer.at - before.at} ms after a sleep of ${before.wait} s)`);
  // The pulse is all that moves: its frames ran at the slow pace, each for nothing but that.
  const burstFrames = afterSleep.slice(woke + 1, afterSleep.findIndex((e, i) => i > woke && e.next !== 'paced') + 1);
  assert.ok(burstFrames.length > 5, `the pulse ran frames (${describe(afterSleep)})`);
  assert.ok(burstFrames.every((e) => e.why.length > 0 && e.why.every((w) => ['paced', 'file', 'download'].includes(w))),
    `the pulse's frames were paced (${describe(burstFrames)})`);

  // Traced to the end: the finger's moves woke the loop. A busy page may get the last of them
  // late: the idle check below begins after the frame that saw the finger lift.
  const tracedFrom = (await frameLog()).at(-1).frame;
  await page.evaluate("window.liftedAt = 0; addEventListener('touchend', () => { liftedAt = performance.now(); }, true)");
  await tracePicture(page, state);
  await page.waitFor('liftedAt > 0', { what: 'the finger lifted' });
  // Once the name is spoken and the dots are gone, nothing is scheduled at all.
  state = await waitForState(page, (s) => {
    const a = activeScreen(s);
    return a && a.gameFinished && dotsOf(a).length === 0 && a.runningActions === 0;
  }, 'the finished picture at rest', 20000);
  await quiet();
  const still = await asleep('wait', '(e) => e.wait === null && e.at > liftedAt', 'nothing scheduled');
  const tracing = (await frameLog()).filter((e) => e.frame > tracedFrom && e.frame <= still.frame);
  assert.ok(tracing.filter((e) => e.why.includes('input')).length > 10, `the finger's moves woke the loop (${describe(tracing.slice(-20))})`);
  assert.ok(await page.evaluate('Module._dotgame_seconds_until_frame_needed() === Infinity'), 'the engine needs no frame');
  // A second in which a faulty loop would run a frame; only what came from outside may.
  await sleep(1000);
  const idle = (await frameLog()).filter((e) => e.frame > still.frame);
  assert.ok(idle.every((e) => fromOutside(e) && e.next === 'wait'), `no frame ran while nothing was scheduled (${describe(idle)})`);
  // A tap on the finished picture wakes the loop: the picture pulses (and says its name, if it has one).
  const picture = nodesOf(activeScreen(state), 'MainImage')[0];
  await tap(page, state, picture.worldPosition);
  state = await waitForState(page, (s) => nodesOf(activeScreen(s), 'MainImage')[0].runningActions > 0, 'the picture pulsing after idle');
  const tapped = (await frameLog()).filter((e) => e.frame > still.frame);
  assert.ok(tapped.some((e) => e.why.includes('input')), `the touch woke the loop (${describe(tapped)})`);
  if (picture.soundName) assert.ok(effects(state).at(-1).endsWith(`/${picture.soundName}.mp3`), 'the name said again');
  assert.deepEqual(page.exceptions, []);
  await page.close();
});

test('the mouse deals the next picture and marks its first dot', async () => {
  const page = await browser.newPage();
  let state = await openGame(page, server.url + '?nosw');
  const first = activeScreen(state).picture;
  // The next deal's files were fetched ahead while the child looked at this one.
  await page.waitFor('Module.dotgameAssets.fetched.some((f) => f.startsWith("medium/item")) && Module.dotgameAssets.queue.length === 0 && Module.dotgameAssets.running === 0',
    { what: 'the next picture fetched ahead' });
  const waited = await page.evaluate('Module.dotgameAssets.waited.length');
  await tap(page, state, arrowButton(state).worldPosition, 'mouse');
  state = await waitForState(page, (s) => atRest(s) && activeScreen(s).picture !== first, 'the next picture at rest');
  assert.equal(await page.evaluate('Module.dotgameAssets.waited.length'), waited, 'the next deal waited for no file');
  const dot1 = dotsOf(activeScreen(state))[0];
  const [x, y] = toPage(state, dot1.worldPosition);
  await page.mouse('mousePressed', x, y);
  state = await waitForState(page, (s) => dotsOf(activeScreen(s))[0].marked, 'dot 1 marked by the mouse');
  await page.mouse('mouseReleased', x, y);
  await page.close();
});

test('the language switches from the menu, and a reload continues the deck in that language', async () => {
  const page = await browser.newPage();
  let state = await openGame(page, server.url + '?nosw&lang=en');
  const before = state.store.key_setting_language;
  // Open the menu by its handle in the top right corner, then touch the language button.
  const [w, h] = state.metrics.visibleSize;
  await tap(page, state, [w - 60, h - 30]);
  state = await waitForState(page, (s) => menuButtons(s).menuLayer.menuOpen && menuButtons(s).menuLayer.runningActions === 0, 'the open menu');
  await page.screenshot(path.join(artifacts, '3-menu-open.png'));
  await tap(page, state, menuButtons(state).language.worldPosition);
  state = await waitForState(page, (s) => s.store.key_setting_language !== before, 'the stored language to change');
  const language = state.store.key_setting_language;
  // The browser's back gesture is the back key: it closes the menu and the page stays.
  await page.evaluate('history.back()');
  state = await waitForState(page, (s) => !menuButtons(s).menuLayer.menuOpen, 'back to close the menu');
  assert.ok(!(await page.evaluate('!!Module.gameEnded')), 'the game is still running');

  const deck = state.store.key_shuffle_array.split(',').map(Number);
  const showing = activeScreen(state).picture;
  await page.reload();
  await page.waitFor('window.dotgameFirstFrameMs', { timeout: 90000, what: 'the first frame after the reload' });
  state = await waitForPlay(page);
  assert.equal(state.store.key_setting_language, language, 'the language survived the reload');
  const next = activeScreen(state).picture;
  assert.notEqual(next, showing, 'a new picture is dealt after the reload');
  assert.equal(next, deck[0], 'the deal continues the stored deck');
  assert.deepEqual(state.store.key_shuffle_array.split(',').map(Number), deck.slice(1));
  // A tapped dot speaks its number from the new language's folder.
  const dot = dotsOf(activeScreen(state))[1];
  await tap(page, state, dot.worldPosition);
  state = await waitForState(page, (s) => effects(s).length > 0, 'the spoken number');
  const folder = language === 1 ? '/ru/' : '/en/';
  assert.ok(effects(state).some((f) => f.includes(folder)), `numbers come from ${folder}: ${effects(state)}`);
  await page.screenshot(path.join(artifacts, '4-after-reload.png'));
  await page.close();
});

test('a tab closed or killed in the middle of dealing keeps every deal the store acknowledged', async () => {
  for (const ending of ['close', 'crash']) {
    const page = await browser.newPage();
    let state = await openGame(page, server.url + '?nosw');
    let acknowledged = state.store.key_shuffle_array;
    // Deal over and over through the arrow; each deal writes the shortened deck.
    const rounds = 4 + Math.floor(Math.random() * 4);
    for (let i = 0; i < rounds; ++i) {
      await tap(page, state, arrowButton(state).worldPosition);
      await sleep(120 + Math.floor(Math.random() * 200));
      state = await page.state();
      acknowledged = state.store.key_shuffle_array;
    }
    // One more deal in flight, then the tab goes without warning.
    await tap(page, state, arrowButton(state).worldPosition);
    // A crashed renderer never answers the crash command itself.
    if (ending === 'crash') page.send('Page.crash').catch(() => {});
    else page.close().catch(() => {});
    await sleep(500);
    const reopened = await browser.newPage();
    state = await openGame(reopened, server.url + '?nosw');
    const stored = state.store.key_shuffle_array.split(',');
    const acked = acknowledged.split(',');
    // The reopened page dealt once more: its deck is the acknowledged one less at least one.
    assert.ok(stored.length < acked.length, `${ending}: no acknowledged deal was lost (${stored.length} vs ${acked.length})`);
    assert.deepEqual(stored, acked.slice(acked.length - stored.length), `${ending}: the stored deck is the acknowledged one, dealt on`);
    assert.ok(!state.log.some((r) => /damaged|moved aside/i.test(r.message)), `${ending}: the database opened intact`);
    await reopened.close().catch(() => {});
  }
});

test('the more-games picture comes from a loopback server that allows the page, and opens the page in a tab', async () => {
  const good = await startIconServer(true);
  const bad = await startIconServer(false);
  try {
    // Without the CORS header the browser hands the game nothing: no button, one log line.
    let page = await browser.newPage();
    await useShelfAddresses(page, bad.url, bad.url.replace('icon.png', 'games.html'));
    let state = await openGame(page, server.url + '?nosw');
    state = await waitForState(page, (s) => s.http.some((r) => r.state === 'completed'), 'the refused download');
    assert.ok(state.http.every((r) => !r.success), 'the browser handed over nothing without CORS');
    assert.ok(!nodesOf(state.scene, 'Menu').some((m) => m.position[0] < 300 && m.tag !== 1001 && nodesOf(m, 'ImageButton').length === 1 &&
      m.position[1] < 200), 'no more-games button without CORS');
    await page.close();

    page = await browser.newPage();
    await useShelfAddresses(page, good.url, good.url.replace('icon.png', 'games.html'));
    state = await openGame(page, server.url + '?nosw');
    state = await waitForState(page, (s) => s.http.some((r) => r.state === 'completed' && r.success), 'the picture download');
    const shelf = nodesOf(state.scene, 'AppsShelf')[0];
    assert.equal(shelf.panel, 'parked');
    // The button is the newest menu on the game layer, in the bottom left corner.
    const button = nodesOf(state.scene, 'ImageButton').find((b) => b.worldPosition[0] < 300 && b.worldPosition[1] < 300);
    assert.ok(button, 'the more-games button is on screen');
    await page.screenshot(path.join(artifacts, '5-more-games-button.png'));
    // Discovery first reports the tabs already open; only one opened by the tap counts.
    const before = new Set((await browser.send('Target.getTargets')).targetInfos.map((t) => t.targetId));
    const opened = new Promise((resolve) => {
      browser.listeners.push((m) => {
        if (!/^Target\.target(Created|InfoChanged)$/.test(m.method)) return;
        const info = m.params.targetInfo;
        if (info.type === 'page' && !before.has(info.targetId) && info.url.endsWith('/games.html')) resolve(info);
      });
    });
    await browser.send('Target.setDiscoverTargets', { discover: true });
    await tap(page, state, button.worldPosition);
    const tab = await Promise.race([opened, sleep(10000).then(() => null)]);
    assert.ok(tab, "the shelf's page opened in a new tab");
    await browser.send('Target.setDiscoverTargets', { discover: false });
    await browser.send('Target.closeTarget', { targetId: tab.targetId }).catch(() => {});
    state = await waitForState(page, (s) => nodesOf(s.scene, 'AppsShelf')[0].panel === 'open', 'the panel to slide up');
    assert.ok(state.webViews.length > 0, 'a web view was made');
    await page.screenshot(path.join(artifacts, '6-more-games-panel.png'));
    await page.close();
  } finally {
    good.server.close();
    bad.server.close();
  }
});

test('held upright or in a window of another shape, the whole picture shows, centred, and touches hit the dots', async () => {
  // The manifest asks an installed page for landscape.
  const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.orientation, 'landscape');
  // The last one starts held sideways and is then turned upright.
  for (const [width, height, mobile, openedAs] of [[768, 1024, true], [1080, 1920, true], [1000, 900, false], [768, 1024, true, [1024, 768]]]) {
    const page = await browser.newPage();
    const [openWidth, openHeight] = openedAs || [width, height];
    await page.send('Emulation.setDeviceMetricsOverride', { width: openWidth, height: openHeight, deviceScaleFactor: 1, mobile });
    let state = await openGame(page, server.url + '?nosw');
    const shape = `${width} x ${height}${openedAs ? ', turned' : ''}`;
    if (openedAs) {
      await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile });
      await page.waitFor(`Module.canvas.getBoundingClientRect().width <= ${width}`, { what: 'the picture fitted to the turned window' });
    }
    const box = await page.evaluate(`(() => { const r = Module.canvas.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, pixels: [Module.canvas.width, Module.canvas.height],
               window: [innerWidth, innerHeight] }; })()`);
    const [frameWidth, frameHeight] = box.pixels;
    assert.ok(frameWidth >= (4 / 3) * frameHeight - 1, `${shape}: the frame is at least 4:3 (${box.pixels})`);
    assert.ok(Math.abs(box.width / box.height - frameWidth / frameHeight) < 0.01, `${shape}: shown undistorted`);
    assert.ok(box.left >= 0 && box.top >= 0 && box.left + box.width <= box.window[0] + 0.5 && box.top + box.height <= box.window[1] + 0.5,
      `${shape}: the whole picture lies inside the window (${JSON.stringify(box)})`);
    assert.ok(Math.abs(box.left - (box.window[0] - box.left - box.width)) <= 1 && Math.abs(box.top - (box.window[1] - box.top - box.height)) <= 1,
      `${shape}: centred`);
    assert.ok(Math.max(box.width / box.window[0], box.height / box.window[1]) > 0.99, `${shape}: as large as the window allows`);
    // Scene points to the page's CSS pixels through the canvas's place and scale.
    const scale = (frameHeight / state.metrics.visibleSize[1]) * (box.width / frameWidth);
    const onPage = ([x, y]) => [box.left + x * scale, box.top + box.height - y * scale];
    const dots = dotsOf(activeScreen(state)).map((d) => onPage(d.worldPosition));
    assert.ok(dots.every(([x, y]) => x > 0 && y > 0 && x < box.window[0] && y < box.window[1]), `${shape}: every dot is inside the window`);
    if (mobile) await page.screenshot(path.join(artifacts, `10-upright-${width}x${height}${openedAs ? '-turned' : ''}.png`));
    // A finger put on dot 1 marks it, and moved on to dot 2 marks that.
    await page.touch('touchStart', ...dots[0]);
    await waitForState(page, (s) => dotsOf(activeScreen(s))[0].marked, `${shape}: dot 1 marked by a touch`);
    await page.touch('touchMove', ...dots[1]);
    await waitForState(page, (s) => dotsOf(activeScreen(s))[1].marked, `${shape}: dot 2 marked by the moving finger`);
    await page.touch('touchEnd', ...dots[1]);
    await page.close();
  }
});

test('on a high-density screen the frame is drawn at the device pixels (up to 2 a CSS pixel), shown one to one, and touches and the mouse hit the dots', async () => {
  // A 1024 x 768 tablet: at 3 the frame stops at 2 a CSS pixel.
  for (const [ratio, drawn] of [[1, 1], [2, 2], [3, 2]]) {
    const page = await browser.newPage();
    await page.send('Emulation.setDeviceMetricsOverride', { width: 1024, height: 768, deviceScaleFactor: ratio, mobile: true });
    const state = await openGame(page, server.url + '?nosw');
    const box = await page.evaluate(`(() => { const r = Module.canvas.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height, pixels: [Module.canvas.width, Module.canvas.height] }; })()`);
    assert.deepEqual(box.pixels, [1024 * drawn, 768 * drawn], `at ${ratio}: the canvas's pixels`);
    assert.deepEqual(state.metrics.frameSize, box.pixels, `at ${ratio}: the game's frame is the canvas`);
    assert.deepEqual([box.left, box.top, box.width, box.height], [0, 0, 1024, 768], `at ${ratio}: the canvas fills the window`);
    // The screenshot is the device's pixels; where those are the canvas's, it shows the canvas's
    // own pixels unresampled (the dot's pulse may differ between the two moments).
    const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(path.join(artifacts, `11-ratio-${ratio}.png`), Buffer.from(data, 'base64'));
    const compared = await page.evaluate(`(async () => {
      const shot = new Image();
      shot.src = 'data:image/png;base64,${data}';
      await shot.decode();
      const pixelsOf = (source, w, h) => { const c = document.createElement('canvas'); c.width = w; c.height = h;
        const g = c.getContext('2d'); g.imageSmoothingEnabled = false; g.drawImage(source, 0, 0, w, h); return g.getImageData(0, 0, w, h).data; };
      const w = Module.canvas.width, h = Module.canvas.height;
      const a = pixelsOf(shot, w, h), b = pixelsOf(Module.canvas, w, h);
      let differing = 0;
      for (let i = 0; i < a.length; i += 4) {
        if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 24) ++differing;
      }
      return { size: [shot.naturalWidth, shot.naturalHeight], differing: differing / (w * h) }; })()`);
    assert.deepEqual(compared.size, [1024 * ratio, 768 * ratio], `at ${ratio}: the screenshot's size`);
    if (ratio === drawn) assert.ok(compared.differing < 0.003, `at ${ratio}: the screen shows the canvas's pixels (${(compared.differing * 100).toFixed(2)} % differ)`);
    // The scene's points through the frame's pixels to the page's CSS pixels.
    const scale = (box.pixels[1] / state.metrics.visibleSize[1]) * (box.width / box.pixels[0]);
    const dots = dotsOf(activeScreen(state)).map(({ worldPosition: [x, y] }) => [box.left + x * scale, box.top + box.height - y * scale]);
    await page.touch('touchStart', ...dots[0]);
    await waitForState(page, (s) => dotsOf(activeScreen(s))[0].marked, `at ${ratio}: dot 1 marked by a touch`);
    await page.touch('touchMove', ...dots[1]);
    await waitForState(page, (s) => dotsOf(activeScreen(s))[1].marked, `at ${ratio}: dot 2 marked by the moving finger`);
    await page.touch('touchEnd', ...dots[1]);
    // The mouse goes on from dot 2 to dot 3.
    await page.mouse('mousePressed', ...dots[1]);
    await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: dots[2][0], y: dots[2][1], button: 'left', buttons: 1 });
    await waitForState(page, (s) => dotsOf(activeScreen(s))[2].marked, `at ${ratio}: dot 3 marked by the mouse`);
    await page.mouse('mouseReleased', ...dots[2]);
    await page.close();
  }
});

test('the sound output opens once the first frame is up; a hidden tab pauses the music and a shown one resumes it', async () => {
  const page = await browser.newPage();
  // Making the browser's audio output holds the page's thread, so it must not come before the first frame.
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `(() => {
    const Made = window.AudioContext; window.dotgameAudioMade = [];
    window.AudioContext = function (...args) { window.dotgameAudioMade.push(performance.now()); return new Made(...args); };
  })()` });
  let state = await openGame(page, server.url + '?nosw');
  const made = await page.evaluate('({ at: window.dotgameAudioMade, first: window.dotgameFirstFrameMs, sdl: !!(Module.SDL2 && Module.SDL2.audioContext) })');
  assert.equal(made.at.length, 1, `one audio output made (${made.at})`);
  assert.ok(made.at[0] > made.first, `the audio output was made after the first frame (${made.at[0].toFixed(0)} ms, the frame at ${made.first.toFixed(0)} ms)`);
  assert.ok(made.sdl, 'the game plays through it');
  await page.waitFor("Module.dotgameAssets.fetched.includes('sounds/background_music.mp3')", { what: 'the music file' });
  state = await waitForState(page, musicPlays(page), 'the music to play');
  assert.ok(state.audio.music.playing && !state.audio.music.paused, 'music plays');
  const setHidden = (hidden) => page.evaluate(`Object.defineProperty(document, 'hidden', { configurable: true, get: () => ${hidden} });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => '${hidden ? 'hidden' : 'visible'}' });
    document.dispatchEvent(new Event('visibilitychange')); true`);
  await setHidden(true);
  state = await page.state();
  assert.ok(state.audio.music.paused, 'the music paused as soon as the tab was hidden');
  assert.equal(state.metrics.frameLoopRunning, false, 'the frame loop stopped');
  await setHidden(false);
  state = await waitForState(page, (s) => !s.audio.music.paused && s.metrics.frameLoopRunning, 'the music to resume');
  await page.close();
});

test('a bar fills while the program loads; without WebAssembly or WebGL the page says so in words', async () => {
  // A phone's connection: about a megabyte a second.
  let page = await browser.newPage();
  await page.send('Network.emulateNetworkConditions', { offline: false, latency: 40, downloadThroughput: 1000000, uploadThroughput: -1 });
  await page.navigate(server.url + '?nosw');
  const widths = [];
  for (let at = Date.now(); Date.now() - at < 60000;) {
    const sample = await page.evaluate("({ width: document.getElementById('fill').style.width, shown: !document.getElementById('cover').classList.contains('hidden') })").catch(() => null);
    if (sample && !sample.shown) break;
    if (sample && sample.width) widths.push(parseFloat(sample.width));
    if (widths.length === 3) await page.screenshot(path.join(artifacts, '8-loading.png'));
    await sleep(100);
  }
  assert.ok(widths.some((w) => w > 5 && w < 95), `the bar stood part way (${widths})`);
  assert.deepEqual(widths, [...widths].sort((a, b) => a - b), 'the bar never went back');
  await page.waitFor('window.dotgameFirstFrameMs', { what: 'the first frame after the bar' });
  await page.close();

  for (const [missing, setup, words] of [
    ['WebAssembly', 'delete window.WebAssembly;', /no WebAssembly/],
    ['WebGL', 'HTMLCanvasElement.prototype.getContext = function () { return null; };', /WebGL is switched off/],
  ]) {
    page = await browser.newPage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: setup });
    await page.navigate(server.url + '?nosw');
    const text = await page.waitFor("document.readyState === 'complete' && document.getElementById('message').textContent", { what: `the message without ${missing}` });
    assert.match(text, words);
    assert.equal(await page.evaluate("getComputedStyle(document.getElementById('bar')).display"), 'none', 'no bar that never fills');
    assert.equal(await page.evaluate("typeof Module === 'undefined' || !Module.calledRun"), true, 'the program did not start');
    if (missing === 'WebGL') await page.screenshot(path.join(artifacts, '9-no-webgl.png'));
    await page.close();
  }
});

// ---- A family's week: return visits, offline, an update, failed downloads, refused storage, two tabs ----

// A server of its own (a new origin: no worker, cache or storage of another test) that counts
// the requests by path, can be taken offline (every connection refused at once) and can be
// given faults for some paths: 'error' answers 500, 'drop' closes the connection; a number
// before it fails only that many requests.
async function startFamilyServer(root) {
  const counts = new Map();
  const faults = new Map();
  const control = { offline: false, counts, faults, count: (p) => counts.get(p) || 0 };
  const started = await startServer({
    root,
    intercept: (req, res, pathname) => {
      counts.set(pathname, (counts.get(pathname) || 0) + 1);
      if (control.offline) { req.socket.destroy(); return true; }
      const fault = faults.get(pathname);
      if (!fault || fault.times === 0) return false;
      if (fault.times > 0) fault.times--;
      if (fault.kind === 'drop') req.socket.destroy();
      else res.writeHead(500, { 'Content-Type': 'text/plain' }).end('failed');
      return true;
    },
  });
  return Object.assign(control, started);
}
// A page that is offline as a tablet without a connection: the browser's side too.
async function offlinePage(browserToUse) {
  const page = await browserToUse.newPage();
  await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  return page;
}
// The music plays for real: the engine plays its file, which the page has, and it opened.
const musicPlays = (page) => (s) => s.audio.music.playing && /background_music\.mp3$/.test(s.audio.music.file || '') &&
  !page.console.some((line) => /cannot (load|play) music/.test(line));
const cacheNames = (page) => page.evaluate("caches.keys().then((k) => k.filter((n) => n.startsWith('dotgame-')))");

async function musicReallyPlays(page, what) {
  await page.waitFor("Module.dotgameAssets.fetched.includes('sounds/background_music.mp3')", { what: `${what}: its file` });
  return waitForState(page, musicPlays(page), what);
}
// Deals three pictures through the arrow; each must be built, with its dots.
async function dealThree(page, state, what) {
  for (let i = 0; i < 3; ++i) {
    const showing = activeScreen(state).picture;
    await tap(page, state, arrowButton(state).worldPosition);
    state = await waitForState(page, (s) => atRest(s) && activeScreen(s).picture !== showing, `${what}: a picture dealt`);
    assert.equal(nodesOf(activeScreen(state), 'MainImage').length, 1, `${what}: the dealt picture was built`);
  }
  return state;
}

// With the network gone: a whole game, three pictures dealt from the cache and the music playing.
async function playsOffline(own, family, what) {
  family.offline = true;
  const page = await offlinePage(own);
  const state = await openGame(page, family.url);
  await dealThree(page, state, what);
  await musicReallyPlays(page, `the music ${what}`);
  assert.deepEqual(page.console.filter((line) => /W\/assets/.test(line)), [], `${what}: no file was missing`);
  return page;
}

// The same site as another build: the page changed, so the worker's name and digests change,
// and every asset is the same.
function buildUpdate(into) {
  fs.rmSync(into, { recursive: true, force: true });
  fs.cpSync(site, into, { recursive: true });
  const here = path.dirname(new URL(import.meta.url).pathname);
  const template = path.join(into, 'index.html.in');
  fs.writeFileSync(template, fs.readFileSync(path.join(here, '../page/index.html.in'), 'utf8').replace('</title>', '</title><!-- the update -->'));
  execFileSync('cmake', [`-DPAGE=${template}`, `-DWORKER=${path.join(here, '../page/sw.js.in')}`, `-DSITE=${into}`,
    '-P', path.join(here, '../cmake/Page.cmake')]);
  fs.rmSync(template);
  return /var CACHE = '([^']+)'/.exec(fs.readFileSync(path.join(into, 'sw.js'), 'utf8'))[1];
}

test('a week of visits: the program downloaded once, the music on every return, offline play, and an update kept whole before it takes over', async () => {
  // A parent's first visit: a browser of its own with an empty profile.
  const family = await startFamilyServer(site);
  const own = await Browser.launch();
  try {
    let page = await own.newPage();
    await openGame(page, family.url);
    await page.waitFor("Module.dotgameOffline === 'kept'", { what: 'every file kept for offline play', timeout: 120000 });
    // The worker kept the page's files from the downloads the page made, whatever the server's
    // headers (it sends no validators): each program file came over the wire once.
    for (const file of ['/dotgame.js', '/dotgame.wasm', '/dotgame.data']) assert.equal(family.count(file), 1, `${file} downloaded once`);
    const listed = await page.evaluate('Object.keys(Module.dotgameAssets.files).length');
    const [first] = await cacheNames(page);
    assert.equal(await page.evaluate(`caches.open('${first}').then((c) => c.keys()).then((k) => k.filter((r) => r.url.includes('/assets/') && r.url.includes('?v=')).length)`), listed);
    await page.close();

    // Coming back, online and then offline, the worker serving: the music plays each time.
    page = await own.newPage();
    await openGame(page, family.url);
    await musicReallyPlays(page, 'the music on an online return visit');
    await page.close();
    page = await playsOffline(own, family, 'offline');
    await page.screenshot(path.join(artifacts, '7-offline.png'));
    await page.close();

    // The publisher updates the site. The next visit runs the build it has while the new one
    // installs; the new one takes over only with every file, copying those that did not change.
    const update = buildUpdate(path.join(artifacts, 'update-site'));
    family.setRoot(path.join(artifacts, 'update-site'));
    family.offline = false;
    family.counts.clear();
    page = await own.newPage();
    await openGame(page, family.url);
    await page.reload();
    await page.waitFor('window.dotgameFirstFrameMs', { timeout: 90000, what: 'the first frame after the reload' });
    await page.close();
    // Offline at once, in whatever state the update is: a whole game with pictures and music.
    await (await playsOffline(own, family, 'offline just after the update')).close();
    // Online again, the update completes: its cache alone is left, whole, and it plays offline.
    family.offline = false;
    page = await own.newPage();
    await openGame(page, family.url);
    await page.waitFor(`caches.keys().then((k) => k.filter((n) => n.startsWith('dotgame-')).join() === '${update}')`,
      { what: 'the update in place of the build before it', timeout: 120000 });
    await page.close();
    const assetsDownloaded = [...family.counts.keys()].filter((p) => p.includes('/assets/') && !p.endsWith('on-demand.json'));
    assert.deepEqual(assetsDownloaded, [], 'no unchanged file was downloaded again');
    page = await playsOffline(own, family, 'the update offline');
    assert.ok(await page.evaluate("document.documentElement.outerHTML.includes('<!-- the update -->')"), 'offline, the update runs');
    await page.close();
  } finally {
    await own.close();
    family.server.close();
  }
});

test('a picture or a voice that fails to download is tried again; one that never comes gives way to the next picture, kept in the deck', async () => {
  // The calendar stands still, so every fresh start shuffles the same deck.
  const still = 'Date.now = () => 1767225600000;';
  const family = await startFamilyServer(site);
  const start = async () => {
    const page = await browser.newPage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: still });
    return page;
  };
  const forget = async (page) => { await page.evaluate('localStorage.clear()'); await page.close(); };
  try {
    // Unbroken: the first picture of this deck, its file and the voice of its dot 1.
    let page = await start();
    let state = await openGame(page, family.url + '?nosw&lang=en');
    const first = activeScreen(state).picture;
    const picture = '/assets/' + nodesOf(activeScreen(state), 'MainImage')[0].texture;
    const voice = '/assets/sounds/en/numbers/1.mp3';
    await forget(page);

    for (const [kind, times] of [['error', 1], ['drop', 1], ['error', -1], ['drop', -1]]) {
      const what = `${kind} ${times > 0 ? 'once' : 'always'}`;
      family.faults.set(picture, { kind, times });
      family.faults.set(voice, { kind, times });
      family.counts.clear();
      page = await start();
      state = await openGame(page, family.url + '?nosw&lang=en');
      const dealt = activeScreen(state).picture;
      assert.ok(family.count(picture) >= 2, `${what}: the picture was asked for again (${family.count(picture)})`);
      if (times > 0) {
        assert.equal(dealt, first, `${what}: the picture came on a second try`);
      } else {
        assert.notEqual(dealt, first, `${what}: another picture was dealt`);
        assert.ok(state.store.key_shuffle_array.split(',').map(Number).includes(first), `${what}: the failed picture stays in the deck`);
      }
      assert.ok(dotsOf(activeScreen(state)).length > 0, `${what}: the page has dots to trace`);
      // Dot 1 speaks its number, or plays silently when its voice never comes; either way it is marked.
      await waitForState(page, () => family.count(voice) >= 2 || page.console.some((l) => l.includes('numbers/1.mp3')), `${what}: the voice asked for again`, 30000);
      await tap(page, state, dotsOf(activeScreen(state))[0].worldPosition);
      state = await waitForState(page, (s) => dotsOf(activeScreen(s))[0].marked, `${what}: dot 1 marked`);
      if (times > 0) assert.ok(effects(state).some((f) => f.endsWith('/numbers/1.mp3')), `${what}: dot 1 said its number`);
      assert.deepEqual(page.exceptions, []);
      await forget(page);
    }
  } finally {
    family.server.close();
  }
});

test('storage the browser refuses: the game plays, and the parent is told once what is not kept', async () => {
  const family = await startFamilyServer(site);
  try {
    for (const [refused, setup, words] of [
      ['settings', 'Storage.prototype.setItem = function () { throw new DOMException("full", "QuotaExceededError"); };', /not keeping the game.s progress/],
      ['offline copy', '', /plays only while online/],
    ]) {
      const page = await browser.newPage();
      if (setup) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: setup });
      // Room for the settings, not for the program.
      else await page.send('Storage.overrideQuotaForOrigin', { origin: family.url.replace(/\/$/, ''), quotaSize: 400000 });
      let state = await openGame(page, family.url + (setup ? '?nosw' : ''));
      state = await dealThree(page, state, refused);
      const notice = await page.waitFor(`(() => { const n = document.getElementById('notice');
        return !n.hidden && n.textContent && { text: n.textContent, corner: n.classList.contains('corner'),
          touches: getComputedStyle(n).pointerEvents }; })()`, { what: `the note that the ${refused} is not kept`, timeout: 60000 });
      assert.match(notice.text, words);
      assert.equal(notice.text.split(words).length, 2, `${refused}: said once`);
      assert.ok(notice.corner && notice.touches === 'none', `${refused}: out of the child's way (${JSON.stringify(notice)})`);
      if (!setup) assert.equal(await page.evaluate('Module.dotgameOffline'), 'not-kept');
      await page.screenshot(path.join(artifacts, `12-not-kept-${refused.replace(' ', '-')}.png`));
      await page.close();
    }
  } finally {
    family.server.close();
  }
});

test('a second tab says the game is already open, and starts when the first is closed, with its settings', async () => {
  const family = await startFamilyServer(site);
  try {
    const first = await browser.newPage();
    let state = await openGame(first, family.url + '?nosw');
    const second = await browser.newPage();
    await second.navigate(family.url + '?nosw');
    const text = await second.waitFor("Module.dotgameWaitingForTab && document.getElementById('message').textContent", { what: 'the message of the second tab' });
    assert.match(text, /already open in another tab/);
    assert.ok(await second.evaluate('!Module.calledRun && !window.dotgameFirstFrameMs'), 'the second tab did not start the game');
    // Back in the first tab, a deal; then it is closed: the second starts and continues its deck.
    await first.send('Page.bringToFront');
    const showing = activeScreen(state).picture;
    await tap(first, state, arrowButton(state).worldPosition);
    state = await waitForState(first, (s) => atRest(s) && activeScreen(s).picture !== showing, 'a deal in the first tab');
    const deck = state.store.key_shuffle_array.split(',').map(Number);
    await first.close();
    await second.send('Page.bringToFront');
    await second.waitFor('window.dotgameFirstFrameMs', { timeout: 90000, what: 'the second tab starting' });
    state = await waitForPlay(second);
    assert.equal(activeScreen(state).picture, deck[0], 'the second tab deals on from the first one\'s deck');
    await second.close();
  } finally {
    family.server.close();
  }
});

// ---- Running them ----
let failed = 0;
try {
  server = await startServer({ root: site });
  browser = await Browser.launch();
  for (const t of tests) {
    if (only && !only.split(',').some((o) => t.name.includes(o))) continue;
    const started = Date.now();
    try {
      await t.body();
      console.log(`ok   ${t.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (error) {
      ++failed;
      console.log(`FAIL ${t.name}\n     ${String(error.stack || error).split('\n').slice(0, 6).join('\n     ')}`);
    }
  }
} finally {
  if (browser) await browser.close();
  if (server) server.server.close();
}
console.log(failed ? `${failed} of ${tests.length} web tests failed; screenshots in ${artifacts}` : `all web tests passed; screenshots in ${artifacts}`);
process.exit(failed ? 1 : 0);
