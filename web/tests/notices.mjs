// node notices.mjs URL
// A notification shown by the host appears as a banner and in the list, as
// text only; the title carries the badge; a click opens it and the list's
// close button removes it.
import { checkPage } from './browser.mjs';

const [url] = process.argv.slice(2);
await checkPage(url, async (page, check) => {
  await page.locator('[data-ax="notify"] [data-tap], [data-ax="notify"][data-tap]').first().click();

  const banner = page.locator('.notice-banners .notice');
  await banner.waitFor();
  check((await banner.textContent()).includes('<b>Dinner?</b>'), 'the banner did not show the text as it came');
  check((await banner.locator('b').count()) === 0, 'a partner text became markup');
  await page.waitForFunction(() => document.title === '(1) Tandri');
  check((await page.locator('.notice-list li').count()) === 1, 'the list does not hold the notification');

  await banner.click();
  await page.waitForFunction(() => document.title === 'opened comment-1');
  check((await page.locator('.notice-banners .notice').count()) === 0, 'the clicked banner stayed');

  await page.locator('.notice-list summary').click();
  await page.locator('.notice-list .notice-close').click();
  await page.waitForFunction(() => document.querySelector('.notice-list').hidden);
  check(await page.evaluate(() => document.title === 'closed comment-1'), 'the close did not reach the host');
  // The view under the notices is still the host's.
  check((await page.locator('[data-ax="notify"]').count()) === 1, 'the view went missing');
});
