// Loads the page from a loopback address in Debian's headless Chromium and
// prints, as one JSON line, what ran and which policy violations the page
// saw: first as served, then after an inline event handler is injected.
//
//   node check_page.mjs <url> <fresh user data folder>

import { chromium } from "playwright-core";

const [url, userDataDir] = process.argv.slice(2);
const context = await chromium.launchPersistentContext(userDataDir, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (event) => {
      window.__violations.push({ directive: event.effectiveDirective, blocked: event.blockedURI, sample: event.sample });
    });
  });
  const response = await page.goto(url, { waitUntil: "load", timeout: 30000 });
  await page.waitForFunction(() => document.getElementById("root")?.dataset.ready, null, { timeout: 30000 });
  const loaded = await page.evaluate(() => ({
    themeApplied: window.__themeApplied === true,
    theme: document.documentElement.dataset.theme ?? null,
    ready: document.getElementById("root").dataset.ready,
    wasm: document.getElementById("root").dataset.wasm ?? null,
    editor: document.querySelector(".editor")?.textContent ?? null,
    violations: window.__violations.slice(),
  }));
  await page.evaluate(() => {
    const button = document.createElement("button");
    button.setAttribute("onclick", "window.__handlerRan = true");
    document.body.appendChild(button);
    button.click();
  });
  await page.waitForFunction(() => window.__violations.length > 0, null, { timeout: 10000 }).catch(() => {});
  const injected = await page.evaluate(() => ({
    handlerRan: window.__handlerRan === true,
    violations: window.__violations.slice(),
  }));
  console.log(JSON.stringify({ status: response.status(), policy: response.headers()["content-security-policy"] ?? null, loaded, injected }));
} finally {
  await context.close();
}
