// scripts/web --test: the page in headless Chromium (WebGL 2 through SwiftShader) against a room
// service on 127.0.0.1 that also serves it. The menu draws; the page survives the service
// restarting; a browser player and a headless native device meet by "random partner", play
// 30 s (a bot plays the page through its touch screen: stick, look pad, buttons), and chat both
// ways.
// node browser-test.js SERVER SIM CHECK WEB_DIR OUT_DIR
'use strict';
const { chromium } = require('playwright-core');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [serverBin, simBin, checkBin, webDir, outDir] = process.argv.slice(2);
const kPlaySeconds = 30;
const started = Date.now();
const figures = {};
const log = (what) => console.log(`web test ${((Date.now() - started) / 1000).toFixed(1)} s: ${what}`);
function fail(what) {
  console.error(`web test FAILED: ${what}`);
  process.exitCode = 1;
  throw new Error(what);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A page whose main thread is stuck never answers page.evaluate: every call into the page is
// bounded, so a hung page fails the test with the call that it left unanswered.
class Hung extends Error {}
function bounded(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Hung(`the page did not answer within ${Math.round(ms / 1000)} s while ${what} (its main thread is stuck)`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
async function until(what, cond, ms = 30000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    let met;
    try {
      met = await bounded(Promise.resolve().then(cond), Math.max(end - Date.now(), 1000), `waiting for ${what}`);
    } catch (e) {
      fail(e instanceof Hung ? e.message : `waiting for ${what}: ${e.message}`);
    }
    if (met) return;
    await sleep(100);
  }
  fail(`timed out waiting for ${what}`);
}

// The service on loopback, its UDP and WebSocket ports printed once it listens.
function startService(udpPort = 0, wsPort = 0) {
  const p = spawn(serverBin, ['--bind', '127.0.0.1', '--port', String(udpPort), '--websocket-port',
    String(wsPort), '--web-root', webDir, '--threads', '1', '--drain-seconds', '2'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const service = { process: p, out: '', udp: 0, ws: 0 };
  p.stdout.on('data', (d) => {
    service.out += d;
    const u = /listening on [0-9.]+:(\d+)/.exec(service.out), w = /websockets on [0-9.]+:(\d+)/.exec(service.out);
    if (u) service.udp = Number(u[1]);
    if (w) service.ws = Number(w[1]);
  });
  p.stderr.on('data', (d) => { service.out += d; });
  return service;
}
function stopService(s) {
  return new Promise((resolve) => {
    if (s.process.exitCode !== null) return resolve();
    s.process.once('exit', resolve);
    s.process.kill('SIGTERM');
  });
}

(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  let service = startService();
  await until('the room service', () => service.udp && service.ws, 10000);
  log(`room service on udp ${service.udp}, websockets and the page on http://127.0.0.1:${service.ws}/`);

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vedivoz-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // root has no sandbox
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.VZ_CHROMIUM || 'chromium', headless: true, args,
    viewport: { width: 1280, height: 720 }, hasTouch: true, isMobile: false,
  });
  const sim = { process: null, out: '' };
  const consoleLines = [];
  try {
    const page = context.pages()[0] || await context.newPage();
    page.on('console', (m) => consoleLines.push(m.text()));
    page.on('pageerror', (e) => consoleLines.push('page error: ' + e.message));
    const count = (re) => consoleLines.filter((l) => re.test(l)).length;
    // A call into the page, failing the test with what it was for when the page never answers.
    const inPage = (what, promise, ms = 15000) => bounded(promise, ms, what).catch((e) => fail(e.message));
    const texts = () => page.evaluate(() => {
      const p = Module._vz_web_shown_texts();
      const s = UTF8ToString(p);
      Module._free(p);
      return s;
    });
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) => inPage(`sending a ${type}`, cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points }));
    const tap = async (x, y) => { await touch('touchStart', [{ x, y, id: 1 }]); await sleep(60); await touch('touchEnd', []); };

    // ---- the menu --------------------------------------------------------------------------------
    await inPage('loading the page', page.goto(`http://127.0.0.1:${service.ws}/`), 60000);
    await until('the menu', () => page.evaluate(() => window.vzMarks && window.vzMarks.menu !== undefined));
    figures.menuMs = await inPage('reading the menu mark', page.evaluate(() => window.vzMarks.menu));
    await until('the lobby', () => count(/Joined lobby/) >= 1, 15000);
    await sleep(500);
    const menuShot = path.join(outDir, 'web-menu.png');
    await inPage('taking the menu screenshot', page.screenshot({ path: menuShot }), 30000);
    try {
      execFileSync(checkBin, [menuShot, '240', '35', '1040', '125', '7'], { stdio: 'inherit' });
    } catch (e) { fail('the menu screenshot shows no drawn title'); }
    log(`menu drawn after ${Math.round(figures.menuMs)} ms, in the lobby (${menuShot})`);

    // ---- the service restarts; the menu reconnects ----------------------------------------------
    const udp = service.udp, ws = service.ws;
    await stopService(service);
    await until('the menu to notice the service is gone', async () => /cannot reach|connect|lost/i.test(await texts()), 15000);
    service = startService(udp, ws);
    await until('the room service again', () => service.udp && service.ws, 10000);
    await until('the menu to reconnect', () => count(/Joined lobby/) >= 2, 30000);
    log('the service restarted and the menu joined its lobby again');

    // ---- a match with a native device ------------------------------------------------------------
    sim.process = spawn(simBin, ['--join', String(udp), '--seconds', String(kPlaySeconds), '--seed', '7'],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, VEDIVOZ_CACHE_DIR: path.join(outDir, 'nav-cache') } });
    sim.process.stdout.on('data', (d) => { sim.out += d; });
    sim.process.stderr.on('data', (d) => { sim.out += d; });
    const simExit = new Promise((r) => sim.process.once('exit', (code) => r(code)));
    await until('the native device to look for a partner', () => /random partner/.test(sim.out), 30000);
    // From here a bot plays the page, through the page's touch screen as a person would: it
    // taps "random partner", walks on the stick, looks on the pad, takes pickups, chats.
    const botted = await inPage('handing the page to a bot', page.evaluate(() => {
      const name = 'cautious', n = lengthBytesUTF8(name) + 1, p = Module._malloc(n);
      stringToUTF8(name, p, n);
      const ok = Module._vz_web_play_as_bot(p, 7);
      Module._free(p);
      return ok;
    }));
    if (!botted) fail('the page refused to hand its player to a bot');
    await until('the bot to tap "random partner"', () => count(/^bot .*: menu random partner/) >= 1, 15000);
    const pressed = Date.now();
    await until('the browser to load "Game"', () => page.evaluate(() => window.vzMarks.game !== undefined), 60000);
    figures.gameMs = Date.now() - pressed;
    await until('the two players to meet in the forest', () => /partner in the forest/.test(sim.out), 30000);
    log(`in the match: "Game" shown ${figures.gameMs} ms after the bot's tap`);

    // The bot plays on; halfway through, a frame of the match is kept.
    await sleep((kPlaySeconds / 2) * 1000);
    const shot = path.join(outDir, 'web-match.png');
    await inPage('taking the match screenshot', page.screenshot({ path: shot }), 30000);
    log(`a frame of the match: ${shot}`);
    await sleep((kPlaySeconds / 2 - 5) * 1000);
    // The browser's frame time while playing: the page's own frame callbacks over 3 s.
    const frames = await inPage('timing its frames', page.evaluate(() => new Promise((resolve) => {
      const times = [];
      const end = performance.now() + 3000;
      const tick = (t) => { times.push(t); if (t < end) requestAnimationFrame(tick); else resolve(times); };
      requestAnimationFrame(tick);
    })), 20000);
    const gaps = frames.slice(1).map((t, i) => t - frames[i]).sort((x, y) => x - y);
    figures.frameMs = { min: gaps[0], median: gaps[gaps.length >> 1], max: gaps[gaps.length - 1], frames: gaps.length };
    // The drawn match is a picture, not a blank or a single clear colour.
    const colours = await inPage('counting the match frame\'s colours', page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 160; c.height = 90;
      const g = c.getContext('2d');
      g.drawImage(document.getElementById('canvas'), 0, 0, 160, 90);
      const d = g.getImageData(0, 0, 160, 90).data, seen = new Set();
      for (let i = 0; i < d.length; i += 4) seen.add((d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | (d[i + 2] >> 3));
      return seen.size;
    }));
    if (colours < 16) fail(`the match frame has only ${colours} colours`);
    const shown = await inPage('reading its shown texts', texts());
    if (!/hello from the desktop/.test(shown)) fail('the browser never showed the native player\'s chat line');
    const code = await Promise.race([simExit, sleep(20000).then(() => 'still running')]);
    // What the bot said on the page, as the native device showed it.
    const said = consoleLines.map((l) => /^bot [0-9.]+ s: chat (.+)$/.exec(l)).filter(Boolean).map((m) => m[1]);
    if (!said.length) fail('the bot on the page never chatted');
    if (!said.some((line) => shown.includes(line))) fail(`the page never showed its own bot's chat line (${JSON.stringify(said)}); it shows:\n${shown}`);
    if (!said.some((line) => sim.out.split('\n').some((l) => /chat: /.test(l) && l.endsWith(': ' + line))))
      fail(`the native device never showed the browser player's chat line (${JSON.stringify(said)})`);
    if (code !== 0) fail(`the native device did not play ${kPlaySeconds} s with the browser (exit ${code}):\n${sim.out}`);
    const walked = /the partner walked ([0-9.]+) m/.exec(sim.out);
    if (!walked || Number(walked[1]) < 2) fail(`the browser's bot did not walk on its stick (${walked ? walked[1] : '?'} m)`);
    figures.botDeeds = consoleLines.filter((l) => /^bot [0-9.]+ s: /.test(l)).length;
    figures.walkedMetres = Number(walked[1]);
    log(`played ${kPlaySeconds} s together; chat went both ways; the match frame has ${colours} colours`);
    console.log('web test figures: ' + JSON.stringify(figures));
  } catch (e) {
    if (!process.exitCode) { console.error('web test FAILED: ' + e.message); process.exitCode = 1; }
    console.error('page console:\n' + consoleLines.slice(-40).join('\n'));
    if (sim.out) console.error('native device:\n' + sim.out);
    console.error('room service:\n' + service.out.slice(-3000));
  } finally {
    if (sim.process && sim.process.exitCode === null) sim.process.kill('SIGTERM');
    // A hung renderer may keep the browser from closing; the test ends all the same.
    const closed = await bounded(context.close(), 20000, 'closing the browser').then(() => true,
      (e) => { console.error(e.message); return false; });
    await stopService(service);
    fs.rmSync(profile, { recursive: true, force: true });
    log(process.exitCode ? 'failed' : 'passed');
    // Exiting ends the browser that would not close (the driver kills what it launched).
    if (!closed) process.exit(process.exitCode || 1);
  }
})();
