// node stopped.mjs URL LANGUAGE SCREENSHOT_DIR
// A page left open after its host stopped: the first tap after the stop
// brings up one banner in the page's language over everything, and later
// taps and keys send nothing and bring up no other message.
import { launchBrowser } from './browser.mjs';
import { existsSync, writeFileSync } from 'node:fs';

const [url, language, screenshots] = process.argv.slice(2);
const chinese = language === 'chinese';
const expected = chinese ? 'Tandri 未在运行。请重新启动后刷新此页面。' : 'Tandri is not running. Start it again, then reload this page.';

function check(condition, message) {
  if (!condition) throw new Error(message);
}

const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.setDefaultTimeout(15000);
  await page.goto(url);
  const count = page.locator('[data-ax="count"]');
  await page.locator('[data-ax="tap"]').click();
  await count.filter({ hasText: 'taps 1' }).waitFor();
  await page.locator('input[data-input]').click();

  // The test stops the host once it sees this file, and removes it when the host is gone.
  const stopFile = `${screenshots}/stopped-${language}.ask`;
  writeFileSync(stopFile, 'stop');
  for (let tries = 0; existsSync(stopFile); ++tries) {
    check(tries < 300, 'the host was not stopped');
    await page.waitForTimeout(50);
  }

  const posts = [];
  page.on('request', (request) => { if (request.method() === 'POST') posts.push(request.url()); });
  // The page may have found the host gone before this tap: the cover then takes it.
  await page.locator('[data-ax="tap"]').click({ force: true });
  const banner = page.locator('#stopped .stopped-banner');
  await banner.waitFor();
  check((await banner.textContent()) === expected, `the banner reads ${await banner.textContent()}`);
  check(await page.locator('#refused').isHidden(), 'a refusal shows beside the banner');
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.screenshot({ path: `${screenshots}/stopped-${language}-${scheme}.png` });
  }

  // Covered: the taps reach no control, the keys no field; nothing more is sent or said.
  const sentBefore = posts.length;
  await page.mouse.click(40, 40);
  await page.locator('[data-ax="tap"]').click({ force: true });
  await page.keyboard.type('lost?');
  await page.waitForTimeout(300);
  check(posts.length === sentBefore, `the stopped page sent ${posts.slice(sentBefore).join(', ')}`);
  check((await page.locator('#stopped').count()) === 1, 'the banner came more than once');
  check(await page.locator('#refused').isHidden(), 'a later tap brought up a refusal');
  check(await page.evaluate(() => document.querySelector('input[data-input]').value === ''),
    'a key reached the field of the stopped page');
  check(errors.length === 0, `page errors: ${errors.join('; ')}`);
} finally {
  await browser.close();
}
