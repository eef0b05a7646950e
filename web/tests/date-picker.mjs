// node date-picker.mjs URL LANGUAGE SCREENSHOT_DIR
// Drives the date picker in a real page by clicks and checks what it shows.
import { launchBrowser, watchPage } from './browser.mjs';

const [url, language, screenshots] = process.argv.slice(2);
const chinese = language === 'chinese';
const texts = chinese
  ? { title: '选择日期', cancel: '取消', march: '三月', april: '四月', monday: '周一', aug: '8月' }
  : { title: 'Select Date', cancel: 'Cancel', march: 'March', april: 'April', monday: 'Mon', aug: 'Aug' };

function check(condition, message) {
  if (!condition) throw new Error(message);
}

const browser = await launchBrowser();
try {
  const page = browser.context.pages()[0] || (await browser.context.newPage());

  const withoutToken = await page.goto(url.replace(/\?token=.*/, ''));
  check(withoutToken.status() === 403, `a page without the token answered ${withoutToken.status()}`);
  const wrongToken = await page.goto(url.replace(/token=[0-9a-f]+/, 'token=0000'));
  check(wrongToken.status() === 403, `a page with a wrong token answered ${wrongToken.status()}`);

  const watched = watchPage(page);
  await page.goto(url);
  page.setDefaultTimeout(15000);
  const sheet = page.locator('.sheet');
  await sheet.getByText(texts.title, { exact: true }).waitFor();
  await sheet.getByText(texts.cancel, { exact: true }).waitFor();
  await sheet.getByText(texts.march, { exact: true }).waitFor();
  await sheet.getByText(texts.monday, { exact: true }).waitFor();

  // The stacks around the month grid hold greedy content, so it and its day cells take the sheet's width.
  const widths = await page.evaluate(() => {
    const width = (selector) => document.querySelector(selector).getBoundingClientRect().width;
    return { sheet: width('.sheet'), grid: width('.sheet .g'), day: width('.sheet .g button[data-key]') };
  });
  check(widths.grid > 0.9 * widths.sheet - 32, `the month grid is ${widths.grid}px wide in a ${widths.sheet}px sheet`);
  check(widths.day > (widths.grid - 6 * 8) / 7 - 1, `a day is ${widths.day}px wide in a ${widths.grid}px grid`);

  const comment = page.getByText('<script>alert("pwned")</script> & <b>bold</b>', { exact: true });
  await comment.waitFor();
  check(!watched.scripted && (await page.locator('#app b').count()) === 0, 'a comment text ran as markup');

  await page.emulateMedia({ colorScheme: 'light' });
  await page.screenshot({ path: `${screenshots}/date-picker-${language}-light.png` });
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.screenshot({ path: `${screenshots}/date-picker-${language}-dark.png` });
  await page.emulateMedia({ colorScheme: 'light' });

  // Page to April and back; the highlight stays on the 15th of March.
  await sheet.locator('[data-symbol="chevron.right"]').first().click();
  await sheet.getByText(texts.april, { exact: true }).waitFor();
  await sheet.locator('[data-symbol="chevron.left"]').first().click();
  await sheet.getByText(texts.march, { exact: true }).waitFor();

  // Up to the years, down to the months of 2030 and to August.
  await sheet.getByText('2026', { exact: true }).click();
  await sheet.getByText('2021 - 2032', { exact: true }).waitFor();
  await sheet.locator('[data-symbol="chevron.right"]').first().click();
  await sheet.getByText('2033 - 2044', { exact: true }).waitFor();
  await sheet.locator('[data-symbol="chevron.left"]').first().click();
  await sheet.getByText('2030', { exact: true }).click();
  await sheet.getByText(texts.aug, { exact: true }).click();
  await sheet.getByText(chinese ? '八月' : 'August', { exact: true }).waitFor();

  // Picking a day closes the sheet and shows the day in day mode.
  await sheet.locator('button[data-tap]').getByText('21', { exact: true }).first().click();
  await page.getByText('Selected 2030-08-21 Day', { exact: true }).waitFor();
  check((await page.locator('.sheet').count()) === 0, 'the sheet stayed open after a day was picked');

  // Cancel leaves the date alone.
  await page.getByText('Open picker', { exact: true }).click();
  await page.locator('.sheet').getByText(texts.cancel, { exact: true }).click();
  await page.locator('.sheet').waitFor({ state: 'detached' });
  await page.getByText('Selected 2030-08-21 Day', { exact: true }).waitFor();
  console.log(`date picker in ${language}: all checks passed`);
} catch (error) {
  const page = browser.context.pages()[0];
  if (page) console.error('page at failure:', (await page.content()).slice(0, 1500));
  throw error;
} finally {
  await browser.close();
}
