// node tandri-program-calendar-access.mjs URL LANGUAGE SCREENSHOT_DIR
// A named newcomer turns calendar access on in the Us tab and syncs: the Us
// tab's list shows the app calendar the sync made, and the Calendar tab,
// chosen again, has moved on from asking for calendars to pairing, all in
// one page that is never reloaded.
import { checkPage } from './browser.mjs';
import { phone, screenshotBothSchemes } from './tandri-program-layout.mjs';

const texts = {
  english: {
    chooseCalendars: 'Choose Calendars to Share', startPairing: 'Start Pairing',
    granted: 'Calendar access granted. Select calendars below, then sync.', noCalendars: 'No calendars loaded',
    sync: 'Sync',
  },
  chinese: {
    chooseCalendars: '选择要共享的日历', startPairing: '开启配对',
    granted: '已获得日历访问权限。请在下方选择日历，然后同步。', noCalendars: '没有已加载的日历', sync: '同步',
  },
};

const [url, language, screenshots] = process.argv.slice(2);
const t = texts[language];
await checkPage(url, async (page, check) => {
  await page.setViewportSize(phone);
  const ax = (name) => page.locator(`[data-ax="${name}"]`);
  const tab = (value) => page.locator(`.tabbar .tab[data-value="${value}"]`);
  const shows = (text) => page.getByText(text, { exact: true });
  const shot = (step) => screenshotBothSchemes(page, screenshots, `calendar-access-${language}-${step}`);
  // Gone with a reload, as everything the page held would be.
  await page.evaluate(() => { window.sameDocument = true; });

  await shows(t.chooseCalendars).waitFor();
  await shot('asks-for-calendars');

  await tab('settings').click();
  await ax('settings-calendar-access-button').click();
  await shows(t.granted).waitFor();
  await shows(t.granted).evaluate((element) => element.scrollIntoView({ block: 'center' }));
  await shot('granted');

  const sync = page.getByRole('button', { name: t.sync, exact: true }).first();
  await page.waitForFunction((name) => [...document.querySelectorAll('button[aria-label]')]
    .some((button) => button.getAttribute('aria-label') === name && !button.disabled), t.sync);
  await sync.click();
  const kovalt = ax('settings-calendar-toggle').filter({ hasText: 'Kovalt' });
  await kovalt.waitFor();
  check((await shows(t.noCalendars).count()) === 0, `"${t.noCalendars}" stays beside the app calendar`);
  await kovalt.evaluate((element) => element.scrollIntoView({ block: 'center' }));
  await shot('synced');

  // Every state the page passes through counts: a card shown for one frame is seen.
  await page.evaluate((text) => {
    window.askedAgain = false;
    const look = () => { window.askedAgain ||= document.getElementById('app').innerText.includes(text); };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  }, t.chooseCalendars);
  await tab('calendar').click();
  await shows(t.startPairing).waitFor();
  // Long enough for the redraws that follow the tab's appearance.
  await page.waitForTimeout(500);
  check(!(await page.evaluate(() => window.askedAgain)) && (await shows(t.chooseCalendars).count()) === 0,
    `the calendar tab asked again to "${t.chooseCalendars}"`);
  await shot('calendar-tab-again');

  check(await page.evaluate(() => window.sameDocument === true), 'the page was loaded again');
});
