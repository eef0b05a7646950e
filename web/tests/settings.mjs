// node settings.mjs URL PHOTO SCREENSHOTS
// Walks Alice's Us tab in a real page: dumps its page for a first look.
import { checkPage } from './browser.mjs';
import { writeFileSync } from 'node:fs';

const [url, photo, screenshots] = process.argv.slice(2);
await checkPage(url, async (page, check) => {
  await page.locator('[data-ax="settings-list"]').waitFor();
  await page.waitForTimeout(500);
  writeFileSync(`${screenshots}/settings-dump.html`, await page.content());
  await page.screenshot({ path: `${screenshots}/settings-first.png`, fullPage: true });
});
