// node long-list.mjs URL
// A list of 1,000 rows comes with the rows near view built and room for the
// rest; scrolling down brings the rows in as they near view, in order, until
// the last.
import { checkPage } from './browser.mjs';

const [url] = process.argv.slice(2);
await checkPage(url, async (page, check) => {
  await page.locator('[data-more]').waitFor();
  const rows = () => page.evaluate(() => Array.from(document.querySelectorAll('[data-key]'),
    (row) => row.getAttribute('data-key')));
  const first = await rows();
  check(first.length > 0 && first.length < 100, `the page came with ${first.length} rows`);
  // The page scrolls as it would with every row: the mark stands for the rows to come.
  const room = await page.evaluate(() => {
    const row = document.querySelector('[data-key]').getBoundingClientRect().height;
    return document.querySelector('[data-more]').getBoundingClientRect().height / row;
  });
  check(room > 1000 - first.length - 50 && room < 1000 - first.length + 50,
    `the room for the rows to come is ${room} rows`);

  const list = page.locator('[data-ax="long-list"]');
  const box = await list.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + Math.min(box.height, 400) / 2);
  await page.mouse.wheel(0, 1500);
  await page.waitForFunction((count) => document.querySelectorAll('[data-key]').length > count, first.length);
  await page.waitForTimeout(300);
  const partway = await rows();
  check(partway.length < 300, `one scroll built ${partway.length} rows`);

  for (let i = 0; i < 200 && !(await page.evaluate(() => !document.querySelector('[data-more]'))); i++) {
    await page.mouse.wheel(0, 4000);
    await page.waitForTimeout(50);
  }
  const all = await rows();
  check(all.length === 1000, `scrolled to the end, the page holds ${all.length} rows`);
  check(all.every((key, index) => key === String(index)), 'the rows are out of order');
});
