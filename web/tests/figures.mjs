// The browser build's figures for docs/web.md: file sizes, the time to the first drawn title frame,
// and frames per second in headless Chromium (software WebGL) beside the native window (xvfb) at
// the same size, measured one after the other on the same machine.
//   node web/tests/figures.mjs [--shots DIR]    (needs build-web/ and build/vezu)
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const out = join(root, 'build-web');
const shots = process.argv.includes('--shots') ? process.argv[process.argv.indexOf('--shots') + 1] : null;
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';

for (const f of ['vezu.wasm', 'vezu.data', 'vezu.js']) {
  const raw = readFileSync(join(out, f));
  console.log(`${f}: ${mb(raw.length)} raw, ${mb(gzipSync(raw, { level: 9 }).length)} gzip -9`);
}

const server = spawn('python3', [join(root, 'web/serve.py'), '--dir', out, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const port = await new Promise((ok) => server.stdout.on('data', (d) => { const m = /:(\d+)\//.exec(String(d)); if (m) ok(m[1]); }));
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium',
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'] });

const runs = [
  { name: 'title', args: '--store :memory:', wait: 4 },
  { name: 'wave fight', args: '--store :memory: --scene 1 --pref rpl=1 --autoplay', wait: 8 },
  { name: 'boss fight', args: '--store :memory: --scene 3 --pref rpl=2 --autoplay', wait: 10 },
];

async function web(run, scale) {
  const ctx = await browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: scale, hasTouch: true, isMobile: true });
  const page = await ctx.newPage();
  // dpr=3 lets a 3x phone draw all of its pixels, to measure what the cap saves.
  await page.goto(`http://127.0.0.1:${port}/index.html?dpr=3&args=` + encodeURIComponent(run.args));
  await page.waitForFunction(() => (window.Module.vezuFrames || 0) > 0, null, { timeout: 60000 });
  const first = await page.evaluate(() => window.Module.vezuFirstFrame);
  await page.waitForTimeout(run.wait * 1000);
  const a = await page.evaluate(() => [window.Module.vezuFrames, performance.now()]);
  await page.waitForTimeout(4000);
  const b = await page.evaluate(() => [window.Module.vezuFrames, performance.now()]);
  if (shots && scale === 3) await page.screenshot({ path: join(shots, `web-${run.name.replace(' ', '-')}.png`) });
  await ctx.close();
  return { fps: ((b[0] - a[0]) * 1000) / (b[1] - a[1]), first };
}

function native(run) {
  const seconds = run.wait + 4;
  const text = execFileSync('xvfb-run', ['-a', join(root, 'build/vezu'), '--width', '844', '--height', '390',
    ...run.args.split(' '), '--seconds', String(seconds)], { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' } }).toString();
  return text;
}

for (const run of runs) {
  const one = await web(run, 1);
  const three = await web(run, 3);
  const t0 = Date.now();
  const frames = /ran (\d+) frames/.exec(native(run) + '') || [];
  const wall = (Date.now() - t0) / 1000;
  console.log(`${run.name}: web ${one.fps.toFixed(1)} fps at 844x390 (dpr 1), ${three.fps.toFixed(1)} fps at 2532x1170 (dpr 3);` +
    ` first frame ${one.first.toFixed(0)} ms after navigation; native window ${frames[1] ? (frames[1] / wall).toFixed(1) : '?'} fps (frames over wall time, start included)`);
}
await browser.close();
server.kill();
