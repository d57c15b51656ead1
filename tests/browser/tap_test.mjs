// Clicks on qtfb-sim's browser view land as taps at the right framebuffer
// coordinates, and the page redraws after the client's update. Drives
// Debian's chromium through playwright-core; talks only to 127.0.0.1.
//
// Environment: QTFB_SIM (the qtfb-sim binary), QTFB_PROBE (the test client).
// Uses the fixed display socket: run it under the qtfb_socket lock.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const sim = process.env.QTFB_SIM;
const probe = process.env.QTFB_PROBE;
if (!sim || !probe) {
  console.error("QTFB_SIM and QTFB_PROBE must name the built binaries");
  process.exit(2);
}

const dir = mkdtempSync(path.join(tmpdir(), "qtfb-browser-"));
const ctl = path.join(dir, "ctl");
const children = [];
let browser;
let passed = 0;
let failed = 0;

function check(ok, what) {
  if (ok) {
    passed++;
  } else {
    failed++;
    console.error(`FAIL: ${what}`);
  }
}

async function cleanUp() {
  if (browser) await browser.close().catch(() => {});
  for (const c of children) if (c.exitCode === null) c.kill("SIGTERM");
  rmSync(dir, { recursive: true, force: true });
}

// Nothing here may hang the test run.
const deadline = setTimeout(async () => {
  console.error("FAIL: the browser test took longer than 120 s");
  await cleanUp();
  process.exit(1);
}, 120000);

async function waitFor(cond, ms, what) {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Lines of a child's standard output, one at a time.
function lineReader(stream) {
  const waiting = [];
  const lines = [];
  createInterface({ input: stream }).on("line", (l) => {
    if (waiting.length) waiting.shift()(l);
    else lines.push(l);
  });
  return (ms = 10000) =>
    lines.length
      ? Promise.resolve(lines.shift())
      : new Promise((resolve, reject) => {
          const t = setTimeout(() => reject(new Error("no line from the client")), ms);
          waiting.push((l) => { clearTimeout(t); resolve(l); });
        });
}

try {
  const server = spawn(sim, ["serve", "--control", ctl, "--http", "127.0.0.1:0"],
                       { stdio: ["ignore", "inherit", "inherit"] });
  children.push(server);
  await waitFor(() => existsSync(ctl), 10000, "qtfb-sim to start");
  const address = JSON.parse(execFileSync(sim, ["ctl", ctl, "stats"])).http;
  check(/^127\.0\.0\.1:\d+$/.test(address), `the page is served on loopback (${address})`);

  const client = spawn(probe, [], { stdio: ["ignore", "pipe", "inherit"] });
  children.push(client);
  const nextLine = lineReader(client.stdout);
  check((await nextLine()) === "ready", "the client connected and drew its first frame");

  browser = await chromium.launchPersistentContext(path.join(dir, "profile"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 800, height: 900 },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
           "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--disable-quic"],
  });
  const page = browser.pages()[0] ?? (await browser.newPage());
  await page.goto(`http://${address}/`);
  const screen = page.locator("#screen");
  await page.waitForFunction(() => {
    const img = document.getElementById("screen");
    return img.naturalWidth === 1620 && Number(img.dataset.updates) >= 1;
  }, null, { timeout: 20000 });

  const box = await screen.boundingBox();
  check(box.height <= 900 && box.width < 1620, `the screen is scaled to fit (${box.width}x${box.height})`);
  check(Math.abs(box.width / box.height - 1620 / 2160) < 0.01, "the aspect ratio is kept");

  // Corners, the centre and an odd spot; each click aims at the middle of
  // the framebuffer pixel it means.
  const targets = [[810, 1080], [0, 0], [1619, 2159], [37, 1501], [1234, 5]];
  for (const [x, y] of targets) {
    const before = Number(await screen.getAttribute("data-updates"));
    await page.mouse.click(box.x + (x + 0.5) * box.width / 1620,
                           box.y + (y + 0.5) * box.height / 2160);
    const press = await nextLine();
    const release = await nextLine();
    check(press === `16 ${x} ${y}`, `press at ${x},${y} (got "${press}")`);
    check(release === `17 ${x} ${y}`, `release at ${x},${y} (got "${release}")`);
    // The client answers with a partial update; the page must show it.
    await page.waitForFunction(
      (n) => Number(document.getElementById("screen").dataset.updates) > n, before,
      { timeout: 10000 });
    passed++;
  }

  const png = path.join(dir, "shot.png");
  execFileSync(sim, ["ctl", ctl, "shot", png]);
  check(existsSync(png), "a shot can be taken after the clicks");
  if (process.env.QTFB_BROWSER_SCREENSHOT) {
    await page.screenshot({ path: process.env.QTFB_BROWSER_SCREENSHOT });
  }

  execFileSync(sim, ["ctl", ctl, "terminate"]);
  await waitFor(() => client.exitCode !== null, 10000, "the client to end");
  check(client.exitCode === 0, "the client ended cleanly on terminate");
  execFileSync(sim, ["ctl", ctl, "quit"]);
  await waitFor(() => server.exitCode !== null, 10000, "qtfb-sim to stop");
  check(server.exitCode === 0, "qtfb-sim stopped cleanly");
  check(!existsSync("/tmp/qtfb.sock"), "the display socket is removed");
} catch (e) {
  failed++;
  console.error(`FAIL: ${e.stack || e}`);
}

clearTimeout(deadline);
await cleanUp();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
