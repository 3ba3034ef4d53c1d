// The browser build in headless Chromium with a phone's screen and touch: the page serves from
// build-web/, each check opens it with runner flags in the address and reads the game's console
// lines (the trace with --trace -, the dump with --dump -).
//   node web/tests/run.mjs [name-filter]       VEZU_NATIVE=build/vezu for the trace comparison
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const out = process.env.VEZU_WEB_DIR || join(root, 'build-web');
const native = process.env.VEZU_NATIVE || join(root, 'build/vezu');
// A 390x844 phone turned on its side, as the page asks on the first tap: the game is laid out for
// landscape.
const phone = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const chromiumArgs = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--autoplay-policy=no-user-gesture-required'];

function browserPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  for (const name of ['chromium', 'chromium-browser', 'google-chrome'])
    try { return execFileSync('which', [name]).toString().trim(); } catch { /* next */ }
  throw new Error('no chromium found (install it with scripts/install-web-deps.sh)');
}

// The page's own server, on a free port of 127.0.0.1.
async function serve() {
  const server = spawn('python3', [join(root, 'web/serve.py'), '--dir', out, '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((ok, fail) => {
    server.stdout.on('data', (d) => { const m = /:(\d+)\//.exec(String(d)); if (m) ok(Number(m[1])); });
    server.on('exit', () => fail(new Error('web/serve.py ended')));
  });
  return { url: `http://127.0.0.1:${port}/index.html`, stop: () => server.kill() };
}

// A page with its console lines kept; `files` are written into the game's file system first.
async function open(browser, base, args, { files = {}, context = null } = {}) {
  const ctx = context || await browser.newContext(phone);
  const page = await ctx.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
  await page.addInitScript((f) => { window.vezuFiles = f; }, files);
  const started = Date.now();
  await page.goto(base + (args ? '?args=' + encodeURIComponent(args) : ''));
  return { page, lines, ctx, started, close: async () => { if (!context) await ctx.close(); else await page.close(); } };
}

async function until(what, test, seconds = 60) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const traceOf = (lines) => lines.filter((l) => l.startsWith('{"f":'));

// The dump is the console's lines from a lone "{" to the closing "}".
function dumpOf(lines) {
  const start = lines.lastIndexOf('{');
  const end = lines.lastIndexOf('}');
  if (start < 0 || end < start) return null;
  return JSON.parse(lines.slice(start, end + 1).join('\n'));
}

// A rect from the dump is in canvas pixels with y upwards; a tap is in CSS pixels from the top.
function centre(dump, obj, canvas, ratio) {
  const o = dump.objects.find((x) => x.obj === obj);
  if (!o || !o.rect) throw new Error(`${obj} has no rect in the dump`);
  const [x, y, w, h] = o.rect;
  return { x: (x + w / 2) / ratio, y: (canvas.height - (y + h / 2)) / ratio };
}

async function canvasInfo(page) {
  return page.evaluate(() => ({ width: document.getElementById('canvas').width,
    height: document.getElementById('canvas').height, ratio: window.devicePixelRatio }));
}

// Tolerant measures of a screenshot, worked out in the page: mean luminance, its spread, and the
// share of near-white pixels (texts, lit buttons).
async function pictureMeasures(page) {
  const png = (await page.screenshot()).toString('base64');
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let sum = 0, sq = 0, bright = 0;
    const n = d.length / 4;
    for (let i = 0; i < d.length; i += 4) {
      const l = 0.2126 * d[i] + 0.7152 * d[i + 1] + 0.0722 * d[i + 2];
      sum += l; sq += l * l; if (l > 200) bright++;
    }
    const mean = sum / n;
    return { mean, spread: Math.sqrt(Math.max(0, sq / n - mean * mean)), bright: bright / n };
  }, png);
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('the title appears, drawn, at the page size and a capped pixel ratio', async (b, base) => {
  const p = await open(b, base, '--trace -');
  await until('five seconds of frames, the title faded in', () => p.page.evaluate(() => (window.Module.vezuFrames || 0) >= 300), 120);
  const scene = traceOf(p.lines).map((l) => JSON.parse(l)).find((e) => e.ev === 'scene');
  if (!scene || scene.index !== 0) throw new Error('the first scene is ' + JSON.stringify(scene));
  const c = await canvasInfo(p.page);
  if (c.ratio !== 2 || c.width !== 1688 || c.height !== 780)
    throw new Error('canvas ' + JSON.stringify(c) + ', expected 1688x780 at ratio 2 on a 3x phone');
  const m = await pictureMeasures(p.page);
  // Not blank, not washed out: a dark scene with bright texts on it.
  if (!(m.mean > 8 && m.mean < 160 && m.spread > 12 && m.bright > 0.002 && m.bright < 0.4))
    throw new Error('the picture does not look like the title: ' + JSON.stringify(m));
  await p.page.screenshot({ path: join(out, 'web-title.png') });
  await p.close();
});

test('without WebGL2 the page says so in one line', async (b, base) => {
  const ctx = await b.newContext(phone);
  await ctx.addInitScript(() => {
    const real = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return kind === 'webgl2' ? null : real.call(this, kind, ...rest);
    };
  });
  const page = await ctx.newPage();
  await page.goto(base);
  const text = await page.textContent('#note');
  if (!/WebGL2/.test(text)) throw new Error('the page shows: ' + text);
  await ctx.close();
});

test('the same flags and script give the native headless trace, line for line', async (b, base) => {
  const script = JSON.stringify({ steps: [
    { at: 4.5, click: 'UI/Panels/Title/btn_Level1' },
    { at: 8.0, axis: 'Vertical', value: 1.0 },
    { at: 9.0, axis: 'Vertical', value: 0.0 },
  ] });
  // The canvas's size is the page's; the native run is given the same.
  const flags = '--seed 7 --script /tmp/web-script.json --frames 600 --trace - --store :memory:';
  const dir = mkdtempSync(join(tmpdir(), 'vezu-web-'));
  writeFileSync(join(dir, 'web-script.json'), script);
  const nat = execFileSync(native, ['--headless', '--width', '844', '--height', '390', ...flags.replace('/tmp/web-script.json',
    join(dir, 'web-script.json')).split(' ')], { maxBuffer: 1 << 28 }).toString();
  rmSync(dir, { recursive: true });
  // At device scale 1: the software rasteriser is what limits the frame rate, not the game.
  const ctx = await b.newContext({ ...phone, deviceScaleFactor: 1 });
  const p = await open(b, base, flags, { files: { '/tmp/web-script.json': script }, context: ctx });
  // The page says when the run has ended and its trace is whole.
  await until('the run to end', () => p.page.evaluate(() => window.Module.vezuEnded === true), 300);
  const web = traceOf(p.lines);
  const want = nat.split('\n').filter((l) => l.startsWith('{"f":'));
  if (want.length < 50) throw new Error('the native trace is too short to compare: ' + want.length);
  for (let i = 0; i < Math.max(web.length, want.length); i++)
    if (web[i] !== want[i])
      throw new Error(`line ${i + 1} differs:\n  native: ${want[i]}\n  web:    ${web[i]}`);
  await p.close();
  await ctx.close();
});

test('progress survives a reload of the page', async (b, base) => {
  const ctx = await b.newContext(phone);
  // The first visit stores a high score; the reload must read it back from IndexedDB.
  const first = await open(b, base, '--pref scr=4321 --frames 30 --dump -', { context: ctx });
  await until('the first dump', () => dumpOf(first.lines));
  await until('the store copied to IndexedDB', () => first.page.evaluate(() => (window.Module.vezuSaved || 0) > 0), 20);
  if (dumpOf(first.lines).store.scr !== 4321) throw new Error('the first visit did not store the score');
  await first.close();
  const again = await open(b, base, '--frames 30 --dump -', { context: ctx });
  await until('the second dump', () => dumpOf(again.lines));
  const store = dumpOf(again.lines).store;
  if (store.scr !== 4321) throw new Error('the reload lost the stored values: ' + JSON.stringify(store));
  await again.close();
  // A fresh profile has nothing: the value came from this one's IndexedDB, not from the build.
  const fresh = await open(b, base, '--frames 30 --dump -');
  await until('a fresh dump', () => dumpOf(fresh.lines));
  if ('scr' in dumpOf(fresh.lines).store) throw new Error('a fresh profile has a stored score');
  await fresh.close();
  await ctx.close();
});

test("the title's music is heard", async (b, base) => {
  const p = await open(b, base, '--trace -');
  await until('the audio node', () => p.page.evaluate(() => !!(window.Module && window.Module.SDL2 &&
    window.Module.SDL2.audio && window.Module.SDL2.audio.scriptProcessorNode)), 60);
  const level = await p.page.evaluate(async () => {
    const a = window.Module.SDL2;
    await a.audioContext.resume();
    const an = a.audioContext.createAnalyser();
    an.fftSize = 2048;
    a.audio.scriptProcessorNode.connect(an);
    const buf = new Float32Array(an.fftSize);
    let peak = 0;
    for (let k = 0; k < 30; k++) {
      await new Promise((r) => setTimeout(r, 100));
      an.getFloatTimeDomainData(buf);
      let s = 0; for (const v of buf) s += v * v;
      peak = Math.max(peak, Math.sqrt(s / buf.length));
    }
    return { rms: peak, state: a.audioContext.state };
  });
  if (!(level.rms > 0.005)) throw new Error('silence: ' + JSON.stringify(level));
  await p.close();
});

test('a tap on Level 1 loads it; taps on a difficulty and on the instructions start the fight', async (b, base) => {
  // Where the buttons are on this screen, from dumps at the same size.
  const title = await open(b, base, '--frames 30 --dump -');
  await until('the first frame', () => title.page.evaluate(() => (window.Module.vezuFrames || 0) >= 1));
  const c = await canvasInfo(title.page);
  await until('the title dump', () => dumpOf(title.lines));
  const level1 = centre(dumpOf(title.lines), 'UI/Panels/Title/btn_Level1', c, c.ratio);
  await title.close();
  const fight = await open(b, base, '--scene 1 --frames 30 --dump -');
  await until('the level dump', () => dumpOf(fight.lines));
  const d1 = dumpOf(fight.lines);
  const [normal, gotIt] = ['UI/Panels/Difficulty/btn_Normal', 'UI/Panels/Controls/Instructions/btn_GotIt']
    .map((o) => centre(d1, o, c, c.ratio));
  await fight.close();

  const p = await open(b, base, '--trace - --store :memory:');
  const events = () => traceOf(p.lines).map((l) => JSON.parse(l));
  const after = (k, test) => events().slice(k).some(test);
  await until('the title', () => after(0, (e) => e.ev === 'clip' && e.obj === 'UI/Panels/Title' &&
    e.clip === 'ani_pnl_fade_on'), 120);
  await p.page.waitForTimeout(1500);
  await p.page.touchscreen.tap(level1.x, level1.y);
  await until('scene 1', () => after(0, (e) => e.ev === 'scene' && e.index === 1), 30);
  // The difficulty is asked once the intro is over.
  await until('the difficulty asked', () => after(0, (e) => e.ev === 'group' && e.obj === 'UI/Panels/Difficulty' &&
    e.opacity === 1), 240);
  let k = events().length;
  await p.page.touchscreen.tap(normal.x, normal.y);
  await until('the difficulty taken', () => after(k, (e) => e.ev === 'group' && e.obj === 'UI/Panels/Difficulty' &&
    e.opacity === 0), 15);
  // A first game shows how to play; its button lets the fight start.
  k = events().length;
  await p.page.waitForTimeout(1000);
  await p.page.touchscreen.tap(gotIt.x, gotIt.y);
  await until('the instructions closed', () => after(k, (e) => e.ev === 'active' &&
    e.obj === 'UI/Panels/Controls/Instructions' && e.on === false), 15);
  await p.close();
});

test('the back gesture pauses a level outside game time and resumes it; options stay in the page', async (b, base) => {
  const p = await open(b, base, '--scene 1 --pref rpl=1 --pref inst=1 --store :memory: --trace -');
  const lastFrame = () => { const t = traceOf(p.lines); return t.length ? JSON.parse(t[t.length - 1]).f : -1; };
  await until('a second of frames', () => lastFrame() >= 60, 60);
  await p.page.evaluate(() => history.back());
  // Paused: pictures go on, game frames do not.
  await p.page.waitForTimeout(500);
  const held = lastFrame();
  const shown = await p.page.evaluate(() => window.Module.vezuFrames);
  await p.page.waitForTimeout(1500);
  if (lastFrame() !== held) throw new Error(`frames ran while paused: ${held} then ${lastFrame()}`);
  if ((await p.page.evaluate(() => window.Module.vezuFrames)) <= shown) throw new Error('the page stopped drawing');
  if (await p.page.evaluate(() => window.localStorage.getItem('vezu.options')) !== null)
    throw new Error('options were written without a change');
  await p.page.evaluate(() => history.back());
  await until('frames again', () => lastFrame() > held + 30, 30);
  await p.close();
});

test('a tap on Jab lands a blow and a finger on the stick walks her', async (b, base) => {
  // A later game: the first-run key is set, so no instructions stand between the pick and the fight.
  const flags = '--scene 1 --pref inst=1 --store :memory:';
  const shown = await open(b, base, flags + ' --frames 30 --dump -');
  await until('the first frame', () => shown.page.evaluate(() => (window.Module.vezuFrames || 0) >= 1));
  const c = await canvasInfo(shown.page);
  await until('the level dump', () => dumpOf(shown.lines));
  const d = dumpOf(shown.lines);
  const [normal, jab, stick] = ['UI/Panels/Difficulty/btn_Normal', 'UI/Panels/Controls/btn_AttackLight',
    'UI/Panels/Controls/Stick'].map((o) => centre(d, o, c, c.ratio));
  const reach = d.objects.find((x) => x.obj === 'UI/Panels/Controls/Stick').rect[3] / c.ratio / 2;
  await shown.close();

  const p = await open(b, base, flags + ' --trace -');
  const events = () => traceOf(p.lines).map((l) => JSON.parse(l));
  const after = (k, test) => events().slice(k).some(test);
  await until('the difficulty asked', () => after(0, (e) => e.ev === 'group' && e.obj === 'UI/Panels/Difficulty' &&
    e.opacity === 1), 240);
  await p.page.touchscreen.tap(normal.x, normal.y);
  await until('the difficulty taken', () => after(0, (e) => e.ev === 'group' && e.obj === 'UI/Panels/Difficulty' &&
    e.opacity === 0), 15);
  await p.page.waitForTimeout(1000);

  let k = events().length;
  await p.page.touchscreen.tap(jab.x, jab.y);
  await until('a light blow', () => after(k, (e) => e.ev === 'state' && e.obj === 'Vezu' &&
    e.state === 'Attack_Light'), 15);
  await until('the blow back at rest', () => after(k, (e) => e.ev === 'state' && e.obj === 'Vezu' &&
    e.state === 'Idle'), 60);

  // One finger on the stick, pushed up most of its reach and held there: she walks; let go, she stops.
  const cdp = await p.ctx.newCDPSession(p.page);
  const finger = (type, y) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: type === 'touchEnd' ? [] : [{ x: stick.x, y, id: 1 }] });
  k = events().length;
  await finger('touchStart', stick.y);
  for (let i = 1; i <= 5; i++) {
    await finger('touchMove', stick.y - reach * 0.8 * i / 5);
    await p.page.waitForTimeout(50);
  }
  await until('her walk', () => after(k, (e) => e.ev === 'clip' && e.obj === 'Vezu' && e.clip === 'pose_vezu_walk'), 15);
  k = events().length;
  await finger('touchEnd');
  await until('her stop', () => after(k, (e) => e.ev === 'clip' && e.obj === 'Vezu' && e.clip !== 'pose_vezu_walk'), 15);
  await p.close();
});

test('the page hands the game its pixel density and safe area; held upright it asks to be turned', async (b, base) => {
  const ctx = await b.newContext(phone);
  const page = await ctx.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  // A notch at each side and a home bar, where this Chromium can pretend to have them.
  let css = { left: 0, top: 0, right: 0, bottom: 0 };
  try {
    const cdp = await ctx.newCDPSession(page);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { left: 44, top: 0, right: 44, bottom: 21 } });
    css = { left: 44, top: 0, right: 44, bottom: 21 };
  } catch { /* no such override here: no insets, and the layout is the whole screen's */ }
  await page.goto(base + '?args=' + encodeURIComponent('--scene 1 --pref inst=1 --store :memory: --frames 120 --dump -'));
  await until('the first frame', () => page.evaluate(() => (window.Module.vezuFrames || 0) >= 1));
  const shape = await page.evaluate(() => window.vezuScreenShape());
  const c = await canvasInfo(page);
  await until('the level dump', () => dumpOf(lines));
  const want = [c.ratio * 96, css.left * c.ratio, css.top * c.ratio, css.right * c.ratio, css.bottom * c.ratio];
  if (shape.some((v, k) => Math.abs(v - want[k]) > 0.5))
    throw new Error('the page tells ' + JSON.stringify(shape) + ', expected ' + JSON.stringify(want));
  // The heroine's portrait keeps its place from the top left corner of the safe area.
  const portrait = dumpOf(lines).objects.find((x) => x.obj === 'UI/Portraits/Vezu').rect;
  const x = want[1] + 120 * c.height / 1080;
  if (Math.abs(portrait[0] - x) > 1) throw new Error(`the portrait starts at ${portrait[0]}, expected ${x}`);
  await ctx.close();

  const up = await open(b, base, '--trace -', { context: await b.newContext({ ...phone, viewport: { width: 390, height: 844 } }) });
  await until('five seconds of frames', () => up.page.evaluate(() => (window.Module.vezuFrames || 0) >= 300), 120);
  const m = await pictureMeasures(up.page);
  // The notice alone: dark all over but for its white words.
  if (!(m.mean < 30 && m.bright > 0.002 && m.bright < 0.1))
    throw new Error('the picture does not look like the turn notice: ' + JSON.stringify(m));
  await up.page.screenshot({ path: join(out, 'web-upright.png') });
  await up.ctx.close();
});

const filter = process.argv[2] || '';
const browser = await chromium.launch({ executablePath: browserPath(), args: chromiumArgs });
const server = await serve();
let failed = 0;
for (const t of tests.filter((x) => x.name.includes(filter))) {
  const start = Date.now();
  try {
    await t.fn(browser, server.url);
    console.log(`ok   ${t.name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${t.name}: ${e.message}`);
  }
}
await browser.close();
server.stop();
process.exit(failed ? 1 : 0);
