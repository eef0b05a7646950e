// Starts the system's Chromium through playwright-core, headless, in a new
// empty profile; the sandbox stays on unless we run as root.
import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync, accessSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, delimiter } from 'node:path';

export function findChromium() {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {}
    }
  }
  return null;
}

export async function launchBrowser() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('chromium is not on PATH');
  const profile = mkdtempSync(join(tmpdir(), 'tandri-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 430, height: 860 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens the page in a fresh browser, runs the checks and throws once with
// every failed check and page error.
export async function checkPage(url, body) {
  const browser = await launchBrowser();
  const failures = [];
  const check = (condition, message) => condition || failures.push(message);
  try {
    const page = await browser.context.newPage();
    page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
    page.setDefaultTimeout(15000);
    await page.goto(url);
    await body(page, check);
  } finally {
    await browser.close();
  }
  if (failures.length) throw new Error(failures.join('; '));
}

// Prints the page's errors and dismisses any dialog it opens; the answer
// tells whether a script of the page opened one.
export function watchPage(page) {
  const watched = { scripted: false };
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  page.on('console', (message) => { if (message.type() === 'error') console.error(`console: ${message.text()}`); });
  page.on('dialog', async (dialog) => { watched.scripted = true; await dialog.dismiss(); });
  return watched;
}
