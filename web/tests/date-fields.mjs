// node date-fields.mjs URL LANGUAGE SCREENSHOT_DIR
// The create-invite form's date and time fields in a real page on Wednesday 11 March 2026 at 10:00 in Berlin:
// they show the app language's own text, not the browser's; the mouse steps the day, the keyboard types the
// start time, flips the period and wraps the hour past midnight within its day, and the event is created on the
// day and at the time shown.
import { checkPage } from './browser.mjs';

const [url, language, screenshots] = process.argv.slice(2);
const chinese = language === 'chinese';
const NNBSP = '\u202f';
const texts = chinese
  ? { title: '标题', date: '日期', starts: '开始', ends: '结束', today: '2026年3月11日', start: '11:00', end: '12:00',
      later: '2026年3月13日', typed: '14:30', typedEnd: '15:30', midnight: '00:30', month: '2026年4月13日', day: '3月13日' }
  : { title: 'Title', date: 'Date', starts: 'Starts', ends: 'Ends', today: 'Mar 11, 2026', start: `11:00${NNBSP}AM`,
      end: `12:00${NNBSP}PM`, later: 'Mar 13, 2026', typed: `2:30${NNBSP}PM`, typedEnd: `3:30${NNBSP}PM`, midnight: `12:30${NNBSP}AM`,
      month: 'Apr 13, 2026', day: 'Mar 13' };

await checkPage(url, async (page, check) => {
  const form = page.locator('.sheet');
  const field = (name) => form.locator(`.dpf[aria-label="${name}"]`);
  const segment = (name, unit) => field(name).locator(`.dps[data-unit="${unit}"]`);
  const shows = (name, text) => page.waitForFunction(([label, expected]) => {
    const found = document.querySelector(`.sheet .dpf[aria-label="${label}"]`);
    return found && [...found.querySelectorAll('.dps, .dpl')].map((part) => part.textContent).join('') === expected;
  }, [name, text]).catch(async () => {
    check(false, `${name} shows "${await field(name).textContent()}", not "${text}"`);
  });

  await page.locator('[data-ax="compact-create-invite-button"]').click();
  await form.getByPlaceholder(texts.title).waitFor();
  // The app's own text, whatever the browser's language; no native date or time input is left.
  await shows(texts.date, texts.today);
  await shows(texts.starts, texts.start);
  await shows(texts.ends, texts.end);
  check((await page.locator('input[type="date"], input[type="time"], input[type="datetime-local"]').count()) === 0,
    'a native date input is on the page');
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await form.screenshot({ path: `${screenshots}/date-fields-${language}-${scheme}.png` });
  }
  await page.emulateMedia({ colorScheme: 'light' });

  // The mouse: the day in hand, two steps up by the field's stepper.
  await segment(texts.date, 'day').click();
  const up = field(texts.date).locator('.dpk button[data-step="1"]');
  await up.click();
  await up.click();
  await shows(texts.date, texts.later);
  check(await segment(texts.date, 'day').evaluate((element) => element === document.activeElement),
    'the stepper took the focus from the day');
  // The keys: the month up and down again by the arrows.
  await page.keyboard.press('ArrowLeft');
  check(await segment(texts.date, 'month').evaluate((element) => element === document.activeElement),
    'the arrow key did not move to the month');
  await page.keyboard.press('ArrowUp');
  await shows(texts.date, texts.month);
  await page.keyboard.press('ArrowDown');
  await shows(texts.date, texts.later);

  // The start typed: the hour, then the minutes it moves on to, then the afternoon; the end keeps the hour after.
  await segment(texts.starts, chinese ? 'hour' : 'hour12').click();
  await page.keyboard.type(chinese ? '1430' : '230p');
  await shows(texts.starts, texts.typed);
  await shows(texts.ends, texts.typedEnd);
  await shows(texts.date, texts.later);
  // The hour wraps past midnight within its day, and back.
  await segment(texts.starts, chinese ? 'hour' : 'hour12').focus();
  for (let step = 0; step < 10; step += 1) await page.keyboard.press('ArrowUp');
  await shows(texts.starts, texts.midnight);
  await shows(texts.date, texts.later);
  for (let step = 0; step < 10; step += 1) await page.keyboard.press('ArrowDown');
  await shows(texts.starts, texts.typed);
  await shows(texts.date, texts.later);

  await form.locator('[data-ax="create-invite-partner-toggle"] input, input[data-ax="create-invite-partner-toggle"]')
    .first().uncheck();
  await form.getByPlaceholder(texts.title).fill('Packing');
  await form.locator('[data-ax="create-invite-send-button"]').click();
  await form.waitFor({ state: 'detached' });
  await page.waitForFunction((expected) => {
    const button = document.querySelector('[data-ax="compact-date-picker-button"]');
    return button && button.textContent.includes(expected);
  }, texts.day);
  await page.locator('[aria-label^="Packing, "]').first().waitFor();
  console.log(`date fields in ${language}: all checks passed`);
});
