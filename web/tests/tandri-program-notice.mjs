// node tandri-program-notice.mjs URL TEXT SCREENSHOT_DIR
// A later start with a name and a waiting history request: no sheet; the
// invites tab and the title carry the badge; the notification the program
// was pushed while no page was open is in the page's list, as text.
import { checkPage } from './browser.mjs';
import { phone, checkShellLayout, screenshotBothSchemes } from './tandri-program-layout.mjs';

const [url, text, screenshots] = process.argv.slice(2);
await checkPage(url, async (page, check) => {
  await page.setViewportSize(phone);
  await page.waitForFunction(() => document.title === '(1) Tandri');
  const badges = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.tabbar .tab')]
    .map((tab) => [tab.dataset.value, tab.querySelector('.badge')?.textContent ?? null])));
  check(badges.invites === '1' && badges.activity === null && badges.calendar === null && badges.settings === null,
    `the tab badges are ${JSON.stringify(badges)}`);
  await checkShellLayout(page, check);

  const list = page.locator('.notice-list');
  await list.waitFor();
  await list.locator('summary').click();
  const entry = list.locator('li').filter({ hasText: text });
  await entry.waitFor();
  check((await entry.textContent()).includes('invited you'), 'the notification lost its title');
  // Open, the list pushes the calendar down: its top controls stay in sight and take their own clicks.
  const blocked = await page.evaluate(() => {
    const list = document.querySelector('.notice-list').getBoundingClientRect();
    return [...document.querySelectorAll('[data-ax^="compact-"]')].filter((control) => {
      const box = control.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return box.top < list.bottom || !control.contains(hit);
    }).map((control) => control.dataset.ax);
  });
  check(blocked.length === 0, `the open list covers ${blocked.join(', ')}`);
  check((await page.locator('#notices b').count()) === 0, 'a partner text became markup');
  check((await page.locator('.sheet').count()) === 0, 'a start-up sheet opened for an answered name');
  await screenshotBothSchemes(page, screenshots, 'shell-notice');
});
