// node notices.mjs URL
// A notification shown by the host appears as a banner and in the list, as
// text only; the title carries the badge; a click opens it and the list's
// close button removes it. An https link, and an address the host opens,
// open in a new tab without opener or referrer; a plain-HTTP one never does.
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

  // Open, the list covers none of the view and takes none of its clicks.
  await page.locator('.notice-list summary').click();
  await page.locator('.notice-list li').waitFor();
  const covered = await page.evaluate(() => {
    const list = document.querySelector('.notice-list').getBoundingClientRect();
    return [...document.querySelectorAll('#app [data-tap], #app a')].filter((control) => {
      const box = control.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      const overlaps = box.left < list.right && list.left < box.right && box.top < list.bottom && list.top < box.bottom;
      return overlaps || !control.contains(document.elementFromPoint(x, y));
    }).map((control) => control.textContent);
  });
  check(covered.length === 0, `the open list covers ${covered.join(', ')}`);
  // A frame that leaves the notices as they were leaves their elements alone, and the focus on a close button.
  await page.locator('.notice-list .notice-close').focus();
  const patched = page.evaluate(() => new Promise((resolve) => {
    window.addEventListener('tandri-patched', resolve, { once: true });
  }));
  await page.emulateMedia({ colorScheme: 'dark' });
  await patched;
  check(await page.evaluate(() => document.activeElement.classList.contains('notice-close')),
    'a frame that changed no notice took the focus off its close button');
  await page.locator('.notice-list .notice-close').click();
  await page.waitForFunction(() => document.querySelector('.notice-list').hidden);
  check(await page.evaluate(() => document.title === 'closed comment-1'), 'the close did not reach the host');
  // Nothing leaves the machine: every https page is answered here.
  await page.context().route((url) => url.protocol === 'https:', (route) => route.fulfill({ contentType: 'text/html', body: '<p>ok</p>' }));
  const tabs = page.context().pages().length;
  const opened = async (click) => {
    const [tab] = await Promise.all([page.context().waitForEvent('page'), click()]);
    await tab.waitForLoadState();
    const alone = await tab.evaluate(() => window.opener === null && document.referrer === '');
    const url = tab.url();
    await tab.close();
    return { url, alone };
  };
  const site = await opened(() => page.locator('a.ln').click());
  check(site.url === 'https://tandri.app/site' && site.alone, `the link opened ${JSON.stringify(site)}`);
  check((await page.locator('.ln:not(a)').count()) === 1, 'the plain-HTTP link became clickable');
  const asked = await opened(() => page.locator('[data-ax="open"] [data-tap], [data-ax="open"][data-tap]').first().click());
  check(asked.url === 'https://tandri.app/download' && asked.alone, `the host's address opened ${JSON.stringify(asked)}`);
  check(page.context().pages().length === tabs, 'a plain-HTTP address opened a tab');

  // The view under the notices is still the host's.
  check((await page.locator('[data-ax="notify"]').count()) === 1, 'the view went missing');
});
