// node drag.mjs URL
// A pointer that moves less than the drag's minimum distance taps the button
// under it and sends no drag; one that moves further drags and taps nothing.
import { checkPage } from './browser.mjs';

const [url] = process.argv.slice(2);
await checkPage(url, async (page, check) => {
  const pad = page.locator('[data-ax="pad"]');
  await pad.waitFor();
  const box = await pad.boundingBox();
  const x = box.x + 20;
  const y = box.y + box.height / 2;
  const moveBy = async (dx) => {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y, { steps: 6 });
    await page.mouse.up();
  };

  await moveBy(10);
  await page.waitForFunction(() => document.body.textContent.includes('taps 1'));
  check(await page.evaluate(() => document.body.textContent.includes('drags 0 moves 0')), 'a short move sent a drag');

  await moveBy(200);
  await page.waitForFunction(() => document.body.textContent.includes('drags 1'));
  await page.waitForTimeout(200);
  check(await page.evaluate(() => document.body.textContent.includes('taps 1 ')), 'the drag also tapped the button');
  // The next plain click is a tap again.
  await pad.click({ position: { x: 20, y: box.height / 2 } });
  await page.waitForFunction(() => document.body.textContent.includes('taps 2'));
});
